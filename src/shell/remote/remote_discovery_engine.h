#pragma once

#include "channels/value.h"
#include "shell/remote/remote_passcode_guard.h"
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
class RemoteTcpTestListener;
class RemoteUdpListener;
class RemoteDiscoveryEngine;

// Limits and periods of the remote service; tests shrink the periods.
struct RemoteDiscoveryLimits {
    int maximumFlows = 1024;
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

// One status message as the remote service holds it: shared, so the latest one kept for a device
// that registers later and the one on its way to the devices already registered are the same
// object, never a copy of a cue list or of every fader.
struct RemoteStatusEntry {
    std::shared_ptr<const channels::Value> message;  // null: none of this kind is held
    std::uint64_t sequence = 0;                      // which publication this is; later is larger
};

// The latest status message of each kind, written on the main thread as the console publishes
// and taken by the discovery queue when a device registers. Waking the discovery queue for a
// publication only pays while some device could receive it; without one the publication just
// waits here. One mutex orders the two sides: a publication either lands before the first device
// registers (and is taken with the registration) or sees the device (and is sent on its way), or
// both when it falls between the two steps of a registration.
class RemoteStatusMailbox {
public:
    static constexpr std::size_t kKinds = 3;
    using Latest = std::array<RemoteStatusEntry, kKinds>;

    // Main thread. Keeps `message` as the latest of its kind; returns it when a device is
    // registered and the discovery queue is to broadcast it now, else nothing.
    std::optional<RemoteStatusEntry> put(RemoteStatusKind kind, channels::Value message);
    // Main thread: forgets the kind's latest message. The sequence stays, so that a publication
    // already on its way to the discovery queue still counts as older than the forgetting.
    void clear(RemoteStatusKind kind);
    // Discovery queue, whenever the set of registered devices changed; true when the first
    // device came. The latest messages are to be read only after that, with latest().
    bool setHasClients(bool hasClients);
    Latest latest() const;

private:
    mutable QMutex _mutex;
    Latest _latest;
    std::uint64_t _lastSequence = 0;
    bool _hasClients = false;
};

// Everything of the remote service that belongs to the discovery queue: the listeners and the
// Bonjour registration, every device flow, the registry of devices that completed the handshake,
// the stored layout and the stored status messages. Lives on the discovery queue's thread and
// is only called there.
class RemoteDiscoveryEngine : public QObject {
    Q_OBJECT
public:
    using StatusKind = RemoteStatusKind;

    // The mailbox is where the main thread leaves the status messages; the engine tells it
    // whether devices are registered and takes the latest messages from it when one registers.
    RemoteDiscoveryEngine(RemoteDiscoveryLimits limits, std::shared_ptr<RemoteStatusMailbox> mailbox,
                          QObject* parent = nullptr);
    ~RemoteDiscoveryEngine() override;

    // Replaces the UDP listener (and the TCP one when the port changed), binding the new ones
    // before the old ones go; none on success, else the failure's description, with the old
    // listeners still running.
    std::optional<QString> startRemoteDiscovery(QString showName, quint16 port, QString passcode, QString macName,
                                                QString osVersion);
    void stopListeners();
    // The part of stopAdvertising that forgets devices, layout and two status messages (the main
    // thread forgets the same two in the mailbox when it asks for this).
    void forgetDevices();

    void storeLayout(QByteArray layout, QString name);
    // A publication the main thread sent on because devices were registered: kept and broadcast,
    // unless a newer one of its kind was already taken from the mailbox.
    void receiveStatus(StatusKind kind, RemoteStatusEntry entry);
    void sendRemoteResponse(quint64 flowId, const channels::Value& object);

    // Carries out a command that passed the checks made here: `mixerCommand` is the console's
    // argument for a mixer command and null for one that runs on the QLab queue. `reply` may be
    // called on any thread, once.
    std::function<void(channels::Value message, channels::Value mixerCommand,
                       std::function<void(channels::Value)> reply)>
        carryOutCommand;

    std::shared_ptr<RemoteReplyPort> replyPort() const { return _replyPort; }
    RemotePasscodeGuard& passcodeGuard() { return _guard; }
    void setLimits(RemoteDiscoveryLimits limits);
    // The clock the back-off and the handshake deadline read; tests move it.
    std::function<std::int64_t()> nowMs;

    // For tests and benchmarks.
    int flowCount() const { return static_cast<int>(_flows.size()); }
    int registeredCount() const { return static_cast<int>(_remoteClients.size()); }
    bool listening() const { return _udpListener != nullptr; }
    bool sweeping() const { return _sweep.isActive(); }
    // Runs between the mailbox learning of the first registered device and the engine taking
    // the latest messages from it; tests hold the queue there.
    std::function<void()> afterFirstClientForTests;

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
    // After every change of _remoteClients.
    void clientsChanged();
    // Keeps `entry` unless the one held is as new or newer; true when it was kept.
    bool keepStatus(StatusKind kind, RemoteStatusEntry entry);
    void sweepFlows();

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
    QHash<quint64, quint64> _flowByEndpoint;
    std::set<quint64> _remoteClients;
    bool _flowLimitLogged = false;
    QTimer _sweep;

    QByteArray _remoteLayoutData;
    bool _hasLayout = false;
    QString _remoteLayoutName = QStringLiteral("Show Control");
    std::shared_ptr<RemoteStatusMailbox> _mailbox;
    RemoteStatusMailbox::Latest _statusMessages;
    std::set<StatusKind> _oversizeLogged;

    std::shared_ptr<RemoteReplyPort> _replyPort = std::make_shared<RemoteReplyPort>();
};

}  // namespace vantorel::shell
