#include "shell/main_kestrow_window.h"

#include "channels/method_channel.h"
#include "console/app.h"
#include "shell/app_delegate.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QTimer>
#include <qcoro/qcorotask.h>

namespace vantorel::shell {

namespace {
// The console view's channel for the window: its title and whether it may close.
constexpr const char* kWindowChannel = "vantorel/window";
}  // namespace

MainKestrowWindow::MainKestrowWindow(AppDelegate* delegate, QWidget* parent)
    : QMainWindow(parent)
    , _delegate(delegate)
{
    setWindowTitle(QStringLiteral("Vantorel"));
    resize(1280, 800);
    buildMenu();
}

MainKestrowWindow::~MainKestrowWindow()
{
    // The console's view goes before the messenger its controller talks through.
    delete takeCentralWidget();
    delete _messenger;
}

void MainKestrowWindow::buildMenu()
{
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    auto add = [&](const QString& title, const QKeySequence& shortcut) {
        QAction* a = file->addAction(title);
        a->setShortcut(shortcut);
        // Shortcuts keep working while the menu bar is out of sight in full screen.
        a->setShortcutContext(Qt::ApplicationShortcut);
        addAction(a);
    };
    add(QStringLiteral("New Show Control"), QKeySequence::New);
    add(QStringLiteral("Open Show Control..."), QKeySequence::Open);
    add(QStringLiteral("Save"), QKeySequence::Save);
    add(QStringLiteral("Save As..."), QKeySequence(QStringLiteral("Ctrl+Shift+S")));
    file->addSeparator();
    QAction* quit = file->addAction(QStringLiteral("Quit"));
    quit->setShortcut(QKeySequence::Quit);
    quit->setShortcutContext(Qt::ApplicationShortcut);
    addAction(quit);
    connect(quit, &QAction::triggered, this, &QWidget::close);
}

void MainKestrowWindow::closeEvent(QCloseEvent* event)
{
    // Quit, the window's close button and a desktop's SIGTERM all come here: each asks about
    // unsaved changes first, as New and Open do.
    if (_closeConfirmed || !_messenger || !_consoleView) {
        QMainWindow::closeEvent(event);
        return;
    }
    event->ignore();
    askConsoleToClose();
}

void MainKestrowWindow::askConsoleToClose()
{
    if (_askingToClose)
        return;
    _askingToClose = true;
    const channels::MethodChannel channel(*_messenger, channels::End::Shell, kWindowChannel);
    QPointer<MainKestrowWindow> weak(this);
    QCoro::connect(channel.invokeMethod("confirmClose"), this, [weak](const channels::MethodResult& result) {
        if (!weak)
            return;
        weak->_askingToClose = false;
        // A console that cannot answer (not started, gone) keeps nobody from quitting.
        const bool close = !result.isSuccess() || !result.value().is_object() || result.value().value("close", true);
        if (close)
            weak->closeNow();
    });
}

void MainKestrowWindow::closeNow()
{
    if (_closeConfirmed)
        return;
    _closeConfirmed = true;
    close();
    // A question still open is a window of its own: the program ends all the same.
    QCoreApplication::quit();
}

void MainKestrowWindow::terminationRequested(bool someoneCanAnswer)
{
    if (!someoneCanAnswer || _askingToClose) {
        closeNow();
        return;
    }
    close();
    // Nobody answered in time: the show is kept in its recovery snapshot on the way out.
    QPointer<MainKestrowWindow> weak(this);
    QTimer::singleShot(terminationAnswerLimitMs, this, [weak] {
        if (weak && weak->_askingToClose)
            weak->closeNow();
    });
}

QMenuBar* MainKestrowWindow::mainMenu() const { return menuBar(); }

bool MainKestrowWindow::finishCallsInFlight(std::chrono::milliseconds limit)
{
    // A call still on its way when the main loop ends is never answered: the coroutines waiting
    // for it, on both ends, would stay suspended for good. Quitting in the middle of a volume
    // poll or a QLab request is ordinary, so those answers are let in first, within a bound.
    if (!_messenger || _messenger->callsInFlight() == 0)
        return true;
    QElapsedTimer clock;
    clock.start();
    QEventLoop loop;
    QTimer check;
    check.setInterval(5);
    connect(&check, &QTimer::timeout, &loop, [&] {
        if (_messenger->callsInFlight() == 0 || clock.elapsed() >= limit.count())
            loop.quit();
    });
    check.start();
    loop.exec();
    return _messenger->callsInFlight() == 0;
}

void MainKestrowWindow::awakeFromNib()
{
    if (_consoleView)
        return;
    _messenger = new channels::Messenger();
    const QRect frame = geometry();
    _consoleView = console::createConsoleView(*_messenger, this);
    setCentralWidget(_consoleView);
    setGeometry(frame);
    // The console names the open show and marks it while unsaved; the window wears that name.
    connect(_consoleView, &QWidget::windowTitleChanged, this, [this](const QString& title) { setWindowTitle(title); });
    if (!_consoleView->windowTitle().isEmpty())
        setWindowTitle(_consoleView->windowTitle());

    console::registerPlatformPlugins(_consoleView);

    if (_delegate)
        _delegate->registerSystemAudioChannel(_messenger);

    QPointer<MainKestrowWindow> weak(this);
    QTimer::singleShot(fullScreenDelayMs, this, [weak] {
        if (!weak || weak->isFullScreen())
            return;
        // Without a window manager (a kiosk X server) the full-screen request is not honoured;
        // covering the screen first gives the same result there.
        if (QScreen* screen = weak->screen())
            weak->setGeometry(screen->geometry());
        weak->showFullScreen();
    });

    if (_delegate) {
        _delegate->registerQLabDirectChannel(_messenger);
        _delegate->registerRemoteDiscoveryChannel(_messenger);
        _delegate->registerDocumentChannel(*_messenger);
    }
}

}  // namespace vantorel::shell
