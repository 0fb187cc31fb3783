#pragma once

#include "console/mixer/soundcraft_ui_websocket_driver.h"

#include <QCoreApplication>

// One driver for the whole fuzzing run, inside the application object its timers need.
inline vantorel::console::SoundcraftUiWebSocketDriver& fuzzedSoundcraftDriver()
{
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    static vantorel::console::SoundcraftUiWebSocketDriver driver;
    return driver;
}
