#pragma once

#include <QByteArray>
#include <QString>

#include <netinet/in.h>

#include <optional>

namespace vantorel::shell::remoteudp {

// A remote device's address and port, as the kernel gives it.
struct Endpoint {
    sockaddr_in address{};

    QString host() const;
    quint16 port() const;
    // "192.0.2.4:51234": the key of a flow and its description in log lines.
    QString description() const;
    quint64 key() const;
    bool operator==(const Endpoint& other) const { return key() == other.key(); }
};

// A non-blocking IPv4 UDP socket with SO_REUSEPORT bound to `port` on every interface; -1 and
// `error` set on failure. Every socket of the service shares the port this way: the listener and
// one connected socket per device, so the kernel hands each device's datagrams, and the ICMP
// errors its sends cause, to that device's own socket.
int openSharedPortSocket(quint16 port, QString* error);

// The text of an errno value.
QString errorText(int error);

// Lifts the soft limit on open files to the hard one: the flows need a descriptor each.
void raiseOpenFileLimit();

}  // namespace vantorel::shell::remoteudp
