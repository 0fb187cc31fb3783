// libFuzzer target for the Soundcraft Ui driver's message parser: whatever text the mixer's
// WebSocket delivers must be taken or ignored, never crash.
#include "soundcraft_fuzz_driver.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzzedSoundcraftDriver().handleMessage(
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    return 0;
}
