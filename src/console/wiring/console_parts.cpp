#include "console/wiring/console_parts.h"

#include "console/admin/admin_access.h"
#include "console/audio/system_audio_state.h"
#include "console/main/controller_guard.h"
#include "console/main/vantorel_home_state.h"
#include "console/mixer/mixer_connection.h"
#include "console/mixer/mixer_status_notifier.h"
#include "console/qlab/qlab_control.h"
#include "console/remote/remote_publisher.h"
#include "console/workspace/document_lifecycle.h"
#include "console/workspace/layout_library.h"
#include "console/workspace/recovery_snapshots.h"

#include <QPointer>
#include <QTimer>

#include <utility>

namespace vantorel::console {

using channels::MethodCall;
using channels::MethodResult;

namespace {

QCoro::Task<MethodResult> handleDocumentsCall(VantorelHomeState& controller, MethodCall call)
{
    const ControllerGuard guard(&controller);
    DocumentLifecycle* documents = controller.documents;
    const std::string& m = call.method;
    if (m == "documentAvailable")
        co_await documents->_drainPendingVtlDocuments();
    else if (m == "menuNewWorkspace")
        co_await documents->_createNewShowControl();
    else if (m == "menuOpenWorkspace")
        co_await documents->_openExistingShowControl();
    else if (m == "menuSaveWorkspace")
        co_await documents->_saveNativeWorkspace();
    else if (m == "menuSaveWorkspaceAs")
        co_await documents->_saveNativeWorkspaceAs();
    co_return MethodResult::success();
}

QCoro::Task<MethodResult> handleSystemAudioCall(VantorelHomeState& controller, MethodCall call)
{
    if (call.method == "audioStatusChanged" && call.arguments.is_object())
        controller.systemAudio->_applySystemAudioStatus(call.arguments);
    co_return MethodResult::success();
}

// The start-up's second half: the parts' settings, then the show. Only the controller's start-up
// awaits it, and that one catches the ControllerGone its guard throws.
QCoro::Task<> loadPartsAndShow(VantorelHomeState& controller)
{
    const ControllerGuard guard(&controller);
    co_await guard(controller.mixer->loadMixerSettings());
    co_await guard(controller.documents->_drainPendingVtlDocuments());
    if (!controller.documents->hasOpenDocument())
        co_await guard(controller.recovery->_offerWorkspaceRecovery());
    co_await controller.systemAudio->refreshSystemAudio();
}

// The periodic mixer status publication only matters while a mixer is connected, so the timer
// runs only then: it would otherwise wake the UI thread four times a second to do nothing. Every
// change of the connection is announced through the status notifier, which starts it; the timer
// stops itself at its first tick without a connection.
void followMixerConnection(VantorelHomeState* controller, MixerConnection* mixer)
{
    QTimer* publish = controller->mixerStatusPublishTimer();
    QObject::connect(publish, &QTimer::timeout, controller, [controller, mixer, publish] {
        if (!mixer->mixerConnected)
            publish->stop();
        else if (controller->mounted())
            mixer->publishMixerStatus();
    });
    const auto follow = [controller, mixer, publish] {
        if (!controller->disposed() && mixer->mixerConnected && !publish->isActive())
            publish->start();
    };
    QObject::connect(mixer->mixerStatus, &MixerStatusNotifier::changed, controller, follow);
    follow();
}

}  // namespace

void createParts(VantorelHomeState& controller)
{
    VantorelHomeState* c = &controller;
    auto* qlab = c->qlab = new QLabControl(controller);
    auto* mixer = c->mixer = new MixerConnection(controller);
    auto* audio = c->systemAudio = new SystemAudioState(controller);
    auto* layouts = c->layouts = new LayoutLibrary(controller);
    c->documents = new DocumentLifecycle(controller, *layouts);
    auto* recovery = c->recovery = new RecoverySnapshots(controller, *c->documents);
    // The publisher subscribes to the mixer's and the controller's changes as it is made.
    auto* remote = c->remote = new RemotePublisher(controller);
    c->admin = new AdminAccess(controller);

    c->companionDevicesConnected = [remote = QPointer(remote)] { return remote && remote->connectedDevices() > 0; };
    c->masterFaderHeld = [audio] { return audio->draggingMasterFader; };

    // The handlers capture the controller; its dispose() takes them back.
    QObject::connect(c, &VantorelHomeState::channelsOpened, c, [c] {
        c->documentsChannel.setMethodCallHandler(
            [c](MethodCall call) { return handleDocumentsCall(*c, std::move(call)); });
        c->systemAudioChannel.setMethodCallHandler(
            [c](MethodCall call) { return handleSystemAudioCall(*c, std::move(call)); });
        c->remoteDiscoveryChannel.setMethodCallHandler(
            [c](MethodCall call) { return c->remote->handleRemoteDiscoveryCall(std::move(call)); });
    });
    c->settingsLoaded.connect(c, [c] { return loadPartsAndShow(*c); });
    c->qlabSettingsLoaded.connect(qlab, [qlab] { return qlab->checkDirectQLabConnection(); });
    // Said last, so that no start-up message hides it.
    QObject::connect(c, &VantorelHomeState::startUpFinished, recovery, [c, recovery] {
        if (const QString notice = recovery->startupNotice(); !notice.isEmpty())
            c->showDocumentMessage(notice);
    });

    QObject::connect(c, &VantorelHomeState::activeCuesDue, qlab, [qlab] { qlab->refreshActiveCues(); });
    QObject::connect(c, &VantorelHomeState::systemAudioDue, audio, [audio] { audio->refreshSystemAudio(); });
    QObject::connect(c, &VantorelHomeState::timersStarted, mixer, [c, mixer] { followMixerConnection(c, mixer); });

    c->layoutSnapshotDue.connect(layouts, [layouts] { return layouts->_saveActiveLayoutSnapshot(); });
    c->recoverySnapshotDue.connect(recovery, [recovery] { return recovery->_saveWorkspaceRecoverySnapshot(); });

    QObject::connect(c, &VantorelHomeState::disposing, mixer, [mixer] {
        mixer->cancelReconnectTimer();
        mixer->releaseMeterNotifiers();
        mixer->disconnectDriver();
        mixer->releaseStatusNotifier();
    });
}

}  // namespace vantorel::console
