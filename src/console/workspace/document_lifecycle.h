#pragma once

#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

class QWidget;

namespace vantorel::console {

class VantorelHomeState;

// Show documents in the console: the launch screen, new / open / save / save as, recovery
// snapshots and layouts.
class DocumentLifecycle : public QObject {
    Q_OBJECT
public:
    explicit DocumentLifecycle(VantorelHomeState& home);

    bool recoverySnapshotInProgress = false;
    bool hasOpenDocument() const { return false; }

    // The launch screen widget, shown while the controller's showLaunchScreen is true.
    QWidget* _buildShowControlLaunchScreen(QWidget* parent);

    QCoro::Task<> _drainPendingVtlDocuments();
    QCoro::Task<> _createNewShowControl();
    QCoro::Task<> _openExistingShowControl();
    QCoro::Task<bool> _saveNativeWorkspace();
    QCoro::Task<bool> _saveNativeWorkspaceAs();
    QCoro::Task<> _offerWorkspaceRecovery();
    QCoro::Task<> _saveWorkspaceRecoverySnapshot();
    QCoro::Task<> _saveActiveLayoutSnapshot();
    // Copies the configuration into the open document; throws when none is open.
    QCoro::Task<> _synchroniseNativeWorkspaceConfiguration();

private:
    VantorelHomeState& _home;
};

}  // namespace vantorel::console
