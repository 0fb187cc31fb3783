#pragma once

#include "channels/value.h"
#include "shell/remote/remote_log.h"
#include "shell/remote/remote_passcode_guard.h"
#include "shell/remote/remote_tcp_test_listener.h"
#include "shell/remote/remote_udp_flow.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>

namespace vantorel::shell {

class BonjourAdvertiser;
class RemoteUdpListener;
class RemoteDiscoveryEngine;

// Limits and periods of the remote service; tests shrink the periods.
struct RemoteDiscoveryLimits {
    int maximumFlows = 1024;
    // Flows from one address: a few devices behind one router, not a thousand from one sender.
    int maximumFlowsPerAddress = 8;
    // Status messages sent to one address; a device needs about 60 KB/s for a 91-fader mixer.
    // A message that does not fit waits and goes out, as the latest of its kind, once it does.
    std::int64_t statusBytesPerSecondPerAddress = 256 * 1024;
    int owedStatusRetryMs = 100;
    // Commands one device may have carried out: so many a second, so many unanswered at once;
    // beyond, "busy" at once.
    int commandsPerSecondPerDevice = 20;
    int openCommandsPerDevice = 4;
    RemoteTcpTestListener::Limits tcp;
    int handshakeTimeoutMs = 30'000;
    int sweepIntervalMs = 1'000;
    int layoutPacingMs = 5;
    // The largest status message sent; a larger one is logged and not sent.
    int largestDatagram = 65'507;
    bool bonjourEnabled = true;
    std::uint32_t bonjourInterfaceIndex = 0;  // 0: every interface
};

// Where answers made on other threads (the QLab queue, the main thread) are handed back to the
// discovery queue; once the engine is gone they are dropped. Safe on any thread.
class RemoteReplyPort {
public:
    void send(quint64 flowId, channels::Value object);

private:
    friend class RemoteDiscoveryEngine;
    QMutex _mutex;
    RemoteDiscoveryEngine* _engine = nullptr;
};

enum class RemoteStatusKind { activeCues, mixerStatus, audioStatus };

// Everything of the remote service that belongs to the discovery queue: the listeners and the
// Bonjour registration, every device flow, the registry of devices that completed the handshake,
// the stored layout and the stored status messages. Lives on the discovery queue's thread and
// is only called there.
class RemoteDiscoveryEngine : public QObject {
    Q_OBJECT
public:
    using StatusKind = RemoteStatusKind;

    explicit RemoteDiscoveryEngine(RemoteDiscoveryLimits limits, QObject* parent = nullptr);
    ~RemoteDiscoveryEngine() override;

    // Replaces the UDP listener (and the TCP one when the port changed), binding the new ones
    // before the old ones go; none on success, else the failure's description, with the old
    // listeners still running.
    std::optional<QString> startRemoteDiscovery(QString showName, quint16 port, QString passcode, QString macName,
                                                QString osVersion);
    void stopListeners();
    // The part of stopAdvertising that forgets devices, layout and two status messages.
    void forgetDevices();

    void storeLayout(QByteArray layout, QString name);
    // Keeps the message as the latest of its kind and sends it to every registered device.
    void storeStatus(StatusKind kind, channels::Value message);
    void sendRemoteResponse(quint64 flowId, const channels::Value& object);
    // The answer to a command carried out elsewhere: sent, and the device's open command count
    // goes down.
    void sendCommandAnswer(quint64 flowId, const channels::Value& object);

    // Carries out a command that passed the checks made here and was admitted for its device
    // (`flowId`): `mixerCommand` is the console's argument for a mixer command and null for one
    // that runs on the QLab or system-audio queue. `reply` may be called on any thread, once.
    std::function<void(quint64 flowId, channels::Value message, channels::Value mixerCommand,
                       std::function<void(channels::Value)> reply)>
        carryOutCommand;

    // Told, on the discovery queue, how many devices are registered whenever that changes.
    std::function<void(int count)> devicesChanged;
    // The name a device gave in its "hello" ("deviceName"), else its address.
    QString deviceName(quint64 flowId) const;

    std::shared_ptr<RemoteReplyPort> replyPort() const { return _replyPort; }
    RemotePasscodeGuard& passcodeGuard() { return _guard; }
    void setLimits(RemoteDiscoveryLimits limits);
    // The clock the back-off and the handshake deadline read; tests move it.
    std::function<std::int64_t()> nowMs;

    // For tests and benchmarks.
    int flowCount() const { return static_cast<int>(_flows.size()); }
    int registeredCount() const { return static_cast<int>(_remoteClients.size()); }
    bool listening() const { return _udpListener != nullptr; }
    int tcpConnectionCount() const { return _tcpListener ? _tcpListener->connectionCount() : 0; }
    RemoteLogLimiter& logLimiter() { return _log; }
    bool sweeping() const { return _sweep.isActive(); }

private:
    void receiveDatagram(const remoteudp::Endpoint& from, const QByteArray& datagram);
    RemoteUdpFlow* newFlow(const remoteudp::Endpoint& from);
    void receiveRemoteHandshake(RemoteUdpFlow& flow, const QByteArray& datagram);
    void acceptHello(RemoteUdpFlow& flow);
    void dispatchRemoteCommand(RemoteUdpFlow& flow, const channels::Value& message);
    void sendRemoteLayout(quint64 flowId, std::function<void()> completion);
    // False when the send failed and the flow was cancelled.
    bool send(RemoteUdpFlow& flow, const channels::Value& object);
    void cancelFlow(quint64 flowId);
    void broadcast(StatusKind kind);
    void sweepFlows();
    // Whether the device may have one more command carried out now; books it when it may.
    bool admitCommand(RemoteUdpFlow& flow);
    // Takes `bytes` from the address's status budget; false when they do not fit now.
    bool takeStatusBudget(const QByteArray& hostKey, qsizetype bytes);
    // Sends the status messages that waited for budget, where they fit now.
    void sendOwedStatus();
    bool sendStatusTo(RemoteUdpFlow& flow, StatusKind kind, const QByteArray& datagram);
    void logFrom(const remoteudp::Endpoint& peer, const QString& line);

    RemoteDiscoveryLimits _limits;
    RemotePasscodeGuard _guard;
    QElapsedTimer _clock;
    QString _passcode;
    RemoteUdpFlow::Terms _terms;

    std::unique_ptr<RemoteUdpListener> _udpListener;
    std::unique_ptr<BonjourAdvertiser> _bonjour;
    std::unique_ptr<RemoteTcpTestListener> _tcpListener;

    quint64 _nextFlowId = 1;
    std::map<quint64, RemoteUdpFlow*> _flows;  // in the order they arrived
    QHash<QByteArray, quint64> _flowByEndpoint;
    QHash<QByteArray, int> _flowsPerAddress;
    std::set<quint64> _remoteClients;
    std::map<quint64, QString> _deviceNames;
    void registeredChanged();
    bool _flowLimitLogged = false;
    QTimer _sweep;

    QByteArray _remoteLayoutData;
    bool _hasLayout = false;
    QString _remoteLayoutName = QStringLiteral("Show Control");
    std::array<std::optional<channels::Value>, 3> _statusMessages;
    std::set<StatusKind> _oversizeLogged;
    struct StatusBudget {
        double bytes = 0;
        std::int64_t updatedMs = 0;
    };
    QHash<QByteArray, StatusBudget> _statusBudgets;
    QTimer _owedStatus;
    RemoteLogLimiter _log;

    std::shared_ptr<RemoteReplyPort> _replyPort = std::make_shared<RemoteReplyPort>();
};

}  // namespace vantorel::shell
