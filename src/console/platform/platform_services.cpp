/*
 * Assembles the real services of this machine: settings in a JSON file, secrets in the system
 * keyring or its fallback file, Qt file dialogs and the standard folders.
 */
#include "console/platform/platform_services.h"

#include "console/platform/json_file_settings_store.h"

#include <QStandardPaths>

namespace vantorel::console {

AppDirectories AppDirectories::standard()
{
    return {QStandardPaths::writableLocation(QStandardPaths::AppDataLocation),
            QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)};
}

PlatformServices PlatformServices::standard()
{
    PlatformServices s;
    // The constructor loads the file, so a startup notice is already available when this returns.
    s.settings = std::make_shared<JsonFileSettingsStore>(JsonFileSettingsStore::defaultFilePath());
    s.secureStore
        = std::make_shared<SystemSecureStore>(QStringLiteral("Vantorel"), SystemSecureStore::defaultFallbackPath());
    // Created without a parent; setParentWidget supplies one later.
    s.filePicker = std::make_shared<QtFilePicker>();
    s.directories = AppDirectories::standard();
    return s;
}

}  // namespace vantorel::console
