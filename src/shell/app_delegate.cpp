#include "shell/app_delegate.h"

#include "channels/check.h"
#include "channels/log.h"
#include "channels/platform_words.h"
#include "shell/audio/system_audio_service.h"
#include "shell/main_kestrow_window.h"
#include "shell/qlab/qlab_direct_bridge.h"
#include "shell/remote/remote_discovery_service.h"

#include <QAction>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QMetaObject>
#include <QThread>
#include <QTimer>

namespace vantorel::shell {

using channels::MethodCall;
using channels::MethodResult;

namespace {
// Keyed by the exact text of the menu action. An entry whose label changes without this table
// changing is simply left unconnected, with no error.
const std::map<QString, std::pair<void (AppDelegate::*)(), const char*>>& menuTargets()
{
    static const std::map<QString, std::pair<void (AppDelegate::*)(), const char*>> targets{
        {QStringLiteral("New Show Control"), {&AppDelegate::newWorkspaceMenu, "menuNewWorkspace"}},
        {QStringLiteral("Open Show Control..."), {&AppDelegate::openWorkspaceMenu, "menuOpenWorkspace"}},
        {QStringLiteral("Save"), {&AppDelegate::saveWorkspaceMenu, "menuSaveWorkspace"}},
        {QStringLiteral("Save As..."), {&AppDelegate::saveWorkspaceAsMenu, "menuSaveWorkspaceAs"}},
    };
    return targets;
}
}  // namespace

AppDelegate::AppDelegate(QObject* parent)
    : QObject(parent)
{
    // The services exist before the signals below are connected, because applicationWillTerminate
    // uses `systemAudio` without a null check.
    qlabBridge = new QLabDirectBridge(*this);
    systemAudio = new SystemAudioService(*this);
    remoteDiscovery = new RemoteDiscoveryService(*this);

    // The cast gives null without a GUI application, for instance under a plain QCoreApplication;
    // activation and quit are then not followed.
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive)
                applicationDidBecomeActive();
        });
        connect(app, &QCoreApplication::aboutToQuit, this, &AppDelegate::applicationWillTerminate);
    }
}

AppDelegate::~AppDelegate()
{
    // The remote service hands work to the QLab queue, so it ends before the QLab bridge does.
    delete remoteDiscovery;
    // Cleared so that code running during the rest of the teardown finds null and not a dangling
    // pointer.
    remoteDiscovery = nullptr;
}

// Static, so a channel handler can still answer when its weak pointer to the delegate has gone
// null.
MethodResult AppDelegate::appUnavailable()
{
    return MethodResult::error("APP_UNAVAILABLE", std::string("Application unavailable."));
}

MainKestrowWindow* AppDelegate::mainWindow() const { return _mainWindow.data(); }

void AppDelegate::setMainWindow(MainKestrowWindow* window) { _mainWindow = window; }

// Null before setMainWindow and again once the window is destroyed; the registration methods take
// that as "not ready yet".
channels::Messenger* AppDelegate::consoleMessenger() const
{
    return _mainWindow ? _mainWindow->engineMessenger() : nullptr;
}

void AppDelegate::applicationDidFinishLaunching()
{
    if (!VANTOREL_CHECK(QThread::currentThread() == thread()))
        return;
    configureWorkspaceMenuTargets();
    scheduleChannelRegistration(0);
}

// Gives registration a fresh series after an earlier one ran out of retries. Overlapping series do
// no harm, because each register method returns at once when its flag is set.
void AppDelegate::applicationDidBecomeActive()
{
    if (!systemAudioChannelRegistered || !qlabDirectChannelRegistered || !remoteDiscoveryChannelRegistered)
        scheduleChannelRegistration(0);
}

void AppDelegate::applicationWillTerminate()
{
    if (!VANTOREL_CHECK(QThread::currentThread() == thread()))
        return;
    systemAudio->removeSystemAudioListeners();
}

void AppDelegate::openFiles(const QStringList& paths) { queueVtlDocuments(paths); }

void AppDelegate::scheduleChannelRegistration(int attempt)
{
    QPointer<AppDelegate> weak(this);
    QTimer::singleShot(attempt == 0 ? 0 : channelRegistrationRetryIntervalMs, this, [weak, attempt] {
        if (!weak)
            return;
        ++weak->_registrationAttempts;
        weak->registerSystemAudioChannel();
        weak->registerQLabDirectChannel();
        weak->registerRemoteDiscoveryChannel();
        if (weak->systemAudioChannelRegistered && weak->qlabDirectChannelRegistered
            && weak->remoteDiscoveryChannelRegistered) {
            log::native(QStringLiteral("Vantorel: Native method channels registered."));
            return;
        }
        if (attempt < weak->maximumChannelRegistrationRetries) {
            weak->scheduleChannelRegistration(attempt + 1);
            return;
        }
        log::native(QStringLiteral("Vantorel: Native channel registration failed after retries."));
    });
}

void AppDelegate::registerSystemAudioChannel(channels::Messenger* messenger)
{
    if (!VANTOREL_CHECK(QThread::currentThread() == thread()))
        return;
    if (systemAudioChannelRegistered)
        return;
    if (!messenger)
        messenger = consoleMessenger();
    if (!messenger) {
        log::native(QString::fromUtf8(platform::kWords.audioChannelNotReadyLog));
        return;
    }
    systemAudioChannel.emplace(*messenger, channels::End::Shell, systemAudioChannelName);
    systemAudioChannelRegistered = true;
    systemAudio->installSystemAudioListeners();
    log::native(QStringLiteral("Vantorel: System audio method channel registered."));
    QPointer<AppDelegate> weak(this);
    systemAudioChannel->setMethodCallHandler(
        [weak](MethodCall c) { return SystemAudioService::handle(weak, std::move(c)); });
}

