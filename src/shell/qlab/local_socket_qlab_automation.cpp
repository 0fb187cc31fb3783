#include "shell/qlab/local_socket_qlab_automation.h"

#include "channels/value.h"
#include "shell/qlab/qlab_standin_protocol.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace vantorel::shell {

namespace {
constexpr int kConnectTimeoutMs = 1000;
// How long to wait before asking again when the stand-in's backlog is full.
constexpr int kConnectRetryMs = 10;
constexpr std::size_t kReadChunk = 16 * 1024;

// Waits until `fd` is ready for `events` or `ms` passed; the events that came (none after a
// time-out), or -1 when poll itself failed.
int waitReady(int fd, short events, int ms)
{
    pollfd p{fd, events, 0};
    int ready;
    while ((ready = ::poll(&p, 1, ms)) < 0)
        if (errno != EINTR)
            return -1;
    return ready == 0 ? 0 : p.revents;
}
}  // namespace

std::unique_ptr<QLabAutomation> makeDefaultQLabAutomation()
{
    return std::make_unique<LocalSocketQLabAutomation>(qlabstandin::defaultSocketPath());
}

LocalSocketQLabAutomation::LocalSocketQLabAutomation(QString socketPath)
    : _socketPath(std::move(socketPath))
{
}

LocalSocketQLabAutomation::~LocalSocketQLabAutomation() { shutdown(); }

void LocalSocketQLabAutomation::shutdown()
{
    if (_fd >= 0)
        ::close(_fd);
    _fd = -1;
    _pending.clear();
}

// Whether the stand-in is still at the other end: one that quit or restarted has closed it.
bool LocalSocketQLabAutomation::connectionLooksAlive() const
{
    const int revents = waitReady(_fd, POLLIN | POLLRDHUP, 0);
    return revents >= 0 && !(revents & (POLLHUP | POLLRDHUP | POLLERR | POLLNVAL));
}

bool LocalSocketQLabAutomation::connectIfNeeded()
{
    if (_fd >= 0 && connectionLooksAlive())
        return true;
    shutdown();
    // A name without a folder lives in the temporary folder, as for Qt's local sockets.
    const QString fullPath
        = QDir::isAbsolutePath(_socketPath) ? _socketPath : QDir::tempPath() + QLatin1Char('/') + _socketPath;
    const QByteArray path = QFile::encodeName(fullPath);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.isEmpty() || static_cast<std::size_t>(path.size()) >= sizeof(address.sun_path))
        return false;
    std::memcpy(address.sun_path, path.constData(), static_cast<std::size_t>(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return false;
    QElapsedTimer clock;
    clock.start();
    while (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        if (errno == EINTR)
            continue;
        // A listener whose backlog is full refuses for a moment; ask again until the time-out.
        if (errno == EAGAIN && clock.elapsed() + kConnectRetryMs <= kConnectTimeoutMs) {
            ::poll(nullptr, 0, kConnectRetryMs);
            continue;
        }
        ::close(fd);
        return false;
    }
    _fd = fd;
    return true;
}

bool LocalSocketQLabAutomation::isQLabRunning() { return connectIfNeeded(); }

// Sends one request line and reads one answer line; none when the connection broke. A
// connection that broke while idle is found out here, by the write or by the end of the stream.
std::optional<std::string> LocalSocketQLabAutomation::exchange(const std::string& line)
{
    if (_fd < 0 && !connectIfNeeded())
        return std::nullopt;
    std::string bytes;
    bytes.reserve(line.size() + 1);
    bytes += line;
    bytes += '\n';
    QElapsedTimer clock;
    clock.start();
    auto timeLeft = [&] {
        const qint64 left = _answerTimeoutMs - clock.elapsed();
        if (left <= 0)
            throw std::runtime_error("timeout");
        return static_cast<int>(left);
    };
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(_fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n >= 0) {
            sent += static_cast<std::size_t>(n);
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            if (waitReady(_fd, POLLOUT, timeLeft()) < 0)
                return std::nullopt;
        } else if (errno != EINTR) {
            return std::nullopt;
        }
    }
    std::size_t searched = 0;
    while (true) {
        const std::size_t newline = _pending.find('\n', searched);
        if (newline != std::string::npos) {
            std::string answer = _pending.substr(0, newline);
            _pending.erase(0, newline + 1);
            return answer;
        }
        searched = _pending.size();
        if (waitReady(_fd, POLLIN, timeLeft()) < 0)
            return std::nullopt;
        // Ready means an answer, the end of the stream or an error; a time-out is caught above.
        _pending.resize(searched + kReadChunk);
        const ssize_t n = ::recv(_fd, _pending.data() + searched, kReadChunk, 0);
        _pending.resize(searched + static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
        if (n == 0)
            return std::nullopt;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            return std::nullopt;
    }
}

ScriptOutcome LocalSocketQLabAutomation::executeScript(const std::string& source)
{
    channels::Value request = channels::Value::object();
    request["script"] = source;
    const std::string line = request.dump();
    std::optional<std::string> answer;
    try {
        answer = exchange(line);
        // A connection left over from a stand-in that has since restarted breaks on first use;
        // one fresh connection tells a restart from a stand-in that is gone.
        if (!answer) {
            shutdown();
            answer = exchange(line);
        }
    } catch (const std::runtime_error&) {
        // A late answer would be read as the answer to the next script.
        shutdown();
        return ScriptOutcome::executionError(std::string("AppleEvent timed out."));
    }
    if (!answer) {
        shutdown();
        return ScriptOutcome::executionError(std::string("QLab 5 is not currently running. Open QLab and try again."));
    }
    const channels::Value reply = channels::Value::parse(*answer, nullptr, false);
    if (!reply.is_object())
        return ScriptOutcome::executionError(std::nullopt);
    if (auto it = reply.find("result"); it != reply.end() && it->is_string())
        return ScriptOutcome::result(it->get<std::string>());
    if (reply.contains("compileError"))
        return ScriptOutcome::notCompiled();
    if (auto it = reply.find("error"); it != reply.end() && it->is_string())
        return ScriptOutcome::executionError(it->get<std::string>());
    return ScriptOutcome::executionError(std::nullopt);
}

}  // namespace vantorel::shell
