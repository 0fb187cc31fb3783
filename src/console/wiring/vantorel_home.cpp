/*
 * Shows one page of a stack (start-up, launch or console) with pushed pages and a message bar laid
 * over it. The constructor builds only widgets and queues start(), which creates the controller,
 * gives it its parts, connects its signals and then runs its start-up. Later controller changes
 * lead to build(), which picks the page from the controller's state, and to a delayed title
 * refresh that first syncs the document with the settings. Calls on the window channel ask the
 * controller's documents whether the window may close. On destruction the screens go before the
 * controller they refer to.
 */
#include "console/wiring/vantorel_home.h"

#include "console/audio/system_audio_state.h"
#include "console/mixer/mixer_connection.h"
#include "console/remote/remote_publisher.h"
#include "console/screens/action_message_bar.h"
#include "console/screens/home_screen.h"
#include "console/widgets/busy_page.h"
#include "console/widgets/modal_backdrop.h"
#include "console/wiring/console_parts.h"
#include "console/workspace/document_lifecycle.h"
#include "console/workspace/workspace_dialogs.h"

#include <QLabel>
#include <QStackedLayout>
#include <QTimer>

namespace vantorel::console {

namespace {
constexpr auto kBackground = "#929292";
}

VantorelHome::VantorelHome(channels::Messenger& messenger, QWidget* parent)
    : QWidget(parent)
    , _messenger(messenger)
{
    setObjectName(QStringLiteral("VantorelHome"));
    setWindowTitle(QStringLiteral("Vantorel"));
    QFont f = font();
    f.setFamily(QStringLiteral("Arial"));
    setFont(f);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(kBackground));
    setPalette(p);

    _stack = new QStackedLayout(this);
    _stack->setContentsMargins(0, 0, 0, 0);

    _startingPage = busyPage(this, QStringLiteral("startupProgress"));
    _stack->addWidget(_startingPage);

    // The bar is a plain child and not part of the stack, so its place and its stacking order are
    // kept by hand in build(), pushPage() and resizeEvent().
    _messageBar = new ActionMessageBar(this);
    ModalBackdrop::coverBehindModalDialogs();

    // Changes come in bursts (typing a title, dragging a fader): the document is compared with
    // the settings once they settle, not at every step.
    _titleRefresh = new QTimer(this);
    // Each start() restarts the wait: changes at 0, 100 and 200 ms give one refresh, at 450 ms.
    _titleRefresh->setSingleShot(true);
    _titleRefresh->setInterval(250);
    connect(_titleRefresh, &QTimer::timeout, this, [this] { QCoro::connect(refreshUnsavedMark(), this, [] {}); });

    QTimer::singleShot(0, this, [this] { start(); });
}

VantorelHome::~VantorelHome()
{
    // The handler captures this, so it is taken back before anything it uses is torn down.
    if (_windowChannel)
        _windowChannel->setMethodCallHandler(nullptr);
    // Screens hold references into the controller: they go first.
    for (const auto& page : _pushedPages)
        delete page.data();
    // Deleted by hand because QWidget would delete its children only after this body, when the
    // controller is already gone. A page that went earlier reads as null here, and deleting null
    // does nothing.
    delete _consolePage.data();
    delete _launchPage.data();
    if (_controller) {
        _controller->setMounted(false);
        _controller->dispose();
        delete _controller;
        _controller = nullptr;
    }
}

void VantorelHome::start()
{
    // Makes the queued call from the constructor harmless when start() has already been called
    // directly.
    if (_controller)
        return;
    // Services and timing are read here once; setting them afterwards does not reach this
    // controller.
    _controller = new VantorelHomeState(_messenger, _services ? *_services : PlatformServices::standard(), _timing);
    // Must come before the connections below, which use the systemAudio, remote and mixer pointers
    // it fills in.
    createParts(*_controller);
    connect(_controller, &VantorelHomeState::actionMessageRequested, this, &VantorelHome::showMessage);
    connect(_controller, &VantorelHomeState::pagePushed, this, &VantorelHome::pushPage);
    // The screen follows the launch state; the title follows the show, and any change of it may
    // be one the document does not hold yet.
    const auto follow = [this] {
        build();
        _titleRefresh->start();
    };
    // A braced list has a single element type, so only signals with the same signature fit here;
    // one with other parameters needs its own connect.
    for (auto signal : {&VantorelHomeState::activeLayoutChanged, &VantorelHomeState::launchScreenChanged,
                        &VantorelHomeState::appearanceChanged, &VantorelHomeState::mainCueButtonsChanged,
                        &VantorelHomeState::announcementButtonsChanged, &VantorelHomeState::cueMappingsChanged,
                        &VantorelHomeState::qlabSettingsChanged, &VantorelHomeState::operatorPagesChanged})
        connect(_controller, signal, this, follow);
    connect(_controller, &VantorelHomeState::categorySelected, this, follow);
    connect(_controller, &VantorelHomeState::announcementCategorySelected, this, follow);
    connect(_controller, &VantorelHomeState::pageSelected, this, follow);
    connect(_controller, &VantorelHomeState::cueMonitorViewSelected, this, follow);
    connect(_controller->systemAudio, &SystemAudioState::systemAudioChanged, this, follow);
    connect(_controller->remote, &RemotePublisher::connectedDevicesChanged, this, follow);
    connect(_controller->mixer, &MixerConnection::mixerLevelsChanged, this, follow);
    _windowChannel.emplace(_messenger, channels::End::Console, kWindowChannel);
    _windowChannel->setMethodCallHandler([this](channels::MethodCall c) { return handleWindowCall(std::move(c)); });
    // Mounted and fully connected before initState(), so that a message or page requested during
    // start-up already finds its receiver.
    _controller->setMounted(true);
    _controller->initState();
    build();
}

