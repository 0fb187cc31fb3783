/*
 * Converts socket addresses to and from one common form and opens the UDP sockets that share the
 * service port. An Endpoint holds IPv6 only: assign() maps an IPv4 sender into it, and
 * toSockaddr() unpacks it again for an IPv4 socket. serviceFamily() settles which family is used,
 * and both the sockets opened here and the callers of toSockaddr() must go by it.
 */
#include "shell/remote/remote_udp_socket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace vantorel::shell::remoteudp {

bool Endpoint::assign(const sockaddr_storage& from)
{
    // The old contents go first, so a refused family leaves an empty address with port 0.
    address = sockaddr_in6{};
    address.sin6_family = AF_INET6;
    if (from.ss_family == AF_INET6) {
        std::memcpy(&address, &from, sizeof address);
        return true;
    }
    if (from.ss_family == AF_INET) {
        const auto& v4 = reinterpret_cast<const sockaddr_in&>(from);
        address.sin6_port = v4.sin_port;
        address.sin6_addr.s6_addr[10] = 0xff;
        address.sin6_addr.s6_addr[11] = 0xff;
        std::memcpy(&address.sin6_addr.s6_addr[12], &v4.sin_addr, 4);
        return true;
    }
    return false;
}

socklen_t Endpoint::toSockaddr(int family, sockaddr_storage& out) const
{
    out = sockaddr_storage{};
    if (family == AF_INET6) {
        std::memcpy(&out, &address, sizeof address);
        return sizeof address;
    }
    // Takes only the last four bytes, so the address must be an IPv4-mapped one.
    auto& v4 = reinterpret_cast<sockaddr_in&>(out);
    v4.sin_family = AF_INET;
    v4.sin_port = address.sin6_port;
    std::memcpy(&v4.sin_addr, &address.sin6_addr.s6_addr[12], 4);
    return sizeof v4;
}

QString Endpoint::host() const
{
    char text[INET6_ADDRSTRLEN] = {};
    if (IN6_IS_ADDR_V4MAPPED(&address.sin6_addr))
        ::inet_ntop(AF_INET, &address.sin6_addr.s6_addr[12], text, sizeof text);
    else
        ::inet_ntop(AF_INET6, &address.sin6_addr, text, sizeof text);
    return QString::fromLatin1(text);
}

quint16 Endpoint::port() const { return ntohs(address.sin6_port); }

QString Endpoint::description() const
{
    const QString h = host();
    // An IPv6 address has colons of its own; the brackets keep the port apart from them.
    return (h.contains(QLatin1Char(':')) ? QLatin1Char('[') + h + QLatin1Char(']') : h) + QLatin1Char(':')
        + QString::number(port());
}

QByteArray Endpoint::hostKey() const
{
    return QByteArray(reinterpret_cast<const char*>(&address.sin6_addr), sizeof address.sin6_addr);
}

QByteArray Endpoint::key() const
{
    // Sixteen address bytes and two port bytes, 18 for either family, so no two different pairs
    // run together into one key.
    QByteArray k = hostKey();
    k.append(reinterpret_cast<const char*>(&address.sin6_port), sizeof address.sin6_port);
    return k;
}

QString errorText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

int serviceFamily()
{
    // Probed once with a throwaway socket and then kept, so that later sockets and peer addresses
    // agree on the family.
    static const int family = [] {
        const int fd = ::socket(AF_INET6, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return AF_INET;
        ::close(fd);
        return AF_INET6;
    }();
    return family;
}

int openSharedPortSocket(quint16 port, QString* error)
{
    const int family = serviceFamily();
    // Non-blocking, because the readers loop until a read fails; a blocking socket would hold up
    // the event loop once it is empty.
    const int fd = ::socket(family, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        *error = errorText(errno);
        return -1;
    }
    // Both options must be set before bind(): IPV6_V6ONLY cannot be changed afterwards, and the
    // port can be shared only if each socket on it has SO_REUSEPORT.
    const int on = 1;
    const int off = 0;
    sockaddr_storage local{};
    socklen_t length = 0;
    if (family == AF_INET6) {
        auto& v6 = reinterpret_cast<sockaddr_in6&>(local);
        v6.sin6_family = AF_INET6;
        v6.sin6_port = htons(port);
        v6.sin6_addr = in6addr_any;
        length = sizeof v6;
    } else {
        auto& v4 = reinterpret_cast<sockaddr_in&>(local);
        v4.sin_family = AF_INET;
        v4.sin_port = htons(port);
        v4.sin_addr.s_addr = htonl(INADDR_ANY);
        length = sizeof v4;
    }
    // IPv4 devices reach the same socket as IPv6 ones, whatever the system's default.
    if ((family == AF_INET6 && ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off) != 0)
        || ::setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &on, sizeof on) != 0
        || ::bind(fd, reinterpret_cast<const sockaddr*>(&local), length) != 0) {
        *error = errorText(errno);
        ::close(fd);
        return -1;
    }
    return fd;
}

void raiseOpenFileLimit()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
}

}  // namespace vantorel::shell::remoteudp
