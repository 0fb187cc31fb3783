/*
 * Builds the main window and switches it between start-up, launch and console pages as the
 * controller's state changes. The constructor only lays out the start-up page and the message bar;
 * `start` then creates the controller, connects its signals and initialises it. From there each
 * `stateChanged` runs `build`, which creates a page when it is first wanted and makes it current.
 * Pushed pages lie outside the stacked layout, so they are sized and raised by hand.
 */
#include "console/main/vantorel_home.h"

#include "console/screens/action_message_bar.h"
#include "console/screens/home_screen.h"
#include "console/workspace/document_lifecycle.h"

#include <QLabel>
#include <QProgressBar>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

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

    _startingPage = new QWidget(this);
    auto* startingLayout = new QVBoxLayout(_startingPage);
    auto* spinner = new QProgressBar(_startingPage);
    spinner->setObjectName(QStringLiteral("startupProgress"));
    // An empty range makes the bar a busy indicator without a percentage.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedWidth(160);
    startingLayout->addStretch();
    startingLayout->addWidget(spinner, 0, Qt::AlignCenter);
    startingLayout->addStretch();
    _stack->addWidget(_startingPage);

    _messageBar = new ActionMessageBar(this);

    // With `this` as context, the queued call is dropped if the window is destroyed first.
    QTimer::singleShot(0, this, [this] { start(); });
}

VantorelHome::~VantorelHome()
{
    // Screens hold references into the controller: they go first.
    for (const auto& page : _pushedPages)
        delete page.data();
    // Deleted by hand because the QWidget destructor removes children only after this body, when
    // the controller is already gone. A page deleted earlier reads as null here, which `delete`
    // ignores.
    delete _consolePage.data();
    delete _launchPage.data();
    if (_state) {
        _state->setMounted(false);
        _state->dispose();
        delete _state;
        _state = nullptr;
    }
}

void VantorelHome::start()
{
    // An explicit call before the queued one leaves the latter with nothing to do.
    if (_state)
        return;
    _state = new VantorelHomeState(_messenger, _services ? *_services : PlatformServices::standard(), _timing);
    // Connected before `initState`, so whatever it signals is already heard; the `build`
    // afterwards covers a start-up that signals nothing.
    connect(_state, &VantorelHomeState::stateChanged, this, &VantorelHome::build);
    connect(_state, &VantorelHomeState::actionMessageRequested, this, &VantorelHome::showMessage);
    connect(_state, &VantorelHomeState::pagePushed, this, &VantorelHome::pushPage);
    _state->setMounted(true);
    _state->initState();
    build();
}

void VantorelHome::build()
{
    if (!_state)
        return;
    QWidget* wanted = _startingPage;
    if (_state->initialised && _state->showLaunchScreen) {
        if (!_launchPage) {
            _launchPage = _state->documents->_buildShowControlLaunchScreen(this);
            _stack->addWidget(_launchPage);
        }
        wanted = _launchPage;
    } else if (_state->initialised) {
        if (!_consolePage) {
            _consolePage = new HomeScreen(*_state, this);
            _stack->addWidget(_consolePage);
        }
        // The launch page's deletion waits for the event loop, so the stack has moved to the
        // console page by then.
        wanted = _consolePage;
        // The launch screen never comes back once a show is open.
        if (_launchPage)
            _launchPage->deleteLater();
    }
    if (_stack->currentWidget() != wanted)
        _stack->setCurrentWidget(wanted);
    // A page created after the bar is a newer sibling and would otherwise cover it.
    _messageBar->raise();
}

void VantorelHome::pushPage(QWidget* page)
{
    // Makes the window the page's owner. Reparenting also hides a widget, hence the `show` below.
    page->setParent(this);
    page->setGeometry(rect());
    page->show();
    page->raise();
    page->setFocus();
    // Entries of pages deleted since then have turned null; they are dropped here so the list does
    // not grow.
    _pushedPages.removeAll(nullptr);
    _pushedPages << page;
    _messageBar->raise();
}

void VantorelHome::showMessage(const QString& text, int durationMs) { _messageBar->showMessage(text, durationMs); }

QString VantorelHome::currentMessage() const { return _messageBar->currentMessage(); }

void VantorelHome::resizeEvent(QResizeEvent* event)
{
    // The layout resizes its own pages; pushed pages and the bar have to follow separately.
    QWidget::resizeEvent(event);
    for (const auto& page : _pushedPages)
        if (page)
            page->setGeometry(rect());
    _messageBar->place();
}

}  // namespace vantorel::console
