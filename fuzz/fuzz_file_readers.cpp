// libFuzzer target for the readers of files from outside: the first byte picks the kind
// (0 document, 1 recovery file, 2 layout file, 3 settings file), the rest is the file. Each reader
// must refuse bad input with its own error and never crash, overflow the stack or hang.
#include "console/platform/json_file_settings_store.h"
#include "console/workspace/show_layout.h"
#include "console/workspace/show_limits.h"
#include "console/workspace/workspace_file_service.h"
#include "console/workspace/workspace_recovery_service.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

using namespace vantorel::console;

namespace {

QTemporaryDir& folder()
{
    static QTemporaryDir dir;
    return dir;
}

void write(const QString& path, const std::uint8_t* data, std::size_t size)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        std::abort();
    file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const int kind = data[0] % 4;
    ++data;
    --size;
    const QString dir = folder().path();
    switch (kind) {
    case 0: {
        const QString path = dir + QStringLiteral("/show.vtl");
        write(path, data, size);
        try {
            VtlWorkspace document = WorkspaceFileService().openWorkspace(path);
            // What opened must be writable and read back (copy, dump and reparse all recurse).
            WorkspaceFileService().saveWorkspace(document, path);
            (void)WorkspaceFileService().openWorkspace(path);
        } catch (const WorkspaceFormatError&) {
        } catch (const WorkspaceFileSystemError&) {
        }
        break;
    }
    case 1: {
        WorkspaceRecoveryService recovery(dir);
        QDir().mkpath(recovery.directory());
        write(recovery.recoveryFilePath(), data, size);
        if (const auto document = recovery.loadRecoverySnapshot())
            recovery.saveRecoverySnapshot(*document);
        // Whatever was set aside is not read again.
        for (const QString& name : QDir(recovery.directory()).entryList(QDir::Files))
            QFile::remove(recovery.directory() + QLatin1Char('/') + name);
        break;
    }
    case 2: {
        const QString path = dir + QStringLiteral("/layout.json");
        write(path, data, size);
        try {
            const Json layout = readJsonFile(path);
            if (ShowLayout::isSupportedLayout(layout)) {
                ShowLimits::checkSettings(layout["preferences"]);
                (void)WorkspaceFileService().legacyImporter.importDocument(layout);
                Json list = ShowLayout::parseSavedLayouts(
                    QString::fromStdString(Json::array({layout}).dump(-1, ' ', false, Json::error_handler_t::replace)));
                (void)list.dump();
            }
        } catch (const WorkspaceFormatError&) {
        } catch (const WorkspaceFileSystemError&) {
        }
        break;
    }
    default: {
        const QString path = dir + QStringLiteral("/settings.json");
        write(path, data, size);
        {
            JsonFileSettingsStore store(path);
            store.setString(QStringLiteral("fuzz"), QStringLiteral("x"));
        }
        for (const QString& name : QDir(dir).entryList({QStringLiteral("settings.json*")}, QDir::Files))
            QFile::remove(dir + QLatin1Char('/') + name);
        break;
    }
    }
    return 0;
}
