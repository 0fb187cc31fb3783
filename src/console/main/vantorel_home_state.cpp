/*
 * Keeps the console's show state and drives its start-up, its polls and its shutdown. Setters
 * store the new value first and then emit a signal, so a listener that reads back through the
 * getters sees the new state. initState() connects to the application, lets the parts open their
 * channels, starts the asynchronous loading chain and creates the timers; the chain ends by
 * marking the controller initialised. A loss of focus starts the snapshots without waiting, while
 * quitting blocks for a bounded time until they finish. dispose() may come from outside or from
 * the destructor, and takes effect once.
 */
#include "console/main/vantorel_home_state.h"

#include "channels/log.h"
#include "console/main/bounded_wait.h"
#include "console/main/controller_guard.h"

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
    , _showStopButtons(std::make_shared<AnnouncementButtonList>(configuration::builtInShowStopButtons()))
    , _showDelayButtons(std::make_shared<AnnouncementButtonList>(configuration::builtInShowDelayButtons()))
{
    // Gives the built-in categories a transport set before any settings are read;
    // loadCustomisationSettings() keeps these entries for categories without a stored set.
    for (const auto& category : _mainCueCategories)
        _categoryTransportControls.insertOrAssign(category, configuration::fullTransportSet());
    _announcementButtonsByCategory.insertOrAssign(configuration::kShowStops, _showStopButtons);
    _announcementButtonsByCategory.insertOrAssign(configuration::kShowDelays, _showDelayButtons);
}

// The members still exist here, so a listener of disposing() can read the controller. After an
// explicit dispose() this does nothing.
VantorelHomeState::~VantorelHomeState() { dispose(); }

// The order of the checks gives _selectedPage its meaning: with the Sound page off, index 1 is
// Announcements instead of Sound.
QList<OperatorPage> VantorelHomeState::enabledPages() const
{
    QList<OperatorPage> pages;
    if (_showQLabPage)
        pages << OperatorPage::QLab;
    if (_showSoundPage)
        pages << OperatorPage::Sound;
    if (_showAnnouncementsPage)
        pages << OperatorPage::Announcements;
    return pages;
}

std::optional<OperatorPage> VantorelHomeState::pageOnScreen() const
{
    const auto pages = enabledPages();
    if (pages.isEmpty())
        return std::nullopt;
    // Index 2 with two enabled pages clamps to 1. The empty case has to return first, because
    // std::clamp is undefined when the upper bound, here -1, lies below the lower. _selectedPage
    // itself stays unchanged.
    return pages[std::clamp(_selectedPage, 0, static_cast<int>(pages.size()) - 1)];
}

bool VantorelHomeState::activeCuePollDue() const
{
    // Companion devices show what the monitor last read, whichever page the operator is on: an
    // unwatched monitor would tell them "No active cues" while QLab plays.
    return pageOnScreen() == OperatorPage::QLab || companionDevicesConnected();
}

// With no page enabled, pageOnScreen() is empty and compares unequal to Sound, so the poll stays
// idle.
bool VantorelHomeState::macOutputPollDue() const { return pageOnScreen() == OperatorPage::Sound && !masterFaderHeld(); }

void VantorelHomeState::markLayoutActive()
{
    _hasActiveLayout = true;
    emit activeLayoutChanged();
}

void VantorelHomeState::setActiveLayoutName(std::optional<QString> name)
{
    _activeLayoutName = std::move(name);
    emit activeLayoutChanged();
}

void VantorelHomeState::leaveLaunchScreen()
{
    _showLaunchScreen = false;
    emit launchScreenChanged();
}

void VantorelHomeState::setDisplayTitle(const QString& title)
{
    _displayTitle = title;
    emit appearanceChanged();
}

void VantorelHomeState::setCustomLogoPath(std::optional<QString> path)
{
    _customLogoPath = std::move(path);
    emit appearanceChanged();
}

void VantorelHomeState::editMainCueLists(const std::function<void(MainCueLists)>& edit)
{
    // The signal follows after the edit has returned, so listeners see its finished result; an
    // edit that throws skips the signal.
    edit({_mainCueButtons, _mainCueCategories, _categoryTransportControls});
    emit mainCueButtonsChanged();
}

void VantorelHomeState::editAnnouncementLists(const std::function<void(AnnouncementLists)>& edit)
{
    edit({_announcementCategories, _announcementButtonsByCategory});
    emit announcementButtonsChanged();
}

void VantorelHomeState::setCueMapping(const QString& key, const QString& cue)
{
    _cueMappings.insertOrAssign(key, cue);
    emit cueMappingsChanged();
}

void VantorelHomeState::setQLabWorkspaceID(const QString& id)
{
    _qlabSettings[QStringLiteral("workspaceID")] = id;
    emit qlabSettingsChanged();
}

void VantorelHomeState::setOperatorPages(bool qlabPage, bool soundPage, bool announcementsPage)
{
    _showQLabPage = qlabPage;
    _showSoundPage = soundPage;
    _showAnnouncementsPage = announcementsPage;
    emit operatorPagesChanged();
}

void VantorelHomeState::selectCategory(const QString& category)
{
    // Stored without checking that the category exists; saveMainCueButtons() moves to the first
    // category when this one is not in the list.
    _selectedCategory = category;
    emit categorySelected(category);
}

void VantorelHomeState::selectAnnouncementCategory(const QString& category)
{
    _selectedAnnouncementCategory = category;
    emit announcementCategorySelected(category);
}

