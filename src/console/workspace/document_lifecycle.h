#pragma once

#include "console/platform/settings_store.h"
#include "console/workspace/configuration_bridge.h"
#include "console/workspace/workspace_manager.h"
#include "console/workspace/workspace_recovery_service.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QThreadPool>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QWidget;

namespace vantorel::console {

class VantorelHomeState;

enum class UnsavedChangesChoice { Cancel, Discard, Save };
enum class RecoveryChoice { Later, Discard, Recover };

// Show documents in the console: the launch screen, new / open / save / save as, the recovery
// snapshot and its offer, and the named show layouts. Lives on the main thread; every coroutine
// holds a guard on the controller across its awaits.
class DocumentLifecycle : public QObject {
    Q_OBJECT
public:
    explicit DocumentLifecycle(VantorelHomeState& home);
    ~DocumentLifecycle() override;

    WorkspaceManager workspaceManager;
    WorkspaceRecoveryService recoveryService;
    bool recoverySnapshotInProgress = false;

    bool hasOpenDocument() const { return workspaceManager.currentWorkspace.has_value(); }
    // The one thread saves are written on, in order (tests hold it to keep a write in flight).
    QThreadPool& documentWriter() { return _documentWrites; }

    // The two modal questions. Tests replace them; the defaults show the console's dialogs.
    std::function<QCoro::Task<UnsavedChangesChoice>(QString name)> askUnsavedChanges;
    std::function<QCoro::Task<RecoveryChoice>(QString name)> askRecovery;

    // --- documents ------------------------------------------------------------------------------
    // The launch screen widget, shown while the controller's showLaunchScreen is true.
    QWidget* _buildShowControlLaunchScreen(QWidget* parent);

    QCoro::Task<> _drainPendingVtlDocuments();
    QCoro::Task<> _createNewShowControl();
    QCoro::Task<> _openExistingShowControl();
    QCoro::Task<> _openVtlDocument(QString path);
    QCoro::Task<> _openNativeWorkspaceDocument(QString path);
    QCoro::Task<bool> _confirmWorkspaceReplacement();
    QCoro::Task<bool> _saveNativeWorkspace();
    QCoro::Task<bool> _saveNativeWorkspaceAs();

    // Copies the configuration into the open document; throws when none is open.
    QCoro::Task<> _synchroniseNativeWorkspaceConfiguration();
    // The document's settings and logo replace the show settings; this Mac's own stay. Answers
    // why the logo was left unchanged, or "" when it was applied.
    QCoro::Task<QString> applyWorkspaceToSettings(VtlWorkspace workspace);

    // --- recovery -------------------------------------------------------------------------------
    QCoro::Task<> _saveWorkspaceRecoverySnapshot();
    QCoro::Task<> _offerWorkspaceRecovery();
    QCoro::Task<> _applyRecoveredWorkspace(VtlWorkspace workspace);
    // What the operator must hear once start-up is done: a damaged settings file or recovery
    // file that was set aside, and where it was kept; "" when nothing.
    QString startupNotice() const;

    // --- layouts --------------------------------------------------------------------------------
    Json _readSavedLayouts() const;
    void _writeSavedLayouts(const Json& list);
    Json _captureCurrentLayout(const QString& name, bool includeCustomLogo = true) const;
    QCoro::Task<> loadShowLayout(Json layout);
    QCoro::Task<> saveNamedShowLayout(QString name);
    QCoro::Task<> deleteNamedShowLayout(QString name);
    QCoro::Task<bool> exportShowLayout(QString name);
    QCoro::Task<bool> importShowLayout();
    QCoro::Task<> _saveActiveLayoutSnapshot();

signals:
    void recoverySnapshotFinished();
    // A save's write to its file ended, written or not.
    void documentWriteFinished();
    // An open of a show file ended, opened or not.
    void documentOpenFinished();

private:
    QCoro::Task<> reloadConfiguration();
    // What applyWorkspaceToSettings does, on the document where it is, with the document's name
    // as the active layout: one settings transaction, all of it stored or none (then it throws).
    QString applyDocumentToSettings(const VtlWorkspace& workspace);
    // A layout's settings and logo in place of the show's, as one transaction; throws when the
    // layout is refused or could not be stored. Answers why the logo was left unchanged, or "".
    QString applyLayoutToSettings(const Json& layout);
    // The rest of loading a layout once its settings are stored: the controller reads them back,
    // the screens follow and the remote devices hear of it.
    QCoro::Task<> finishLoadingLayout(QString logoNotice);
    // Throws with the store's reason when the transaction could not be written.
    void commitSettings(SettingsTransaction& transaction);
    // The open document, for reading (the manager's snapshots stay valid).
    const VtlWorkspace& document() const;
    // Runs `write` on the writer thread after any write queued there; answers its error text
    // (empty when it succeeded), none when this object went meanwhile.
    QCoro::Task<std::optional<QString>> writeOnWriterThread(std::function<QString()> write);
    // Counts an open of a show file for as long as it runs (its file is read on a worker).
    class OpenInFlight {
    public:
        explicit OpenInFlight(DocumentLifecycle* lifecycle);
        ~OpenInFlight();
        OpenInFlight(const OpenInFlight&) = delete;
        OpenInFlight& operator=(const OpenInFlight&) = delete;

    private:
        QPointer<DocumentLifecycle> _lifecycle;
    };
    QCoro::Task<> publishToRemote();
    // The show changed under any administration screen that is open: its tabs start again from
    // what the controller now holds.
    void showChanged();
    void setActiveLayoutName(const QString& name);
    void clearRecoverySnapshotQuietly();
    void rememberRecentShow(const QString& path);
    void storeSetting(const QString& key, const SettingValue& value);
    void removeSetting(const QString& key);
    // Writes the logo carried as Base64 in `container[key]` to `fileName` and points the logo
    // setting there; none there removes the setting. A logo that is not strict Base64 or too large
    // leaves the logo as it was; the answer then says why, otherwise it is "".
    QString applyCarriedLogo(const Json& container, const char* key, const QString& fileName);

    VantorelHomeState& _home;
    // The thread that writes document files, one save after the other.
    QThreadPool _documentWrites;
    int _writesInFlight = 0;
    int _opensInFlight = 0;
    // Focus losses and saves synchronise mostly unchanged settings; their texts are parsed once.
    WorkspaceConfigurationBridge::DecodedSettings _decodedSettings;
    // Bumped by every deletion of the snapshot, so that a write still running when the document
    // is saved does not bring the snapshot back afterwards.
    quint64 _recoveryClears = 0;
    // Why the last recovered document's logo was not applied ("" when it was).
    QString _recoveredLogoNotice;
    // Where an unreadable recovery file was moved at start ("" when none was).
    QString _recoverySetAside;
};

}  // namespace vantorel::console
