#pragma once

#include "console/workspace/legacy_vtl_importer.h"
#include "console/workspace/workspace_model.h"

#include <QStringList>

namespace vantorel::console {

// Reads document files (converting saved layouts on the fly) and writes them.
class WorkspaceFileService {
public:
    LegacyVtlImporter legacyImporter;

    VtlWorkspace openWorkspace(const QString& path) const;
    // Stamps modifiedAt and replaces the file so that it holds either its old content or the new
    // one, whatever happens to the process; throws WorkspaceFileSystemError when the write fails.
    void saveWorkspace(VtlWorkspace& workspace, const QString& path) const;
};

// The shows opened or saved last, newest first, kept in a small file of their own in the
// application's folder: a list that changes at every open must never make a show or a layout
// look changed, as a setting would.
class RecentShows {
public:
    static constexpr int kKept = 5;
    explicit RecentShows(QString folder);
    // The paths that still name a file, newest first, at most kKept.
    QStringList shows() const;
    // The folder of the newest show, for the next file picker; empty when there is none.
    QString lastFolder() const;
    // Puts `path` first; answers "" or why the list could not be written.
    QString remember(const QString& path) const;

private:
    QStringList stored() const;
    QString _file;
};

// Replaces the document file at `path` with `text` the way saveWorkspace does; answers "" or why
// it failed. Any thread; writes of one path must not overlap.
QString writeWorkspaceText(const QString& path, const std::string& text);

// Reads a whole file of outside JSON within the size and nesting limits of documents; throws
// WorkspaceFileSystemError, or WorkspaceFormatError naming the problem and where it is, e.g.
// "The selected file is not valid JSON. Line 3, column 5.". `bytesRead`, when given, receives the
// file's size.
Json readJsonFile(const QString& path, std::size_t* bytesRead = nullptr);

}  // namespace vantorel::console
