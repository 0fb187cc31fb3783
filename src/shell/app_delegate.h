#pragma once

#include "channels/method_channel.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <optional>

class QMenuBar;
class QMenu;

namespace vantorel::shell {

class MainKestrowWindow;
class QLabDirectBridge;
class SystemAudioService;
class RemoteDiscoveryService;

// Owns every native service and the document channel. Lives on the main thread; the channel
// handlers hold it weakly and answer "APP_UNAVAILABLE" once it is gone.
class AppDelegate : public QObject {
    Q_OBJECT
public:
    explicit AppDelegate(QObject* parent = nullptr);
    ~AppDelegate() override;

    static channels::MethodResult appUnavailable();

    // --- fields --------------------------------------------------------------------------
    const std::string systemAudioChannelName = "vantorel/system_audio";
    const std::string qlabDirectChannelName = "vantorel/qlab_direct";
    const std::string remoteDiscoveryChannelName = "vantorel/remote_discovery";
    const std::string documentChannelName = "vantorel/documents";
    // These three flags are set once the matching channel is constructed and are not reset
    // afterwards; the retry series ends when all three are true.
    bool systemAudioChannelRegistered = false;
    bool qlabDirectChannelRegistered = false;
    bool remoteDiscoveryChannelRegistered = false;
    // Set by registerQLabDirectChannel and read by registerRemoteDiscoveryChannel; turns null by
    // itself if the messenger is destroyed.
    QPointer<channels::Messenger> nativeBinaryMessenger;
    // Counts retries after the first attempt, so a series makes at most one attempt more than
    // this.
    int maximumChannelRegistrationRetries = 30;
    // Tests shrink the pause between two registration attempts.
    int channelRegistrationRetryIntervalMs = 250;
    // Empty until registerDocumentChannel runs; until then messages to the console are dropped.
    std::optional<channels::MethodChannel> documentChannel;
    std::optional<channels::MethodChannel> systemAudioChannel;
    std::optional<channels::MethodChannel> qlabDirectChannel;
    std::optional<channels::MethodChannel> remoteDiscoveryChannel;
    // First in, first out: filled by queueVtlDocuments, emptied one path per "getPendingDocument"
    // call.
    QStringList pendingDocumentPaths;

    // The services are built in the constructor with a reference to this delegate, so they must
    // not outlive it.
    QLabDirectBridge* qlabBridge = nullptr;
    SystemAudioService* systemAudio = nullptr;
    RemoteDiscoveryService* remoteDiscovery = nullptr;

    // The window is held weakly and is not owned here.
    void setMainWindow(MainKestrowWindow* window);
    MainKestrowWindow* mainWindow() const;

    // --- application events ----------------------------------------------------------------
    void applicationDidFinishLaunching();
    void applicationDidBecomeActive();
    void applicationWillTerminate();
    bool applicationShouldTerminateAfterLastWindowClosed() const { return true; }
    bool applicationSupportsSecureRestorableState() const { return true; }
    // Files handed over by the desktop (command line, a second launch).
    void openFiles(const QStringList& paths);

    // --- registration --------------------------------------------------------------------------
    void scheduleChannelRegistration(int attempt);
    // Attempts made by the current and earlier series; for tests.
    int channelRegistrationAttempts() const { return _registrationAttempts; }
    // For the three service channels a null messenger means "find one": the first two ask the main
    // window, discovery uses `nativeBinaryMessenger`.
    void registerSystemAudioChannel(channels::Messenger* messenger = nullptr);
    void registerQLabDirectChannel(channels::Messenger* messenger = nullptr);
    void registerRemoteDiscoveryChannel(channels::Messenger* messenger = nullptr);
    void registerDocumentChannel(channels::Messenger& messenger);

    // --- menu -------------------------------------------------------------------------------
    void configureWorkspaceMenuTargets();
    void newWorkspaceMenu();
    void openWorkspaceMenu();
    void saveWorkspaceMenu();
    void saveWorkspaceAsMenu();

    void queueVtlDocuments(const QStringList& paths);

private:
    static QCoro::Task<channels::MethodResult> handleDocumentCall(QPointer<AppDelegate> delegate,
                                                                  channels::MethodCall call);
    channels::Messenger* consoleMessenger() const;
    void sendToConsole(const char* method);
    void connectMenu(QMenu* menu);

    QPointer<MainKestrowWindow> _mainWindow;
    // Counts up across all series and is not reset when a new one starts.
    int _registrationAttempts = 0;
};

}  // namespace vantorel::shell
