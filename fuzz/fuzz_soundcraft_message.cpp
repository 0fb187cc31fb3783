// libFuzzer target for the Soundcraft Ui driver's message parser: whatever text the mixer's
// WebSocket delivers must be taken or ignored, never crash.
#include "console/mixer/soundcraft_ui_websocket_driver.h"

#include <QCoreApplication>

#include <cstdint>

using vantorel::console::SoundcraftUiWebSocketDriver;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    static SoundcraftUiWebSocketDriver driver;
    driver.handleMessage(QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    return 0;
}
