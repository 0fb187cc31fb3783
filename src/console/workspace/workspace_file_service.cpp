#include "console/workspace/workspace_file_service.h"

#include "console/platform/atomic_file.h"
#include "console/workspace/show_layout.h"

#include <QFile>
#include <QFileInfo>

namespace vantorel::console {

Json readJsonFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw WorkspaceFileSystemError(file.errorString(), path);
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw WorkspaceFileSystemError(file.errorString(), path);
    try {
        return Json::parse(bytes.constBegin(), bytes.constEnd());
    } catch (const Json::parse_error&) {
        throw WorkspaceFormatError("The selected file is not valid JSON.");
    }
}

VtlWorkspace WorkspaceFileService::openWorkspace(const QString& path) const
{
    if (!QFileInfo(path).isFile())
        throw WorkspaceFileSystemError(QStringLiteral("Workspace file does not exist."), path);
    const Json parsed = readJsonFile(path);
    if (!parsed.is_object())
        throw WorkspaceFormatError("The selected file does not contain a valid workspace document.");
    const auto format = parsed.find("format");
    if (format != parsed.end() && format->is_string() && format->get<std::string>() == ShowLayout::kFormat)
        return legacyImporter.importDocument(parsed);
    return VtlWorkspace::fromJson(parsed);
}

void WorkspaceFileService::saveWorkspace(VtlWorkspace& workspace, const QString& path) const
{
    workspace.markModified();
    const std::string text = workspace.toJsonString();
    const QString error = writeFileAtomically(path, QByteArray(text.data(), static_cast<qsizetype>(text.size())));
    if (!error.isEmpty())
        throw WorkspaceFileSystemError(error, path);
}

}  // namespace vantorel::console
