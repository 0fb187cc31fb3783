/*
 * Keeps a copy of the open document on disk while it has unsaved changes and offers it back at
 * start-up. Saving waits for running document writes, then either deletes the snapshot of a clean
 * document or writes a copy of a dirty one on a worker thread. Recovery loads that file, asks the
 * operator, and on acceptance hands the document to the workspace manager before applying its
 * settings. A deletion counter lets a running write notice that its file has become stale.
 */
#include "console/workspace/recovery_snapshots.h"

#include "channels/log.h"
#include "console/main/controller_guard.h"
#include "console/main/settings_keys.h"
#include "console/main/vantorel_home_state.h"
#include "console/platform/run_on_pool.h"
#include "console/workspace/document_support.h"
#include "console/workspace/workspace_dialogs.h"

#include <QPointer>
#include <QThreadPool>
#include <qcoro/qcorosignal.h>

#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>

namespace vantorel::console {

namespace {

QString quoted(const QString& name) { return QLatin1Char('"') + name + QLatin1Char('"'); }

// Runs `job` on a worker thread and answers its error text (empty when it succeeded).
QCoro::Task<QString> runInBackground(std::function<void()> job)
{
    std::function<bool()> run = [job = std::move(job)] {
        job();
        return true;
    };
    QString error;
    try {
        co_await runOnPool<bool>(QThreadPool::globalInstance(), std::move(run));
    } catch (const std::exception& e) {
        error = errorText(e);
        // An empty text means success to the caller, so an exception without a message needs a
        // text of its own.
        if (error.isEmpty())
            error = QStringLiteral("unknown error");
    } catch (...) {
        error = QStringLiteral("unknown error");
    }
    co_return error;
}

}  // namespace

RecoverySnapshots::RecoverySnapshots(VantorelHomeState& home, DocumentLifecycle& documents)
    : QObject(&home)
    , recoveryService(home.platform.directories.applicationSupport)
    , askRecovery(askRecoveryQuestion)
    , _controller(home)
    , _documents(documents)
{
    connect(&documents, &DocumentLifecycle::recoverySnapshotStale, this,
            &RecoverySnapshots::clearRecoverySnapshotQuietly);
}

QString RecoverySnapshots::startupNotice() const
{
    QStringList notices;
    if (const QString settings = _controller.settings().startupNotice(); !settings.isEmpty())
        notices << settings;
    // Filled in by _offerWorkspaceRecovery, so a call before that reports the settings notice
    // alone.
    if (!_recoverySetAside.isEmpty())
        notices << _recoverySetAside;
    return notices.join(QLatin1Char(' '));
}

void RecoverySnapshots::clearRecoverySnapshotQuietly()
{
    // Counted before the deletion and even when it fails, so a snapshot write running meanwhile
    // still learns that its copy is stale.
    ++_recoveryClears;
    try {
        recoveryService.clearRecoverySnapshot();
    } catch (const std::exception& e) {
        log::debug(QStringLiteral("Could not delete the workspace recovery snapshot: ") + errorText(e));
    }
}

QCoro::Task<> RecoverySnapshots::_saveWorkspaceRecoverySnapshot()
{
    const ControllerGuard guard(&_controller, this);
    // Needed besides the guard: after a failure with the guard false, control still reaches the
    // code below the try block, where members may be touched only if this object is alive.
    const QPointer<RecoverySnapshots> self(this);
    if (!_documents.hasOpenDocument())
        co_return;
    if (recoverySnapshotInProgress) {
        // No second write; but whoever asks (the quit path above all) returns only once the
        // running one is on disk.
        co_await qCoro(this, &RecoverySnapshots::recoverySnapshotFinished, std::chrono::minutes(1));
        co_return;
    }
    // Set before this call first suspends, so a second call arriving during a wait below takes the
    // waiting branch above.
    recoverySnapshotInProgress = true;
    try {
        // A save being written decides what the snapshot must hold: clean once it is on disk,
        // still dirty if it failed.
        while (_documents.writesInFlight() > 0)
            co_await guard(qCoro(&_documents, &DocumentLifecycle::documentWriteFinished, std::chrono::minutes(1)));
        // Finished before isDirty is read and the document is copied, so both show the state it
        // leaves.
        co_await guard(_documents._synchroniseNativeWorkspaceConfiguration());
        if (!_documents.workspaceManager.isDirty) {
            clearRecoverySnapshotQuietly();
        } else {
            // Compared again after the write: if the counter was 4 here and a save meanwhile made
            // it 5, the finished file is deleted again.
            const quint64 clearsBefore = _recoveryClears;
            // The worker gets its own copies; a temporary inside the co_await expression would be
            // destroyed twice by g++ 12.
            std::function<void()> write
                = [service = recoveryService, copy = _documents.document()] { service.saveRecoverySnapshot(copy); };
            const QString error = co_await guard(runInBackground(std::move(write)));
            if (!error.isEmpty())
                throw std::runtime_error(error.toStdString());
            if (_recoveryClears != clearsBefore) {
                // Saved or discarded while the snapshot was being written: it is stale already.
                clearRecoverySnapshotQuietly();
            } else {
                log::debug(QStringLiteral("Workspace recovery snapshot saved."));
            }
        }
    } catch (const ControllerGone&) {
        co_return;
    } catch (const std::exception& e) {
        if (guard)
            log::debug(QStringLiteral("Could not save workspace recovery snapshot: ") + errorText(e));
    }
    if (!self)
        co_return;
    // Cleared before the signal, so a call made in response to it can start a new write. A failed
    // write gets here too, which releases the callers waiting above.
    recoverySnapshotInProgress = false;
    emit recoverySnapshotFinished();
}

QCoro::Task<> RecoverySnapshots::_offerWorkspaceRecovery()
{
    const ControllerGuard guard(&_controller, this);
    if (!_controller.mounted())
        co_return;
    try {
        // A show handed over at start may still be being read: it decides whether to offer.
        if (_documents.opensInFlight() > 0) {
            while (_documents.opensInFlight() > 0)
                co_await guard(qCoro(&_documents, &DocumentLifecycle::documentOpenFinished, std::chrono::minutes(1)));
            if (_documents.hasOpenDocument())
                co_return;
        }
        // The result can be empty while the notice is set, so the message goes out before the
        // check for a document.
        const std::optional<VtlWorkspace> document = recoveryService.loadRecoverySnapshot(&_recoverySetAside);
        if (!_recoverySetAside.isEmpty())
            _controller.showDocumentMessage(_recoverySetAside);
        if (!document)
            co_return;
        const RecoveryChoice choice = co_await guard(askRecovery(showName(*document)));
        switch (choice) {
        case RecoveryChoice::Discard:
            recoveryService.clearRecoverySnapshot();
            ++_recoveryClears;
            break;
        case RecoveryChoice::Later:
            // The file stays in place, so the question can come up again at the next start.
            break;
        case RecoveryChoice::Recover:
            _documents.workspaceManager.restoreRecoveredWorkspace(*document);
            co_await guard(_applyRecoveredWorkspace(*document));
            // Built after the apply step, which sets the logo notice; an exception there skips
            // this message and is logged below.
            _controller.showDocumentMessage(
                QStringLiteral("Recovered ") + quoted(showName(*document))
                + QStringLiteral(". Save As to keep your changes.")
                + (_recoveredLogoNotice.isEmpty() ? QString() : QLatin1Char(' ') + _recoveredLogoNotice));
            break;
        }
    } catch (const ControllerGone&) {
    } catch (const std::exception& e) {
        if (guard)
            log::debug(QStringLiteral("Could not recover previous workspace: ") + errorText(e));
    }
}

// The document is taken by value so that the coroutine owns it across its suspensions. Errors
// other than ControllerGone pass to the caller.
QCoro::Task<> RecoverySnapshots::_applyRecoveredWorkspace(VtlWorkspace workspace)
{
    const ControllerGuard guard(&_controller);
    try {
        _recoveredLogoNotice = co_await guard(_documents.applyWorkspaceToSettings(workspace));
        // The new logo's path, none when the document has none, the old one when its logo was refused.
        _controller.setCustomLogoPath(_controller.settings().getString(settings_keys::kCustomLogoPath));
        _controller.markLayoutActive();
        co_await guard(document_support::reloadConfiguration(_controller));
        if (_controller.mounted()) {
            _controller.leaveLaunchScreen();
        }
        // Needs no guard because nothing is touched after it.
        co_await document_support::publishToRemote(_controller);
    } catch (const ControllerGone&) {
    }
}

}  // namespace vantorel::console
