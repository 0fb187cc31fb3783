#pragma once

#include "shell/remote/remote_udp_socket.h"

#include <QByteArray>
#include <QObject>
#include <QSocketNotifier>

#include <deque>
#include <functional>
#include <memory>
#include <optional>

namespace vantorel::shell {

// One remote device's UDP flow: a socket of its own, bound to the service port and connected to
// the device, so it receives that device's datagrams and the errors its sends cause (a device
// that has quit answers with ICMP port unreachable, which a receive then reports). Datagrams are
// handed over one at a time; while paused, they wait. Discovery queue only.
class RemoteUdpFlow : public QObject {
    Q_OBJECT
public:
    // What the flow was accepted under; the handshake answer names these.
    struct Terms {
        QString showName;
        QString macName;
        quint16 port = 0;
    };

    RemoteUdpFlow(quint64 id, remoteudp::Endpoint peer, Terms terms, qint64 createdMs, QObject* parent = nullptr);
    ~RemoteUdpFlow() override;

    // Binds to `port` and connects to the peer; false with `error` set on failure.
    bool open(quint16 port, QString* error);
    void cancel();
    bool cancelled() const { return _fd < 0; }

    quint64 id() const { return _id; }
    const remoteudp::Endpoint& peer() const { return _peer; }
    const Terms& terms() const { return _terms; }
    qint64 createdMs() const { return _createdMs; }
    bool handshakeAccepted = false;
    // Commands handed on and not yet answered, and when the last ones were admitted.
    int openCommands = 0;
    std::deque<qint64> recentCommandsMs;
    // Status kinds (bit per kind) whose latest message waits for the address's byte budget.
    unsigned owedStatus = 0;

    // One complete datagram; none on success, else the error's description.
    std::optional<QString> send(const QByteArray& datagram);

    // A datagram that reached the listener before this flow's socket was connected.
    void enqueue(QByteArray datagram);
    // Holds the next datagram back until resume(), as the handshake does while its layout goes out.
    void pause();
    void resume();

    std::function<void(RemoteUdpFlow&, const QByteArray&)> onDatagram;
    std::function<void(RemoteUdpFlow&, const QString& error)> onReceiveError;
    // A datagram from another endpoint, read from this socket in the moment between bind and
    // connect, when the kernel may still hand it anyone's.
    std::function<void(const remoteudp::Endpoint&, const QByteArray&)> onStrayDatagram;

private:
    void readPending();
    void deliverWaiting();

    quint64 _id;
    remoteudp::Endpoint _peer;
    Terms _terms;
    qint64 _createdMs;
    int _fd = -1;
    bool _paused = false;
    std::deque<QByteArray> _waiting;
    std::unique_ptr<QSocketNotifier> _notifier;
};

}  // namespace vantorel::shell
