/*
 * Reads datagrams from one unconnected socket on the shared port and passes each on with its
 * sender. start() opens the socket and its notifier, each wake-up runs readPending(), and cancel()
 * undoes start().
 */
#include "shell/remote/remote_udp_listener.h"

#include <cerrno>
#include <sys/socket.h>
#include <unistd.h>

namespace vantorel::shell {

namespace {
// Datagrams read per wake-up, so one busy sender cannot starve the queue's other work.
constexpr int kReadsPerWakeUp = 64;
// A UDP length field holds at most 65535, so no datagram is cut short.
constexpr int kLargestDatagram = 65536;
}  // namespace

RemoteUdpListener::RemoteUdpListener(quint16 port, QObject* parent)
    : QObject(parent)
    , _port(port)
{
}

RemoteUdpListener::~RemoteUdpListener() { cancel(); }

bool RemoteUdpListener::start(QString* error)
{
    _fd = remoteudp::openSharedPortSocket(_port, error);
    if (_fd < 0)
        return false;
    _notifier = std::make_unique<QSocketNotifier>(_fd, QSocketNotifier::Read);
    connect(_notifier.get(), &QSocketNotifier::activated, this, [this] { readPending(); });
    return true;
}

void RemoteUdpListener::cancel()
{
    // The notifier goes first, so that it does not watch a descriptor already closed.
    _notifier.reset();
    if (_fd >= 0) {
        ::close(_fd);
        _fd = -1;
    }
}

void RemoteUdpListener::readPending()
{
    QByteArray buffer(kLargestDatagram, Qt::Uninitialized);
    // The descriptor is tested in each round because onDatagram may call cancel(), which sets it
    // to -1.
    for (int i = 0; i < kReadsPerWakeUp && _fd >= 0; ++i) {
        sockaddr_storage source{};
        socklen_t length = sizeof source;
        const ssize_t n = ::recvfrom(_fd, buffer.data(), static_cast<size_t>(buffer.size()), 0,
                                     reinterpret_cast<sockaddr*>(&source), &length);
        if (n < 0)
            return;  // nothing more now; an unconnected socket reports no peer's errors
        remoteudp::Endpoint from;
        if (from.assign(source) && onDatagram)
            onDatagram(from, QByteArray(buffer.constData(), static_cast<qsizetype>(n)));
    }
}

}  // namespace vantorel::shell
