#pragma once

#include "console/platform/settings_store.h"
#include "console/workspace/configuration_bridge.h"
#include "console/workspace/workspace_manager.h"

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
class LayoutLibrary;

enum class UnsavedChangesChoice { Cancel, Discard, Save };
enum class RecoveryChoice { Later, Discard, Recover };

// Show documents in the console: the launch screen, new / open / save / save as, and the bridge
// between the open document and the settings. Lives on the main thread; every coroutine guards
// the controller across its awaits.
class DocumentLifecycle : public QObject {
    Q_OBJECT
public:
    // A new show starts from a layout, which `layouts` applies.
    DocumentLifecycle(VantorelHomeState& home, LayoutLibrary& layouts);
    ~DocumentLifecycle() override;

    WorkspaceManager workspaceManager;

    bool hasOpenDocument() const { return workspaceManager.currentWorkspace.has_value(); }
    // The open document, for reading (the manager's snapshots stay valid).
    const VtlWorkspace& document() const;
    // The one thread saves are written on, in order (tests hold it to keep a write in flight).
    QThreadPool& documentWriter() { return _documentWrites; }
    // Saves still being written, and opens of a show file still being read.
    int writesInFlight() const { return _writesInFlight; }
    int opensInFlight() const { return _opensInFlight; }

    // The unsaved-changes question. Tests replace it; the default shows the console's dialog.
    std::function<QCoro::Task<UnsavedChangesChoice>(QString name)> askUnsavedChanges;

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

    // --- configuration bridge -------------------------------------------------------------------
    // Copies the configuration into the open document; throws when none is open.
    QCoro::Task<> _synchroniseNativeWorkspaceConfiguration();
    // The document's settings and logo replace the show settings; this Mac's own stay. Answers
    // why the logo was left unchanged, or "" when it was applied.
    QCoro::Task<QString> applyWorkspaceToSettings(VtlWorkspace workspace);

signals:
    // A save's write to its file ended, written or not.
    void documentWriteFinished();
    // An open of a show file ended, opened or not.
    void documentOpenFinished();
    // The open document's changes were saved or thrown away: a recovery copy of them is stale.
    void recoverySnapshotStale();

private:
    // What applyWorkspaceToSettings does, on the document where it is, with the document's name
    // as the active layout: one settings transaction, all of it stored or none (then it throws).
    QString applyDocumentToSettings(const VtlWorkspace& workspace);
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
    void rememberRecentShow(const QString& path);
    void storeSetting(const QString& key, const SettingValue& value);
    void removeSetting(const QString& key);
    void showDocumentMessage(const QString& text);

    VantorelHomeState& _controller;
    LayoutLibrary& _layouts;
    // The thread that writes document files, one save after the other.
    QThreadPool _documentWrites;
    int _writesInFlight = 0;
    int _opensInFlight = 0;
    // Focus losses and saves synchronise mostly unchanged settings; their texts are parsed once.
    WorkspaceConfigurationBridge::DecodedSettings _decodedSettings;
};

}  // namespace vantorel::console