void VantorelHomeState::selectPage(int index)
{
    // Stored and emitted unclamped; pageOnScreen() brings it into range when it is read.
    _selectedPage = index;
    emit pageSelected(index);
}

void VantorelHomeState::selectCueMonitorView(int view)
{
    _cueMonitorView = view;
    emit cueMonitorViewSelected(view);
}

void VantorelHomeState::rememberActiveCueScroll(int value)
{
    // dispose() frees the position, so a list that still reports scrolling during teardown is
    // ignored.
    if (_activeCueScrollPosition)
        _activeCueScrollPosition->value = value;
}

void VantorelHomeState::initState()
{
    // Gives the known keys an empty entry even if loadCueMappings() returns early.
    for (const auto& key : _cueMappingKeys)
        _cueMappings.insertOrAssign(key, QString());

    // The cast gives null for an application without a GUI, which has no state changes to follow;
    // the quit connection below works with either kind.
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

    emit channelsOpened();

    // Not awaited: the task runs until it first suspends, then control returns here to create the
    // timers. loadCueMappings() checks mounted() before that point, so setMounted(true) has to
    // come before initState(), or the stored mappings are not applied.
    _initialiseLayoutsAndSettings();

    // Parented to the controller, so Qt deletes the timer with it; dispose() just stops it.
    _activeCuePoll = new QTimer(this);
    _activeCuePoll->setInterval(timing.activeCuePollMs);
    connect(_activeCuePoll, &QTimer::timeout, this, [this] {
        if (activeCuePollDue())
            emit activeCuesDue();
    });
    _activeCuePoll->start();

    // The first read does not wait for the timer, whose first tick comes a full interval later
    // (1000 ms by default), and it skips the activeCuePollDue() check.
    emit activeCuesDue();

    _macOutputPoll = new QTimer(this);
    _macOutputPoll->setInterval(timing.macOutputPollMs);
    connect(_macOutputPoll, &QTimer::timeout, this, [this] {
        if (macOutputPollDue())
            emit systemAudioDue();
    });
    _macOutputPoll->start();

    _mixerStatusPublish = new QTimer(this);
    _mixerStatusPublish->setInterval(timing.mixerStatusPublishMs);
    emit timersStarted();
}

QCoro::Task<> VantorelHomeState::_initialiseLayoutsAndSettings()
{
    const ControllerGuard guard(this);
    try {
        // The steps run strictly in turn, and settingsLoaded comes last because its listeners
        // build on the three loads. If one step throws, the later ones are skipped, but start-up
        // still finishes with whatever has been applied by then.
        co_await guard(loadCueMappings());
        co_await guard(loadQLabSettings());
        co_await guard(loadCustomisationSettings());
        co_await guard(settingsLoaded.emitAndWait());
    } catch (const ControllerGone&) {
        co_return;
    } catch (const std::exception& e) {
        log::debug(QStringLiteral("Layout initialisation failed: ") + QString::fromUtf8(e.what()));
    } catch (...) {
        log::debug(QStringLiteral("Layout initialisation failed: unknown error"));
    }
    // The guard is tested first: after the awaits the controller may be gone, and mounted() would
    // read a deleted object.
    if (!guard || !mounted())
        co_return;
    _initialised = true;
    emit launchScreenChanged();
    emit startUpFinished();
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
        // Both tasks are started and dropped, so they may overlap and finish after this returns.
        // Going inactive and then suspended requests them twice. Quitting uses saveSnapshots()
        // instead, which runs them one after the other.
        layoutSnapshotDue.emitAndWait();
        recoverySnapshotDue.emitAndWait();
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
    const ControllerGuard guard(this);
    // Each snapshot reports its own failures; one failing must not keep the other from running.
    try {
        co_await layoutSnapshotDue.emitAndWait();
    } catch (const std::exception& e) {
        log::debug(QStringLiteral("Could not save the active layout snapshot: ") + QString::fromUtf8(e.what()));
    }
    // recoverySnapshotDue is a member, so it must not be touched if the controller went away
    // during the first await.
    if (!guard)
        co_return;
    try {
        co_await recoverySnapshotDue.emitAndWait();
    } catch (const std::exception& e) {
        log::debug(QStringLiteral("Could not save the recovery snapshot: ") + QString::fromUtf8(e.what()));
    }
}

void VantorelHomeState::showActionMessage(const QString& text)
{
    // Without a mounted view the message is dropped, so callers need no check of their own while
    // the controller exists.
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
    // Set before anything is torn down, so a listener of disposing() that calls dispose() again
    // returns at once.
    _disposed = true;
    _mounted = false;
    disconnect(_lifecycleConnection);
    disconnect(_quitConnection);
    // Handlers capture `this`; a call arriving after shutdown must find nobody rather than us.
    documentsChannel.setMethodCallHandler(nullptr);
    systemAudioChannel.setMethodCallHandler(nullptr);
    remoteDiscoveryChannel.setMethodCallHandler(nullptr);

    // The timers are null when initState() never ran, for example when a controller is built and
    // destroyed straight away.
    for (QTimer* t : {_macOutputPoll, _activeCuePoll})
        if (t)
            t->stop();
    if (_mixerStatusPublish)
        _mixerStatusPublish->stop();
    // Emitted after the timers have stopped, so no tick reaches a part that has let go of its
    // device. The scroll position goes last and can still be read by the listeners.
    emit disposing();
    _activeCueScrollPosition.reset();
}

}  // namespace vantorel::console
