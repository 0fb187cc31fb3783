/*
 * Holds the one open document and decides whether it differs from what was last opened or saved.
 * Opening, creating or recovering a document replaces it and discards all snapshot state; opening
 * and saving then mark its content as the saved one. While the two are the same, a single flag
 * stands for the saved content, and the first change sets that content aside as text or as JSON.
 * Synchronising compares against it and can make the document clean again. A save is prepared,
 * written and finished in separate steps, tied together by a document number.
 */
#include "console/workspace/workspace_manager.h"

#include "console/workspace/json_identity.h"

#include <utility>

namespace vantorel::console {

WorkspaceManager::WorkspaceManager(WorkspaceFileService service)
    : fileService(std::move(service))
{
}

VtlWorkspace& WorkspaceManager::workspace()
{
    if (!currentWorkspace)
        throw WorkspaceStateError("No workspace is currently open.");
    // Runs before the reference is handed out, since the saved text can only be taken while the
    // content is unchanged. Call this again for each later change instead of keeping the
    // reference, or a snapshot taken in between goes stale.
    contentWillChange();
    return *currentWorkspace;
}

const VtlWorkspace& WorkspaceManager::workspace() const
{
    if (!currentWorkspace)
        throw WorkspaceStateError("No workspace is currently open.");
    return *currentWorkspace;
}

std::shared_ptr<const std::string> WorkspaceManager::currentSnapshot() const
{
    const VtlWorkspace& w = workspace();
    if (!_currentSnapshot)
        _currentSnapshot = std::make_shared<const std::string>(w.contentSnapshot());
    return _currentSnapshot;
}

std::optional<std::string> WorkspaceManager::savedSnapshot() const
{
    // The saved text is the current one, so asking for it also fills the current snapshot for
    // later use.
    if (_savedIsCurrent)
        return *currentSnapshot();
    if (!_savedSnapshot && _savedContent)
        _savedSnapshot = std::make_shared<const std::string>(
            VtlWorkspace::contentSnapshot(_savedContent->name, _savedContent->configuration, _savedContent->assets));
    return _savedSnapshot ? std::optional<std::string>(*_savedSnapshot) : std::nullopt;
}

void WorkspaceManager::contentWillChange()
{
    if (_savedIsCurrent) {
        // Must come before the reset below: currentSnapshot() writes the text out if it is not
        // known yet, and after the change the saved content could no longer be recovered.
        _savedSnapshot = currentSnapshot();
        _savedIsCurrent = false;
    }
    _currentSnapshot.reset();
}

void WorkspaceManager::replaceContent(Json configuration, Json assets)
{
    VtlWorkspace& w = *currentWorkspace;
    if (_savedIsCurrent) {
        // Moved aside before the new content overwrites it; no text is written, unlike in
        // contentWillChange(). The name is copied because the document keeps it. If the saved
        // content was already apart, the replaced content is simply dropped.
        _savedContent = Content{w.name, std::move(w.configuration), std::move(w.assets)};
        // May be null when the text was never needed; savedSnapshot() then makes it from
        // `_savedContent`.
        _savedSnapshot = std::move(_currentSnapshot);
        _savedIsCurrent = false;
    }
    _currentSnapshot.reset();
    w.configuration = std::move(configuration);
    w.assets = std::move(assets);
}

bool WorkspaceManager::matchesSaved()
{
    if (_savedIsCurrent)
        return true;
    bool same = false;
    if (_savedContent) {
        const VtlWorkspace& w = *currentWorkspace;
        const Content& saved = *_savedContent;
        // Names that differ as QStrings can still write the same text, as an unpaired surrogate is
        // replaced on conversion to UTF-8. The JSON comparison decides such cases as the snapshots
        // would.
        same = (w.name == saved.name || compactTextsEqual(Json(w.name.toStdString()), Json(saved.name.toStdString())))
            && compactTextsEqual(w.configuration, saved.configuration) && compactTextsEqual(w.assets, saved.assets);
    } else if (_savedSnapshot) {
        // Only a text is left of the saved content, so the current text is needed too. Equal
        // pointers spare comparing the characters.
        const auto current = currentSnapshot();
        same = current == _savedSnapshot || *current == *_savedSnapshot;
    }
    if (same) {
        // Equal contents have equal texts, so a known saved text can serve as the current one
        // instead of being written again. With nothing saved, as after newWorkspace(), `same`
        // stays false.
        if (!_currentSnapshot)
            _currentSnapshot = std::move(_savedSnapshot);
        _savedSnapshot.reset();
        _savedContent.reset();
        _savedIsCurrent = true;
    }
    return same;
}

void WorkspaceManager::documentReplaced()
{
    // Lets finishSave() recognise a save that belongs to an earlier document: one prepared as
    // number 3 no longer matches once another document has made it 4.
    ++_document;
    _currentSnapshot.reset();
    _savedSnapshot.reset();
    _savedContent.reset();
    _savedIsCurrent = false;
}

void WorkspaceManager::recordSavedSnapshot()
{
    // The current snapshot, when it is known, stays as the text of both.
    _savedSnapshot.reset();
    _savedContent.reset();
    _savedIsCurrent = currentWorkspace.has_value();
    isDirty = false;
}

void WorkspaceManager::newWorkspace(const QString& name)
{
    currentWorkspace = VtlWorkspace::create(name);
    documentReplaced();
    currentPath.reset();
    // Nothing is saved yet, so a new document counts as changed from the start.
    isDirty = true;
}

const VtlWorkspace& WorkspaceManager::openWorkspace(const QString& path)
{
    // The file is read before anything here changes, so a failed open throws and leaves the open
    // document as it was.
    return adoptOpenedWorkspace(fileService.openWorkspace(path), path);
}

const VtlWorkspace& WorkspaceManager::adoptOpenedWorkspace(VtlWorkspace document, const QString& path)
{
    currentWorkspace = std::move(document);
    // Has to precede recordSavedSnapshot(), whose saved flag it would otherwise clear again.
    documentReplaced();
    currentPath = path;
    recordSavedSnapshot();
    return *currentWorkspace;
}

WorkspaceManager::PreparedSave WorkspaceManager::prepareSave()
{
    // The const overload checks that a document is open without forgetting its snapshot, which the
    // non-const one would do.
    const VtlWorkspace& w = std::as_const(*this).workspace();
    if (!currentPath || currentPath->isEmpty())
        throw WorkspaceStateError("This workspace has no file path. Use Save As.");
    // Stamps only the metadata, which is no part of the content.
    currentWorkspace->markModified();
    PreparedSave save;
    save.path = *currentPath;
    save.text = w.toJsonString();
    save.snapshot = currentSnapshot();
    save.document = _document;
    return save;
}

bool WorkspaceManager::finishSave(const PreparedSave& save, const QString& error)
{
    // Both the failure and the success path need this: a late result must not touch the state of a
    // document opened meanwhile, though its error is still thrown.
    const bool sameDocument = currentWorkspace && save.document == _document;
    if (!error.isEmpty()) {
        // The file still holds what it held; what is in memory is not in it.
        if (sameDocument)
            isDirty = true;
        throw WorkspaceFileSystemError(error, save.path);
    }
    if (!sameDocument)
        return false;
    _savedContent.reset();
    // Takes the content as it was when the text was made, not as it is now. If A was written and
    // the document has become B since, the comparison below finds them different and it stays
    // dirty.
    _savedSnapshot = save.snapshot;
    _savedIsCurrent = false;
    // Content synchronised while the file was being written is not in the file.
    isDirty = !matchesSaved();
    return true;
}

void WorkspaceManager::save()
{
    const PreparedSave prepared = prepareSave();
    finishSave(prepared, writeWorkspaceText(prepared.path, prepared.text));
}

void WorkspaceManager::adoptSavedPath(const QString& path)
{
    std::as_const(*this).workspace();
    if (path.trimmed().isEmpty())
        throw WorkspaceArgumentError("A valid file path is required.");
    // Writes nothing: the present content is declared saved under `path`, so the caller must have
    // written it there already.
    currentPath = path;
    recordSavedSnapshot();
}

void WorkspaceManager::markDirty()
{
    std::as_const(*this).workspace();
    currentWorkspace->markModified();
    isDirty = true;
}

void WorkspaceManager::updateConfiguration(const Json& configuration)
{
    // The non-const form keeps the saved text before the content is overwritten. The document is
    // marked dirty without a comparison, even if the new configuration equals the old.
    VtlWorkspace& w = workspace();
    w.configuration = configuration.is_object() ? configuration : Json::object();
    markDirty();
}

void WorkspaceManager::synchroniseWorkspace(Json assets, Json configuration)
{
    std::as_const(*this).workspace();
    VtlWorkspace& w = *currentWorkspace;
    if (!configuration.is_object())
        configuration = Json::object();
    if (!assets.is_object())
        assets = Json::object();
    // The same content gives the same snapshot: keep the one already known instead of writing it
    // out again.
    if (!writesTheSame(w.configuration, configuration) || !writesTheSame(w.assets, assets))
        replaceContent(std::move(configuration), std::move(assets));
    // Undoing a change back to the saved content clears the dirty flag here, and the modification
    // time is left alone.
    if (matchesSaved()) {
        isDirty = false;
        return;
    }
    w.markModified();
    isDirty = true;
}

void WorkspaceManager::restoreRecoveredWorkspace(const VtlWorkspace& recovered)
{
    currentWorkspace = recovered;
    documentReplaced();
    // A recovered document has no file, so save() throws until a path is adopted, and it stays
    // dirty because its content is not in any file the manager knows.
    currentPath.reset();
    isDirty = true;
}

}  // namespace vantorel::console
