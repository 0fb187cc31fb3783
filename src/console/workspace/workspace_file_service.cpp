/*
 * Reads documents from disk, writes them back and keeps the list of recent shows. Both documents
 * and that list are read through one function, which applies the size and nesting limits. An
 * opened file then goes through the importer or the document model, depending on its format, and
 * is checked against the show limits before the caller gets it. Failures to open or save a
 * document are thrown, while writing text or the recent list answers with an error string that is
 * empty on success.
 */
#include "console/workspace/workspace_file_service.h"

#include "channels/limited_json_reader.h"
#include "console/platform/atomic_file.h"
#include "console/workspace/show_layout.h"
#include "console/workspace/show_limits.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace vantorel::console {

QString jsonProblemText(const channels::JsonReadResult& read)
{
    // A syntax error is told by its place in the file; the other problems, such as size, bring
    // their own sentence from the reader.
    if (read.problem == channels::JsonReadResult::Problem::Syntax)
        return QStringLiteral("The selected file is not valid JSON. ") + QString::fromStdString(read.location());
    // "The file is nested more than…" becomes "The selected file is nested more than…".
    QString text = QString::fromStdString(read.message);
    if (text.startsWith(QLatin1String("The file ")))
        text.insert(4, QLatin1String("selected "));
    return text;
}

Json readJsonFile(const QString& path, std::size_t* bytesRead)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw WorkspaceFileSystemError(file.errorString(), path);
    // Refused before reading, so a huge file costs neither the time nor the memory to read it.
    const channels::JsonLimits limits = channels::kDocumentJsonLimits;
    if (static_cast<std::size_t>(file.size()) > limits.maxBytes)
        throw WorkspaceFormatError(jsonProblemText(channels::jsonTooLarge(limits)).toStdString());
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw WorkspaceFileSystemError(file.errorString(), path);
    // Set before parsing, so the caller has the size even when the content is then refused.
    if (bytesRead)
        *bytesRead = static_cast<std::size_t>(bytes.size());
    channels::JsonReadResult read = channels::readJsonLimited(
        std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())), limits);
    if (!read.ok())
        throw WorkspaceFormatError(jsonProblemText(read).toStdString());
    // A member of a local is not moved implicitly on return; without std::move the whole JSON tree
    // would be copied.
    return std::move(read.value);
}

VtlWorkspace WorkspaceFileService::openWorkspace(const QString& path) const
{
    // False for a folder as well as for a missing path.
    if (!QFileInfo(path).isFile())
        throw WorkspaceFileSystemError(QStringLiteral("Workspace file does not exist."), path);
    std::size_t size = 0;
    Json parsed = readJsonFile(path, &size);
    if (!parsed.is_object())
        throw WorkspaceFormatError("The selected file does not contain a valid workspace document.");
    const auto format = parsed.find("format");
    // The condition is evaluated first, so `parsed` is moved from only after its format has been
    // read. Whichever way the document is made, the limits are checked on the result.
    VtlWorkspace document
        = format != parsed.end() && format->is_string() && format->get<std::string>() == ShowLayout::kFormat
        ? legacyImporter.importDocument(parsed)
        : VtlWorkspace::fromJson(std::move(parsed));
    ShowLimits::checkWorkspace(document, size);
    return document;
}

void WorkspaceFileService::saveWorkspace(VtlWorkspace& workspace, const QString& path) const
{
    // Stamped before the text is made, so that the file carries the new time. The stamp stays on
    // the document even when the write fails.
    workspace.markModified();
    const QString error = writeWorkspaceText(path, workspace.toJsonString());
    if (!error.isEmpty())
        throw WorkspaceFileSystemError(error, path);
}

QString writeWorkspaceText(const QString& path, const std::string& text)
{
    // Saves killed mid-write leave their temporary files; each save clears those of its file.
    removeLeftoverTemporaryFiles(path);
    return writeFileAtomically(path, QByteArray::fromRawData(text.data(), static_cast<qsizetype>(text.size())));
}

RecentShows::RecentShows(QString folder)
    : _file(folder.isEmpty() ? QString() : folder + QStringLiteral("/recent-shows.json"))
{
}

QStringList RecentShows::stored() const
{
    QStringList paths;
    if (_file.isEmpty() || !QFileInfo::exists(_file))
        return paths;
    try {
        const Json list = readJsonFile(_file);
        if (!list.is_array())
            return paths;
        for (const Json& item : list)
            if (item.is_string() && paths.size() < kKept * 4)
                paths << QString::fromStdString(item.get<std::string>());
    } catch (const std::exception&) {
        // A damaged list only loses the shortcuts; every show is still where it was.
    }
    return paths;
}

QStringList RecentShows::shows() const
{
    QStringList shown;
    // Entries whose file is gone are skipped here but stay stored, so they show again once the
    // file is back, for instance on a drive plugged in later.
    for (const QString& path : stored())
        if (shown.size() < kKept && QFileInfo(path).isFile() && !shown.contains(path))
            shown << path;
    return shown;
}

QString RecentShows::lastFolder() const
{
    const QStringList list = shows();
    return list.isEmpty() ? QString() : QFileInfo(list.first()).absolutePath();
}

QString RecentShows::remember(const QString& path) const
{
    if (_file.isEmpty() || path.isEmpty())
        return {};
    const QString absolute = QFileInfo(path).absoluteFilePath();
    QStringList list = stored();
    // Taking the path out before putting it first keeps it from being listed twice. The absolute
    // form makes this work for a relative path too.
    list.removeAll(absolute);
    list.prepend(absolute);
    Json out = Json::array();
    // Stores 10 although 5 are shown, so that older shows can fill the places of vanished files.
    // With 10 stored, a new path makes 11 and the oldest drops out.
    for (const QString& p : list.mid(0, kKept * 2))
        out.push_back(p.toStdString());
    QDir().mkpath(QFileInfo(_file).absolutePath());
    return writeFileAtomically(_file, QByteArray::fromStdString(out.dump(2)));
}

}  // namespace vantorel::console
