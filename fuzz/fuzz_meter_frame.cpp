// libFuzzer target for the Soundcraft Ui meter-frame decoder (the text after "VU2^"): any frame
// must decode or be dropped, never read past its bytes.
#include "soundcraft_fuzz_driver.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzzedSoundcraftDriver().handleMeterFrame(QString::fromLatin1(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    return 0;
}
