#include "shell/remote/remote_udp_socket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vantorel::shell::remoteudp {

QString Endpoint::host() const
{
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
    return QString::fromLatin1(text);
}

quint16 Endpoint::port() const { return ntohs(address.sin_port); }

QString Endpoint::description() const { return host() + QLatin1Char(':') + QString::number(port()); }

quint64 Endpoint::key() const { return (static_cast<quint64>(ntohl(address.sin_addr.s_addr)) << 16) | port(); }

QString errorText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

int openSharedPortSocket(quint16 port, QString* error)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        *error = errorText(errno);
        return -1;
    }
    const int on = 1;
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(port);
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    if (::setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &on, sizeof on) != 0
        || ::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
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