void AppDelegate::registerQLabDirectChannel(channels::Messenger* messenger)
{
    if (!VANTOREL_CHECK(QThread::currentThread() == thread()))
        return;
    if (qlabDirectChannelRegistered)
        return;
    if (!messenger)
        messenger = consoleMessenger();
    if (!messenger) {
        log::native(QString::fromUtf8(platform::kWords.qlabChannelNotReadyLog));
        return;
    }
    nativeBinaryMessenger = messenger;
    qlabDirectChannel.emplace(*messenger, channels::End::Shell, qlabDirectChannelName);
    qlabDirectChannelRegistered = true;
    QPointer<AppDelegate> weak(this);
    qlabDirectChannel->setMethodCallHandler(
        [weak](MethodCall c) { return QLabDirectBridge::handle(weak, std::move(c)); });
    log::native(QString::fromUtf8(platform::kWords.qlabChannelRegisteredLog));
}

void AppDelegate::registerRemoteDiscoveryChannel(channels::Messenger* messenger)
{
    if (!VANTOREL_CHECK(QThread::currentThread() == thread()))
        return;
    if (remoteDiscoveryChannelRegistered)
        return;
    if (!messenger)
        messenger = nativeBinaryMessenger;
    if (!messenger) {
        log::native(QString::fromUtf8(platform::kWords.discoveryChannelNotReadyLog));
        return;
    }
    remoteDiscoveryChannel.emplace(*messenger, channels::End::Shell, remoteDiscoveryChannelName);
    remoteDiscoveryChannelRegistered = true;
    QPointer<AppDelegate> weak(this);
    remoteDiscoveryChannel->setMethodCallHandler(
        [weak](MethodCall c) { return RemoteDiscoveryService::handle(weak, std::move(c)); });
    log::native(QStringLiteral("Vantorel: Remote discovery channel registered."));
}

void AppDelegate::registerDocumentChannel(channels::Messenger& messenger)
{
    if (!VANTOREL_CHECK(QThread::currentThread() == thread()))
        return;
    if (documentChannel)
        return;
    documentChannel.emplace(messenger, channels::End::Shell, documentChannelName);
    QPointer<AppDelegate> weak(this);
    documentChannel->setMethodCallHandler([weak](MethodCall c) { return handleDocumentCall(weak, std::move(c)); });
    log::native(QStringLiteral("Vantorel: Document-open channel registered."));
}

QCoro::Task<MethodResult> AppDelegate::handleDocumentCall(QPointer<AppDelegate> delegate, MethodCall call)
{
    if (!delegate)
        co_return appUnavailable();
    if (call.method == "getPendingDocument") {
        if (delegate->pendingDocumentPaths.isEmpty())
            co_return MethodResult::success(nullptr);
        const QString path = delegate->pendingDocumentPaths.takeFirst();
        log::native(QString::fromUtf8(platform::kWords.documentDeliveredLog).arg(path));
        co_return MethodResult::success(path.toStdString());
    }
    co_return MethodResult::notImplemented();
}

void AppDelegate::configureWorkspaceMenuTargets()
{
    QMenuBar* bar = _mainWindow ? _mainWindow->mainMenu() : nullptr;
    if (!bar)
        return;
    // Top-level entries without a menu of their own are skipped.
    for (QAction* action : bar->actions())
        if (QMenu* menu = action->menu())
            connectMenu(menu);
    log::native(QStringLiteral("Vantorel: Workspace File menu targets configured."));
}

// Goes down into submenus and connects the leaves whose text is in the table. The text includes
// any mnemonic ampersand, so "&Save" would not match "Save". Connections add up: going over the
// same menu twice would send each command twice.
void AppDelegate::connectMenu(QMenu* menu)
{
    for (QAction* action : menu->actions()) {
        if (QMenu* sub = action->menu()) {
            connectMenu(sub);
            continue;
        }
        const auto& targets = menuTargets();
        auto it = targets.find(action->text());
        if (it == targets.end())
            continue;
        const auto target = it->second.first;
        connect(action, &QAction::triggered, this, [this, target] { (this->*target)(); });
    }
}

// Without a document channel the message is dropped. Opened files survive that, as their paths
// stay queued until the console asks for them.
void AppDelegate::sendToConsole(const char* method)
{
    if (!documentChannel)
        return;
    // Nobody waits for the answer; the task finishes by itself.
    documentChannel->invokeMethod(method);
}

void AppDelegate::newWorkspaceMenu() { sendToConsole("menuNewWorkspace"); }
void AppDelegate::openWorkspaceMenu() { sendToConsole("menuOpenWorkspace"); }
void AppDelegate::saveWorkspaceMenu() { sendToConsole("menuSaveWorkspace"); }
void AppDelegate::saveWorkspaceAsMenu() { sendToConsole("menuSaveWorkspaceAs"); }

void AppDelegate::queueVtlDocuments(const QStringList& paths)
{
    QPointer<AppDelegate> weak(this);
    QMetaObject::invokeMethod(
        this,
        [weak, paths] {
            if (!weak)
                return;
            QStringList kept;
            for (const auto& p : paths)
                if (p.toLower().endsWith(QStringLiteral(".vtl")))
                    kept << p;
            if (kept.isEmpty())
                return;
            for (const auto& p : kept) {
                log::native(QString::fromUtf8(platform::kWords.documentOpenedLog).arg(p));
                weak->pendingDocumentPaths << p;
            }
            log::native(QStringLiteral("Vantorel: Queued %1 VTL file(s).").arg(kept.size()));
            weak->sendToConsole("documentAvailable");
        },
        Qt::QueuedConnection);
}

}  // namespace vantorel::shell
