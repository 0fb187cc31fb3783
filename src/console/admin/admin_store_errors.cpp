/*
 * Gives one fixed sentence for a failed settings write, whichever store is passed.
 */
#include "console/admin/admin_store_errors.h"

#include "console/platform/settings_store.h"

namespace vantorel::console {

QString settingsWriteError(const SettingsStore&)
{
    return QStringLiteral("The settings could not be written.");
}

}  // namespace vantorel::console
