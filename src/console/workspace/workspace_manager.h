#pragma once

#include "console/workspace/workspace_file_service.h"

#include <memory>
#include <optional>
#include <string>

namespace vantorel::console {

// The one document open in the console, its file and whether it has unsaved changes. "Unsaved"
// means its content snapshot differs from the one taken at the last open or save.
//
// Snapshots are whole-document texts, so each is computed at most once per change of content and
// only when something needs the text: the manager keeps the current content's snapshot until the
// content changes, and a saved document whose content a synchronisation replaces keeps that
// content as it was, so that the dirty check walks the two contents side by side and writes out
// only pieces that differ (which is what comparing the two snapshots would answer).
// Change the document only through the manager (or through the non-const workspace(), which
// assumes a change); `currentWorkspace` is public for reading.
class WorkspaceManager {
public:
    explicit WorkspaceManager(WorkspaceFileService fileService = {});

    WorkspaceFileService fileService;
    std::optional<VtlWorkspace> currentWorkspace;
    std::optional<QString> currentPath;
    bool isDirty = false;

    // The content snapshot at the last open, save or adoption of a path; none when there is none.
    std::optional<std::string> savedSnapshot() const;
    // The open document's content snapshot, computed once per change; throws when none is open.
    std::shared_ptr<const std::string> currentSnapshot() const;

    void newWorkspace(const QString& name);
    const VtlWorkspace& openWorkspace(const QString& path);
    // The second half of openWorkspace, for a document read elsewhere (on a worker thread).
    const VtlWorkspace& adoptOpenedWorkspace(VtlWorkspace document, const QString& path);
    void save();
    void adoptSavedPath(const QString& path);
    void markDirty();
    void updateConfiguration(const Json& configuration);
    void synchroniseWorkspace(Json assets, Json configuration);
    void restoreRecoveredWorkspace(const VtlWorkspace& workspace);

    // A save in two halves, so that the write can run off the calling thread: prepareSave stamps
    // the document and takes its text; finishSave records the outcome of writing that text.
    struct PreparedSave {
        QString path;
        std::string text;
        std::shared_ptr<const std::string> snapshot;  // the content that text holds
        quint64 document = 0;                         // which opened document it was
    };
    PreparedSave prepareSave();
    // Throws WorkspaceFileSystemError with `error` when the write failed (the document then stays
    // dirty). A document replaced meanwhile is left as it is; answers whether it is still open.
    bool finishSave(const PreparedSave& save, const QString& error);

    // The open document; throws "No workspace is currently open." when there is none. The
    // non-const form hands out the document for changing, so it forgets the current snapshot.
    VtlWorkspace& workspace();
    const VtlWorkspace& workspace() const;

private:
    struct Content {
        QString name;
        Json configuration;
        Json assets;
    };
    void recordSavedSnapshot();
    // Called before the content changes in place: writes out a saved snapshot that was the
    // current content.
    void contentWillChange();
    // Gives the document new configuration and assets; saved content they replace is kept.
    void replaceContent(Json configuration, Json assets);
    // Whether the content's snapshot is the saved one; once it is, the saved content is the
    // document's own again.
    bool matchesSaved();
    void documentReplaced();

    mutable std::shared_ptr<const std::string> _currentSnapshot;
    // The saved content is one of: the document's own (`_savedIsCurrent`), content kept apart
    // (with its text once that was needed), a text, or none.
    bool _savedIsCurrent = false;
    std::optional<Content> _savedContent;
    mutable std::shared_ptr<const std::string> _savedSnapshot;
    quint64 _document = 0;
};

}  // namespace vantorel::console
