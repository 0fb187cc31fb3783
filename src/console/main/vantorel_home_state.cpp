#include "console/main/vantorel_home_state.h"

#include "channels/log.h"
#include "console/admin/admin_access.h"
#include "console/audio/system_audio_state.h"
#include "console/main/bounded_wait.h"
#include "console/mixer/mixer_connection.h"
#include "console/qlab/qlab_control.h"
#include "console/remote/remote_publisher.h"
#include "console/workspace/document_lifecycle.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QGuiApplication>

#include <exception>

namespace vantorel::console {

using channels::End;
using channels::MethodCall;
using channels::MethodResult;

VantorelHomeState::VantorelHomeState(channels::Messenger& messenger, PlatformServices platformServices,
                                     ControllerTiming controllerTiming, QObject* parent)
    : QObject(parent)
    , documentsChannel(messenger, End::Console, "vantorel/documents")
    , systemAudioChannel(messenger, End::Console, "vantorel/system_audio")
    , remoteDiscoveryChannel(messenger, End::Console, "vantorel/remote_discovery")
    , qlabDirectChannel(messenger, End::Console, "vantorel/qlab_direct")
    , platform(std::move(platformServices))
    , timing(controllerTiming)
    , showStopButtons(std::make_shared<AnnouncementButtonList>(configuration::builtInShowStopButtons()))
    , showDelayButtons(std::make_shared<AnnouncementButtonList>(configuration::builtInShowDelayButtons()))
{
    for (const auto& category : mainCueCategories)
        categoryTransportControls.insertOrAssign(category, configuration::fullTransportSet());
    announcementButtonsByCategory.insertOrAssign(configuration::kShowStops, showStopButtons);
    announcementButtonsByCategory.insertOrAssign(configuration::kShowDelays, showDelayButtons);

    qlab = new QLabControl(*this);
    mixer = new MixerConnection(*this);
    systemAudio = new SystemAudioState(*this);
    documents = new DocumentLifecycle(*this);
    remote = new RemotePublisher(*this);
    admin = new AdminAccess(*this);
}

VantorelHomeState::~VantorelHomeState() { dispose(); }

QList<OperatorPage> VantorelHomeState::enabledPages() const
{
    QList<OperatorPage> pages;
    if (showQLabPage)
        pages << OperatorPage::QLab;
    if (showSoundPage)
        pages << OperatorPage::Sound;
    if (showAnnouncementsPage)
        pages << OperatorPage::Announcements;
    return pages;
}

std::optional<OperatorPage> VantorelHomeState::pageOnScreen() const
{
    const auto pages = enabledPages();
    if (pages.isEmpty())
        return std::nullopt;
    return pages[std::clamp(selectedPage, 0, static_cast<int>(pages.size()) - 1)];
}

bool VantorelHomeState::activeCuePollDue() const
{
    // Companion devices show what the monitor last read, whichever page the operator is on: an
    // unwatched monitor would tell them "No active cues" while QLab plays.
    return pageOnScreen() == OperatorPage::QLab || (remote && remote->connectedDevices() > 0);
}

bool VantorelHomeState::macOutputPollDue() const
{
    return pageOnScreen() == OperatorPage::Sound && !systemAudio->draggingMasterFader;
}

SharedAnnouncementButtons VantorelHomeState::announcementButtonsFor(const QString& category)
{
    auto& list = announcementButtonsByCategory[category];
    if (!list)
        list = std::make_shared<AnnouncementButtonList>();
    return list;
}

void VantorelHomeState::initState()
{
    for (const auto& key : cueMappingKeys)
        cueMappings.insertOrAssign(key, QString());

    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        _lifecycleConnection = connect(app, &QGuiApplication::applicationStateChanged, this,
                                       &VantorelHomeState::onApplicationStateChanged);
    }
    if (auto* app = QCoreApplication::instance()) {
        // Quitting is the "detached" state; its snapshots must be on disk before the process ends.
        _quitConnection = connect(app, &QCoreApplication::aboutToQuit, this, [this] {
            if (!_disposed)
                didChangeAppLifecycleState(AppLifecycleState::Detached);
        });
    }

    documentsChannel.setMethodCallHandler([this](MethodCall c) { return handleDocumentsCall(std::move(c)); });
    systemAudioChannel.setMethodCallHandler([this](MethodCall c) { return handleSystemAudioCall(std::move(c)); });
    remoteDiscoveryChannel.setMethodCallHandler(
        [this](MethodCall c) { return remote->handleRemoteDiscoveryCall(std::move(c)); });

    _initialiseLayoutsAndSettings();

    _activeCuePoll = new QTimer(this);
    _activeCuePoll->setInterval(timing.activeCuePollMs);
    connect(_activeCuePoll, &QTimer::timeout, this, [this] {
        if (activeCuePollDue())
            qlab->refreshActiveCues();
    });
    _activeCuePoll->start();

    qlab->refreshActiveCues();

    _macOutputPoll = new QTimer(this);
    _macOutputPoll->setInterval(timing.macOutputPollMs);
    connect(_macOutputPoll, &QTimer::timeout, this, [this] {
        if (macOutputPollDue())
            systemAudio->refreshSystemAudio();
    });
    _macOutputPoll->start();

    // The periodic publication only matters while a mixer is connected, so the timer runs only
    // then: it would otherwise wake the UI thread four times a second to do nothing. Every change
    // of the connection is announced through the status notifier, which starts it; the timer stops
    // itself at its first tick without a connection.
    _mixerStatusPublish = new QTimer(this);
    _mixerStatusPublish->setInterval(timing.mixerStatusPublishMs);
    connect(_mixerStatusPublish, &QTimer::timeout, this, [this] {
        if (!mixer->mixerConnected)
            _mixerStatusPublish->stop();
        else if (mounted())
            mixer->publishMixerStatus();
    });
    connect(mixer->mixerStatus, &MixerStatusNotifier::changed, this, [this] { _followMixerConnection(); });
    _followMixerConnection();
}

