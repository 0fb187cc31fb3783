#include "console/workspace/workspace_manager.h"

namespace vantorel::console {

WorkspaceManager::WorkspaceManager(WorkspaceFileService service)
    : fileService(std::move(service))
{
}

VtlWorkspace& WorkspaceManager::workspace()
{
    if (!currentWorkspace)
        throw WorkspaceStateError("No workspace is currently open.");
    return *currentWorkspace;
}

void WorkspaceManager::recordSavedSnapshot()
{
    savedSnapshot = currentWorkspace ? std::optional<std::string>(currentWorkspace->contentSnapshot()) : std::nullopt;
    isDirty = false;
}

void WorkspaceManager::newWorkspace(const QString& name)
{
    currentWorkspace = VtlWorkspace::create(name);
    currentPath.reset();
    savedSnapshot.reset();
    isDirty = true;
}

const VtlWorkspace& WorkspaceManager::openWorkspace(const QString& path)
{
    VtlWorkspace opened = fileService.openWorkspace(path);
    currentWorkspace = std::move(opened);
    currentPath = path;
    recordSavedSnapshot();
    return *currentWorkspace;
}

void WorkspaceManager::save()
{
    VtlWorkspace& w = workspace();
    if (!currentPath || currentPath->isEmpty())
        throw WorkspaceStateError("This workspace has no file path. Use Save As.");
    try {
        fileService.saveWorkspace(w, *currentPath);
    } catch (...) {
        // The file still holds what it held; what is in memory is not in it.
        isDirty = true;
        throw;
    }
    recordSavedSnapshot();
}

void WorkspaceManager::adoptSavedPath(const QString& path)
{
    workspace();
    if (path.trimmed().isEmpty())
        throw WorkspaceArgumentError("A valid file path is required.");
    currentPath = path;
    recordSavedSnapshot();
}

void WorkspaceManager::markDirty()
{
    workspace().markModified();
    isDirty = true;
}

void WorkspaceManager::updateConfiguration(const Json& configuration)
{
    VtlWorkspace& w = workspace();
    w.configuration = configuration.is_object() ? configuration : Json::object();
    markDirty();
}

void WorkspaceManager::synchroniseWorkspace(const Json& assets, const Json& configuration)
{
    VtlWorkspace& w = workspace();
    w.configuration = configuration.is_object() ? configuration : Json::object();
    w.assets = assets.is_object() ? assets : Json::object();
    if (savedSnapshot && w.contentSnapshot() == *savedSnapshot) {
        isDirty = false;
        return;
    }
    w.markModified();
    isDirty = true;
}

void WorkspaceManager::restoreRecoveredWorkspace(const VtlWorkspace& recovered)
{
    currentWorkspace = recovered;
    currentPath.reset();
    savedSnapshot.reset();
    isDirty = true;
}

}  // namespace vantorel::console
