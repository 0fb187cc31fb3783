/*
 * Keeps one recovery copy of a show document on disk and reads it back. Saving wraps the document
 * in a small recovery object and replaces the file atomically; loading unwraps it and passes it
 * through the document checks and then the show limits. Failures to save or clear throw, while a
 * failed load gives no document, so a bad snapshot does not stop the caller. Depending on the
 * failure, the file is either renamed out of the way or left untouched.
 */
#include "console/workspace/workspace_recovery_service.h"

#include "channels/log.h"
#include "console/platform/atomic_file.h"
#include "console/workspace/show_layout.h"
#include "console/workspace/show_limits.h"
#include "console/workspace/workspace_file_service.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace vantorel::console {

WorkspaceRecoveryService::WorkspaceRecoveryService(QString applicationSupportDirectory)
    : _support(std::move(applicationSupportDirectory))
{
}

QString WorkspaceRecoveryService::directory() const { return _support + QStringLiteral("/VTL_Workspace_Recovery"); }

QString WorkspaceRecoveryService::recoveryFilePath() const
{
    return directory() + QStringLiteral("/recovery.vtl-recovery");
}

Json WorkspaceRecoveryService::recoveryObject(const VtlWorkspace& workspace, const QString& recoveredAt)
{
    // The wrapper has its own format name and version, apart from the schemaVersion inside the
    // workspace document. Loading checks those two and does not read recoveredAt.
    Json object = Json::object();
    object["recoveryFormat"] = "vantorel-recovery";
    object["recoveryVersion"] = 1;
    object["recoveredAt"] = recoveredAt.toStdString();
    object["workspace"] = workspace.toJson();
    return object;
}

void WorkspaceRecoveryService::saveRecoverySnapshot(const VtlWorkspace& workspace) const
{
    const QString dir = directory();
    if (!QDir().mkpath(dir))
        throw WorkspaceFileSystemError(QStringLiteral("Could not create the recovery folder."), dir);
    // A write killed half-way leaves its temporary file behind; sweep those up so they do not
    // pile up over a season of shows.
    removeLeftoverTemporaryFiles(recoveryFilePath());

    const std::string text
        = recoveryObject(workspace, isoTimestampNow()).dump(2, ' ', false, Json::error_handler_t::replace);
    const QString error
        = writeFileAtomically(recoveryFilePath(), QByteArray(text.data(), static_cast<qsizetype>(text.size())));
    // An empty string means the write succeeded.
    if (!error.isEmpty())
        throw WorkspaceFileSystemError(error, recoveryFilePath());
}

std::optional<VtlWorkspace> WorkspaceRecoveryService::loadRecoverySnapshot(QString* setAsideNotice) const
{
    const QString path = recoveryFilePath();
    if (!QFileInfo(path).isFile())
        return std::nullopt;
    // Returns no document whether or not the rename works; the notice is filled in only after a
    // successful one, since it names the new place. The time in the name, down to milliseconds,
    // keeps set-aside files apart.
    const auto setAside = [&](const QString& reason) -> std::optional<VtlWorkspace> {
        const QString kept = path + QStringLiteral(".unreadable-")
            + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss.zzz'Z'"));
        if (!QFile::rename(path, kept)) {
            log::debug(QStringLiteral("Recovery file %1 could not be read and could not be moved aside: %2")
                           .arg(path, reason));
            return std::nullopt;
        }
        log::debug(
            QStringLiteral("Recovery file %1 could not be read and was moved to %2: %3").arg(path, kept, reason));
        if (setAsideNotice)
            *setAsideNotice
                = QStringLiteral("The recovery copy could not be read and was moved to %1. %2").arg(kept, reason);
        return std::nullopt;
    };
    Json object;
    std::size_t size = 0;
    try {
        object = readJsonFile(path, &size);
    } catch (const WorkspaceFormatError& e) {
        // The reader's wording may speak of a selected file, but the operator selected none here.
        return setAside(
            QString::fromUtf8(e.what()).replace(QLatin1String("The selected file "), QLatin1String("The file ")));
    } catch (const std::exception&) {
        // Anything but a format error leaves the file in place without a notice, so a later load
        // can try it again.
        return std::nullopt;
    }
    try {
        if (!object.is_object())
            return std::nullopt;
        const auto format = object.find("recoveryFormat");
        const auto version = object.find("recoveryVersion");
        const auto workspace = object.find("workspace");
        if (format == object.end() || !format->is_string() || format->get<std::string>() != "vantorel-recovery")
            return std::nullopt;
        if (version == object.end() || !ShowLayout::isVersionOne(&*version))
            return std::nullopt;
        if (workspace == object.end() || !workspace->is_object())
            return std::nullopt;
        VtlWorkspace document = VtlWorkspace::fromJson(std::move(*workspace));
        // The inner try separates two outcomes of the same exception type: exceeding the show
        // limits moves the file aside, while a document that fromJson() refuses reaches the outer
        // catch and stays in place.
        try {
            ShowLimits::checkWorkspace(document, size);
        } catch (const WorkspaceFormatError& e) {
            return setAside(QString::fromUtf8(e.what()));
        }
        return document;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void WorkspaceRecoveryService::clearRecoverySnapshot() const
{
    const QString path = recoveryFilePath();
    // A snapshot that does not exist counts as cleared.
    if (QFileInfo::exists(path) && !QFile::remove(path))
        throw WorkspaceFileSystemError(QStringLiteral("Could not delete the recovery snapshot."), path);
}

}  // namespace vantorel::console
