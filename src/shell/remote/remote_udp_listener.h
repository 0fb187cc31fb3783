#pragma once

#include "shell/remote/remote_udp_socket.h"

#include <QObject>
#include <QSocketNotifier>

#include <functional>
#include <memory>

namespace vantorel::shell {

// The advertised UDP socket. It sees the first datagrams of a device, before that device has a
// flow of its own, and hands each to `onDatagram`. Discovery queue only.
class RemoteUdpListener : public QObject {
    Q_OBJECT
public:
    RemoteUdpListener(quint16 port, QObject* parent = nullptr);
    ~RemoteUdpListener() override;

    // Binds; false with `error` set when the port cannot be had.
    bool start(QString* error);
    void cancel();
    quint16 port() const { return _port; }

    std::function<void(const remoteudp::Endpoint& from, const QByteArray& datagram)> onDatagram;

private:
    void readPending();

    quint16 _port;
    int _fd = -1;
    std::unique_ptr<QSocketNotifier> _notifier;
};

}  // namespace vantorel::shell
