#pragma once

#include "console/workspace/document_lifecycle.h"
#include "console/workspace/workspace_recovery_service.h"

#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>

namespace vantorel::console {

class VantorelHomeState;

// The recovery snapshot of the open document: written while it has unsaved changes, deleted once
// they are saved or thrown away, and offered back at start-up. Lives on the main thread.
class RecoverySnapshots : public QObject {
    Q_OBJECT
public:
    RecoverySnapshots(VantorelHomeState& home, DocumentLifecycle& documents);

    WorkspaceRecoveryService recoveryService;
    bool recoverySnapshotInProgress = false;

    // The recovery question. Tests replace it; the default shows the console's dialog.
    std::function<QCoro::Task<RecoveryChoice>(QString name)> askRecovery;

    QCoro::Task<> _saveWorkspaceRecoverySnapshot();
    QCoro::Task<> _offerWorkspaceRecovery();
    QCoro::Task<> _applyRecoveredWorkspace(VtlWorkspace workspace);
    // What the operator must hear once start-up is done: a damaged settings file or recovery
    // file that was set aside, and where it was kept; "" when nothing.
    QString startupNotice() const;

signals:
    void recoverySnapshotFinished();

private:
    void clearRecoverySnapshotQuietly();

    VantorelHomeState& _controller;
    DocumentLifecycle& _documents;
    // Bumped by every deletion of the snapshot, so that a write still running when the document
    // is saved does not bring the snapshot back afterwards.
    quint64 _recoveryClears = 0;
    // Why the last recovered document's logo was not applied ("" when it was).
    QString _recoveredLogoNotice;
    // Where an unreadable recovery file was moved at start ("" when none was).
    QString _recoverySetAside;
};

}  // namespace vantorel::console