void VantorelHomeState::_followMixerConnection()
{
    if (_mixerStatusPublish && !_disposed && mixer->mixerConnected && !_mixerStatusPublish->isActive())
        _mixerStatusPublish->start();
}

QCoro::Task<MethodResult> VantorelHomeState::handleDocumentsCall(MethodCall call)
{
    QPointer<VantorelHomeState> guard(this);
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

QCoro::Task<MethodResult> VantorelHomeState::handleSystemAudioCall(MethodCall call)
{
    if (call.method == "audioStatusChanged" && call.arguments.is_object())
        systemAudio->_applySystemAudioStatus(call.arguments);
    co_return MethodResult::success();
}

QCoro::Task<> VantorelHomeState::_initialiseLayoutsAndSettings()
{
    QPointer<VantorelHomeState> guard(this);
    try {
        co_await loadCueMappings();
        if (!guard)
            co_return;
        co_await loadQLabSettings();
        if (!guard)
            co_return;
        co_await loadCustomisationSettings();
        if (!guard)
            co_return;
        co_await mixer->loadMixerSettings();
        if (!guard)
            co_return;
        co_await documents->_drainPendingVtlDocuments();
        if (!guard)
            co_return;
        if (!documents->hasOpenDocument()) {
            co_await documents->_offerWorkspaceRecovery();
            if (!guard)
                co_return;
        }
        co_await systemAudio->refreshSystemAudio();
    } catch (const std::exception& e) {
        log::debug(QStringLiteral("Layout initialisation failed: ") + QString::fromUtf8(e.what()));
    } catch (...) {
        log::debug(QStringLiteral("Layout initialisation failed: unknown error"));
    }
    if (!guard || !mounted())
        co_return;
    initialised = true;
    rebuild();
    // Said last, so that no start-up message hides it.
    if (const QString notice = documents->startupNotice(); !notice.isEmpty())
        showDocumentMessage(notice);
}

void VantorelHomeState::onApplicationStateChanged(Qt::ApplicationState state)
{
    switch (state) {
    case Qt::ApplicationInactive:
        didChangeAppLifecycleState(AppLifecycleState::Inactive);
        break;
    case Qt::ApplicationSuspended:
        didChangeAppLifecycleState(AppLifecycleState::Paused);
        break;
    case Qt::ApplicationHidden:
        didChangeAppLifecycleState(AppLifecycleState::Hidden);
        break;
    case Qt::ApplicationActive:
        didChangeAppLifecycleState(AppLifecycleState::Resumed);
        break;
    }
}

void VantorelHomeState::didChangeAppLifecycleState(AppLifecycleState state)
{
    switch (state) {
    case AppLifecycleState::Inactive:
    case AppLifecycleState::Paused:
        documents->_saveActiveLayoutSnapshot();
        documents->_saveWorkspaceRecoverySnapshot();
        break;
    case AppLifecycleState::Detached: {
        // The process is about to end: wait here until both snapshots are written. The wait is
        // bounded so that a snapshot stuck on a dead disk cannot keep the program from quitting.
        if (!waitAtMost(saveSnapshots(), this, std::chrono::milliseconds(timing.quitSnapshotLimitMs)))
            log::debug(QStringLiteral("Quitting before the snapshots finished; they took longer than %1 ms.")
                           .arg(timing.quitSnapshotLimitMs));
        break;
    }
    case AppLifecycleState::Resumed:
    case AppLifecycleState::Hidden:
        break;
    }
}

QCoro::Task<> VantorelHomeState::saveSnapshots()
{
    QPointer<VantorelHomeState> guard(this);
    // Each snapshot reports its own failures; one failing must not keep the other from running.
    try {
        co_await documents->_saveActiveLayoutSnapshot();
    } catch (const std::exception& e) {
        log::debug(QStringLiteral("Could not save the active layout snapshot: ") + QString::fromUtf8(e.what()));
    }
    if (!guard)
        co_return;
    try {
        co_await documents->_saveWorkspaceRecoverySnapshot();
    } catch (const std::exception& e) {
        log::debug(QStringLiteral("Could not save the recovery snapshot: ") + QString::fromUtf8(e.what()));
    }
}

void VantorelHomeState::showActionMessage(const QString& text)
{
    if (mounted())
        emit actionMessageRequested(text, timing.messageMs);
}

void VantorelHomeState::showDocumentMessage(const QString& text)
{
    if (mounted())
        emit actionMessageRequested(text, timing.documentMessageMs);
}

void VantorelHomeState::dispose()
{
    if (_disposed)
        return;
    _disposed = true;
    _mounted = false;
    disconnect(_lifecycleConnection);
    disconnect(_quitConnection);
    // Handlers capture `this`; a call arriving after shutdown must find nobody rather than us.
    documentsChannel.setMethodCallHandler(nullptr);
    systemAudioChannel.setMethodCallHandler(nullptr);
    remoteDiscoveryChannel.setMethodCallHandler(nullptr);

    for (QTimer* t : {_macOutputPoll, _activeCuePoll})
        if (t)
            t->stop();
    mixer->cancelReconnectTimer();
    if (_mixerStatusPublish)
        _mixerStatusPublish->stop();
    mixer->releaseMeterNotifiers();
    activeCueScrollPosition.reset();
    mixer->disconnectDriver();
    mixer->releaseStatusNotifier();
}

}  // namespace vantorel::console
