/*
 * Moves datagrams between one connected UDP socket and the callbacks set on the object. open()
 * makes the descriptor and its read notifier; after that a datagram reaches onDatagram either from
 * the queue that enqueue() fills or from the socket that readPending() drains, and resume()
 * empties the queue before it reads the socket. A descriptor of -1 marks a flow not yet open or
 * cancelled. Callbacks may pause or cancel the flow, so both loops test its state again before
 * each round.
 */
#include "shell/remote/remote_udp_flow.h"

#include <QPointer>

#include <cerrno>
#include <sys/socket.h>
#include <unistd.h>

namespace vantorel::shell {

namespace {
constexpr int kLargestDatagram = 65536;
// A device that keeps sending while its handshake is in progress loses what is beyond this.
constexpr std::size_t kMaximumWaiting = 64;
// What is left after this many wakes the notifier again, as the socket is still readable.
constexpr int kReadsPerWakeUp = 16;
}  // namespace

RemoteUdpFlow::RemoteUdpFlow(quint64 id, remoteudp::Endpoint peer, Terms terms, qint64 createdMs, QObject* parent)
    : QObject(parent)
    , _id(id)
    , _peer(peer)
    , _terms(std::move(terms))
    , _createdMs(createdMs)
{
}

RemoteUdpFlow::~RemoteUdpFlow() { cancel(); }

bool RemoteUdpFlow::open(quint16 port, QString* error)
{
    _fd = remoteudp::openSharedPortSocket(port, error);
    if (_fd < 0)
        return false;
    sockaddr_storage peer{};
    const socklen_t length = _peer.toSockaddr(remoteudp::serviceFamily(), peer);
    if (::connect(_fd, reinterpret_cast<const sockaddr*>(&peer), length) != 0) {
        *error = remoteudp::errorText(errno);
        // Only after errno is read, since close() may change it.
        cancel();
        return false;
    }
    _notifier = std::make_unique<QSocketNotifier>(_fd, QSocketNotifier::Read);
    connect(_notifier.get(), &QSocketNotifier::activated, this, [this] { readPending(); });
    return true;
}

void RemoteUdpFlow::cancel()
{
    _notifier.reset();
    _waiting.clear();
    if (_fd >= 0) {
        ::close(_fd);
        _fd = -1;
    }
}

std::optional<QString> RemoteUdpFlow::send(const QByteArray& datagram)
{
    if (_fd < 0)
        return QStringLiteral("The connection was cancelled.");
    const ssize_t n = ::send(_fd, datagram.constData(), static_cast<size_t>(datagram.size()), MSG_NOSIGNAL);
    // On a connected UDP socket this can also be the pending ICMP error of an earlier datagram.
    if (n < 0)
        return remoteudp::errorText(errno);
    return std::nullopt;
}

void RemoteUdpFlow::enqueue(QByteArray datagram)
{
    if (_fd < 0)
        return;
    // A full queue keeps the older datagrams: with 64 waiting, the 65th is dropped.
    if (_waiting.size() < kMaximumWaiting)
        _waiting.push_back(std::move(datagram));
    if (!_paused)
        deliverWaiting();
}

void RemoteUdpFlow::pause()
{
    _paused = true;
    if (_notifier)
        _notifier->setEnabled(false);
}

void RemoteUdpFlow::resume()
{
    if (_fd < 0)
        return;
    _paused = false;
    deliverWaiting();
    // A callback run by deliverWaiting() may have paused the flow again or cancelled it.
    if (!_paused && _notifier) {
        _notifier->setEnabled(true);
        // Whatever arrived while paused is read now rather than at the next wake-up.
        readPending();
    }
}

void RemoteUdpFlow::deliverWaiting()
{
    QPointer<RemoteUdpFlow> alive(this);
    while (alive && !_paused && !_waiting.empty() && _fd >= 0) {
        // Off the queue before the call, because a callback that cancels clears the queue.
        QByteArray next = std::move(_waiting.front());
        _waiting.pop_front();
        if (onDatagram)
            onDatagram(*this, next);
    }
}

void RemoteUdpFlow::readPending()
{
    QPointer<RemoteUdpFlow> alive(this);
    QByteArray buffer(kLargestDatagram, Qt::Uninitialized);
    for (int i = 0; i < kReadsPerWakeUp && alive && _fd >= 0 && !_paused; ++i) {
        sockaddr_storage source{};
        socklen_t length = sizeof source;
        const ssize_t n = ::recvfrom(_fd, buffer.data(), static_cast<size_t>(buffer.size()), 0,
                                     reinterpret_cast<sockaddr*>(&source), &length);
        if (n < 0) {
            const int error = errno;
            if (error == EAGAIN || error == EWOULDBLOCK || error == EINTR)
                return;
            if (onReceiveError)
                onReceiveError(*this, remoteudp::errorText(error));
            return;
        }
        remoteudp::Endpoint from;
        if (!from.assign(source))
            continue;
        // Copied, as the next read reuses the buffer. An n of 0 is an empty datagram, not the end
        // of a stream, and is handed on too.
        const QByteArray datagram(buffer.constData(), static_cast<qsizetype>(n));
        if (!(from == _peer)) {
            if (onStrayDatagram)
                onStrayDatagram(from, datagram);
            continue;
        }
        if (onDatagram)
            onDatagram(*this, datagram);
    }
}

}  // namespace vantorel::shell
