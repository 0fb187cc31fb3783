#pragma once

#include "channels/method_result.h"
#include "channels/serial_queue.h"
#include "shell/remote/remote_command_gate.h"
#include "shell/remote/remote_discovery_engine.h"

#include <QObject>
#include <QPointer>
#include <qcoro/qcorotask.h>

#include <memory>

namespace vantorel::shell {

class AppDelegate;
class QLabDirectBridge;
class RemoteSystemAudio;

// The remote-device service behind vantorel/remote_discovery: the channel's argument rules and
// answers on the main thread, and the discovery queue that owns the listeners, the devices and
// the stored layout and status (RemoteDiscoveryEngine). Commands run on the QLab queue, on the
// system-audio queue or, for the mixer, go to the console on the main thread; each of the three
// through a gate that lets one device command at a time onto it, so the operator's own work on
// those queues never waits behind a flood of them.
class RemoteDiscoveryService : public QObject {
    Q_OBJECT
public:
    static constexpr quint16 kDefaultPort = 54013;

    explicit RemoteDiscoveryService(AppDelegate& delegate);
    ~RemoteDiscoveryService() override;  // ends every flow and listener, then the queue

    static QCoro::Task<channels::MethodResult> handle(QPointer<AppDelegate> delegate, channels::MethodCall call);

    // Main thread. Throws QLabError with the failure's description; the service running before
    // then runs on unchanged. With `passcodeUnreadable` the console could not read the passcode:
    // the one in force this run is kept, and without one no device is accepted.
    void startRemoteDiscovery(QString showName, quint16 port, QString passcode, bool passcodeUnreadable = false);
    void stopAdvertising();
    // The system-audio service's publication of the audio status map: stored and broadcast.
    void publishAudioStatus(channels::Value status);

    // The output-volume operations remote commands use (called on the audio queue); by default,
    // and after null, the shell's system-audio service.
    void setSystemAudio(std::shared_ptr<RemoteSystemAudio> audio);
    // Tests shrink the periods and keep Bonjour to the loopback interface, or off.
    void setLimits(RemoteDiscoveryLimits limits);

    channels::SerialQueue& remoteDiscoveryQueue() { return _queue; }
    // Device commands waiting for their turn on the QLab queue (tests, benchmarks).
    int qlabCommandsWaiting() const { return _qlabGate->waiting(); }
    // Runs `job` on the discovery queue with the engine and waits for it (tests, benchmarks).
    template <typename F> auto onQueue(F job)
    {
        using R = std::invoke_result_t<F, RemoteDiscoveryEngine&>;
        RemoteDiscoveryEngine* engine = _engine;
        if constexpr (std::is_void_v<R>) {
            QMetaObject::invokeMethod(
                engine, [engine, &job] { job(*engine); }, Qt::BlockingQueuedConnection);
        } else {
            R result{};
            QMetaObject::invokeMethod(
                engine, [engine, &job, &result] { result = job(*engine); }, Qt::BlockingQueuedConnection);
            return result;
        }
    }

    static QString macName();

    struct StartArguments {
        QString showName;
        quint16 port = kDefaultPort;
        QString passcode;
        bool passcodeUnreadable = false;
    };
    // The argument rules of startAdvertising; the refusal to answer, or none.
    static std::optional<channels::MethodResult> readStartArguments(const channels::Value& arguments,
                                                                    StartArguments& start);

private:
    QCoro::Task<channels::MethodResult> perform(channels::MethodCall call);
    // Discovery queue: sends a checked command on its way.
    void carryOut(quint64 flowId, channels::Value message, channels::Value mixerCommand,
                  std::function<void(channels::Value)> reply);
    // Carries out a QLab or system-audio action and builds its answer; on the QLab queue, or on
    // the audio queue for the two system-audio actions.
    static channels::Value performQLabCommand(const channels::Value& message, QLabDirectBridge& qlab,
                                              RemoteSystemAudio& audio);
    // What a device's command did, in the console's words ("QLab cue 2 started."); empty when
    // the command is not one the operator needs to hear about.
    static std::string commandSummary(const channels::Value& message);
    // Tells the console something a device did or how many devices there are; nothing when no
    // console listens.
    static QCoro::Task<> tellConsole(QPointer<AppDelegate> delegate, std::string method, channels::Value arguments);
    static QCoro::Task<> sendMixerCommand(QPointer<AppDelegate> delegate, channels::Value command,
                                          std::string commandID, std::function<void(channels::Value)> reply,
                                          std::function<void()> done);
    void post(std::function<void(RemoteDiscoveryEngine&)> job);
    // Main thread: hands the message to the discovery queue, which stores and broadcasts it.
    void publishStatus(RemoteStatusKind kind, channels::Value message);

    QPointer<AppDelegate> _delegate;
    QLabDirectBridge* _qlab;
    std::shared_ptr<RemoteSystemAudio> _audio;
    QMutex _audioMutex;
    std::shared_ptr<RemoteCommandGate> _qlabGate;
    std::shared_ptr<RemoteCommandGate> _audioGate;
    std::shared_ptr<RemoteCommandGate> _mixerGate;
    channels::SerialQueue _queue;
    RemoteDiscoveryEngine* _engine = nullptr;
    // The last passcode the console could read, kept for a start that could not read one.
    std::optional<QString> _readablePasscode;
};

}  // namespace vantorel::shell
