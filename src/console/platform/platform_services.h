#pragma once

#include "console/platform/file_picker.h"
#include "console/platform/secure_store.h"
#include "console/platform/settings_store.h"

#include <QString>

#include <memory>

namespace vantorel::console {

struct AppDirectories {
    QString applicationSupport;  // recovery snapshots live here
    QString documents;           // logo copies live here

    // QStandardPaths::AppDataLocation and DocumentsLocation.
    static AppDirectories standard();
};

// What the shell hands the console when it creates the console's view: the settings store, the
// secure store, the file picker and the two directories.
struct PlatformServices {
    std::shared_ptr<SettingsStore> settings;
    std::shared_ptr<SecureStore> secureStore;
    std::shared_ptr<FilePicker> filePicker;
    AppDirectories directories;

    // The real ones of this machine.
    static PlatformServices standard();
};

}  // namespace vantorel::console
