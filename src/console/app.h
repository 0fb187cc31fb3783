#pragma once

#include "channels/messenger.h"

class QWidget;

namespace vantorel::console {

// The shell's one way into the console: creates the console's view on `messenger`. The console
// starts on the next event-loop turn, after the shell has registered its channels.
QWidget* createConsoleView(channels::Messenger& messenger, QWidget* parent = nullptr);

// Gives the view the machine's settings store, secure store and file picker.
void registerPlatformPlugins(QWidget* consoleView);

}  // namespace vantorel::console
