#pragma once

#include <QString>

namespace vantorel::console {

class SettingsStore;

// What a settings-store write that answered false tells the administrator.
QString settingsWriteError(const SettingsStore& store);

}  // namespace vantorel::console
