// libFuzzer target for the Soundcraft Ui meter-frame decoder (the text after "VU2^"): any frame
// must decode or be dropped, never read past its bytes.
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
    const QString frame = QString::fromLatin1(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    driver.handleMeterFrame(frame);
    return 0;
}
