#pragma once

#include "console/workspace/workspace_file_service.h"

#include <optional>
#include <string>

namespace vantorel::console {

// The one document open in the console, its file and whether it has unsaved changes. "Unsaved"
// means its content snapshot differs from the one taken at the last open or save.
class WorkspaceManager {
public:
    explicit WorkspaceManager(WorkspaceFileService fileService = {});

    WorkspaceFileService fileService;
    std::optional<VtlWorkspace> currentWorkspace;
    std::optional<QString> currentPath;
    bool isDirty = false;
    std::optional<std::string> savedSnapshot;

    void newWorkspace(const QString& name);
    const VtlWorkspace& openWorkspace(const QString& path);
    void save();
    void adoptSavedPath(const QString& path);
    void markDirty();
    void updateConfiguration(const Json& configuration);
    void synchroniseWorkspace(const Json& assets, const Json& configuration);
    void restoreRecoveredWorkspace(const VtlWorkspace& workspace);

    // The open document; throws "No workspace is currently open." when there is none.
    VtlWorkspace& workspace();

private:
    void recordSavedSnapshot();
};

}  // namespace vantorel::console