// Runs on every followed change, so it must be cheap to repeat: a page is created when first
// wanted and reused after that. The launch page is removed with deleteLater(), which keeps it
// alive until control is back in the event loop, in case one of its own handlers led here.
void VantorelHome::build()
{
    if (!_controller)
        return;
    // The start-up page stays until the controller reports itself initialised.
    QWidget* wanted = _startingPage;
    if (_controller->initialised() && _controller->showLaunchScreen()) {
        if (!_launchPage) {
            _launchPage = _controller->documents->_buildShowControlLaunchScreen(this);
            _stack->addWidget(_launchPage);
        }
        wanted = _launchPage;
    } else if (_controller->initialised()) {
        if (!_consolePage) {
            _consolePage = new HomeScreen(*_controller, this);
            _stack->addWidget(_consolePage);
        }
        wanted = _consolePage;
        // The launch screen never comes back once a show is open.
        if (_launchPage)
            _launchPage->deleteLater();
    }
    if (_stack->currentWidget() != wanted)
        _stack->setCurrentWidget(wanted);
    // A page created just now is stacked above its older siblings and would cover the bar.
    _messageBar->raise();
    updateWindowTitle();
}

// "Hamlet" with unsaved changes gives "• Hamlet — Vantorel"; an empty name gives the bare
// "Vantorel", whatever the flag says.
QString VantorelHome::windowTitleFor(const QString& showName, bool unsaved)
{
    if (showName.isEmpty())
        return QStringLiteral("Vantorel");
    // The mark leads: a task switcher that shortens a long title keeps its start.
    return (unsaved ? QStringLiteral("• ") : QString()) + showName + QStringLiteral(" — Vantorel");
}

void VantorelHome::updateWindowTitle()
{
    QString title = windowTitleFor(QString(), false);
    if (_controller && _controller->documents->hasOpenDocument()) {
        const WorkspaceManager& manager = _controller->documents->workspaceManager;
        title = windowTitleFor(showName(manager), manager.isDirty);
    }
    if (windowTitle() != title)
        setWindowTitle(title);
}

QCoro::Task<> VantorelHome::refreshUnsavedMark()
{
    // The widget can be deleted while the coroutine is suspended, so no member may be touched
    // after the co_await until this has been checked.
    QPointer<VantorelHome> guard(this);
    // With no document to sync, or with an earlier sync still awaiting, the title is only redrawn
    // from what is known now.
    if (!_controller || _titleRefreshRunning || !_controller->documents->hasOpenDocument()) {
        updateWindowTitle();
        co_return;
    }
    // The timer can fire again during the await; the flag keeps a second sync from starting beside
    // the first.
    _titleRefreshRunning = true;
    try {
        co_await _controller->documents->_synchroniseNativeWorkspaceConfiguration();
    } catch (const std::exception&) {
        // The document went meanwhile; the title below says what is open now.
    }
    if (!guard)
        co_return;
    _titleRefreshRunning = false;
    updateWindowTitle();
}

QCoro::Task<channels::MethodResult> VantorelHome::handleWindowCall(channels::MethodCall call)
{
    QPointer<VantorelHome> guard(this);
    if (call.method != "confirmClose")
        co_return channels::MethodResult::notImplemented();
    // Before the controller is initialised nobody is asked and the window may close.
    bool close = true;
    if (_controller && _controller->initialised()) {
        // The same question New and Open ask; CANCEL keeps the window and the show.
        close = co_await _controller->documents->_confirmWorkspaceReplacement();
        // The view went while the question was open: nothing is left to keep, and the controller
        // must not be reached through this.
        if (!guard)
            close = true;
        else if (close && _controller->documents->workspaceManager.isDirty) {
            // DISCARD: the changes are let go, as New and Open let them go; the snapshot taken on
            // the way out must not offer them back at the next start.
            _controller->documents->workspaceManager.currentWorkspace.reset();
        }
    }
    channels::Value answer = channels::Value::object();
    answer["close"] = close;
    co_return channels::MethodResult::success(std::move(answer));
}

void VantorelHome::pushPage(QWidget* page)
{
    // setParent() hides a widget, which is why show() has to follow it.
    page->setParent(this);
    page->setGeometry(rect());
    page->show();
    page->raise();
    page->setFocus();
    // Pages that were closed leave null pointers behind; they are cleared here so the list does
    // not grow with each page shown.
    _pushedPages.removeAll(nullptr);
    _pushedPages << page;
    _messageBar->raise();
}

void VantorelHome::showMessage(const QString& text, int durationMs) { _messageBar->showMessage(text, durationMs); }

QString VantorelHome::currentMessage() const { return _messageBar->currentMessage(); }

void VantorelHome::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Pushed pages lie outside the stack's layout and would keep their old size. Closed ones may
    // still be in the list as null until the next push.
    for (const auto& page : _pushedPages)
        if (page)
            page->setGeometry(rect());
    _messageBar->place();
}

}  // namespace vantorel::console
