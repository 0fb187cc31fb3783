#pragma once

#include "console/workspace/workspace_model.h"

#include <optional>

namespace vantorel::console {

// The crash-recovery snapshot: one file in VTL_Workspace_Recovery under the application support
// folder. Only touches files, so a snapshot may be written from a worker thread.
class WorkspaceRecoveryService {
public:
    explicit WorkspaceRecoveryService(QString applicationSupportDirectory = {});

    QString directory() const;
    QString recoveryFilePath() const;

    // Replaces the snapshot so that a reader sees the old one or the new one, never a mix;
    // throws WorkspaceFileSystemError on failure, leaving the previous snapshot as it was.
    void saveRecoverySnapshot(const VtlWorkspace& workspace) const;
    // The snapshot's document; none when there is no file or it is not a usable snapshot. A file
    // that cannot be read at all (not JSON, beyond the size or nesting limits, more than any show
    // holds) would be refused at every start: it is moved aside, logged, and `setAsideNotice`
    // gets the sentence for the operator. Another format or a newer version stays in place.
    std::optional<VtlWorkspace> loadRecoverySnapshot(QString* setAsideNotice = nullptr) const;
    void clearRecoverySnapshot() const;

    // The recovery object written for `workspace` at `recoveredAt`.
    static Json recoveryObject(const VtlWorkspace& workspace, const QString& recoveredAt);

private:
    QString _support;
};

}  // namespace vantorel::console
