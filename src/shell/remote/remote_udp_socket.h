#pragma once

#include <QByteArray>
#include <QString>

#include <netinet/in.h>
#include <sys/socket.h>

#include <optional>

namespace vantorel::shell::remoteudp {

// A remote device's address and port, as the kernel gives it. IPv4 senders are held as IPv4-mapped
// IPv6 addresses, so one form covers both families.
struct Endpoint {
    sockaddr_in6 address{};

    // Fills the endpoint from what recvfrom() wrote; false for a family other than IPv4/IPv6.
    bool assign(const sockaddr_storage& from);
    // The address as the socket's family needs it, and its length.
    socklen_t toSockaddr(int family, sockaddr_storage& out) const;

    // "192.0.2.4" or "2001:db8::4": the address alone (the guessing budget and the per-address
    // limits count by it).
    QString host() const;
    quint16 port() const;
    // "192.0.2.4:51234" or "[2001:db8::4]:51234": the description in log lines.
    QString description() const;
    // The address and port: the key of a flow.
    QByteArray key() const;
    // The address alone.
    QByteArray hostKey() const;
    bool operator==(const Endpoint& other) const { return key() == other.key(); }
};

// The address family the service's sockets use: IPv6 with IPv4 mapped into it where the system
// has IPv6, else IPv4 alone.
int serviceFamily();

// A non-blocking UDP socket with SO_REUSEPORT bound to `port` on every interface (IPv4 and IPv6
// alike); -1 and `error` set on failure. Every socket of the service shares the port this way:
// the listener and one connected socket per device, so the kernel hands each device's
// datagrams, and the ICMP errors its sends cause, to that device's own socket.
int openSharedPortSocket(quint16 port, QString* error);

// The text of an errno value.
QString errorText(int error);

// Lifts the soft limit on open files to the hard one: the flows need a descriptor each.
void raiseOpenFileLimit();

}  // namespace vantorel::shell::remoteudp
