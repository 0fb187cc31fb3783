/*
 * Answers the TCP connection test: a device sends a "ping" object on its own line and gets a
 * "pong" line back, while other objects are logged and dropped. accept() registers a socket in
 * _connections, and readyRead passes its bytes through that connection's framer to the reply. Peer
 * close, socket error, bad line, eviction, idle timeout and cancel() all end in closeConnection(),
 * which removes the entry and silences the socket. Lines about connections and received messages
 * go through the shared limiter under the peer's address. The sweep timer runs while connections
 * exist.
 */
#include "shell/remote/remote_tcp_test_listener.h"

#include "channels/log.h"
#include "shell/remote/remote_log.h"

#include <QTcpSocket>

namespace vantorel::shell {

using channels::Value;

namespace {
// What Qt may hold for one connection before it stops reading from the kernel: a few lines.
constexpr qint64 kReadBufferBytes = 4096;
}  // namespace

RemoteTcpTestListener::RemoteTcpTestListener(quint16 port, Limits limits, std::function<std::int64_t()> nowMs,
                                             RemoteLogLimiter& log, QObject* parent)
    : QObject(parent)
    , _port(port)
    , _limits(limits)
    , _now(std::move(nowMs))
    , _log(log)
    , _sweep(this)
{
    _sweep.setInterval(_limits.sweepIntervalMs);
    connect(&_sweep, &QTimer::timeout, this, [this] { closeIdle(); });
}

RemoteTcpTestListener::~RemoteTcpTestListener() { cancel(); }

// The new idle timeout applies from the next sweep and the connection maximum from the next
// accept. The line limit is handed over when a connection is accepted, so open ones keep theirs.
void RemoteTcpTestListener::setLimits(Limits limits)
{
    _limits = limits;
    _sweep.setInterval(_limits.sweepIntervalMs);
}

// `error` must point to a string; it is written just on failure, when the server is dropped again.
bool RemoteTcpTestListener::start(QString* error)
{
    _server = std::make_unique<QTcpServer>();
    if (!_server->listen(QHostAddress::Any, _port)) {
        *error = _server->errorString();
        _server.reset();
        return false;
    }
    connect(_server.get(), &QTcpServer::newConnection, this, [this] { accept(); });
    log::native(QStringLiteral("Vantorel: TCP remote listener ready on port %1.").arg(_port));
    return true;
}

// Also run by the destructor. A second call finds no server and returns before logging.
void RemoteTcpTestListener::cancel()
{
    // closeConnection() erases the entry, which is what brings this loop to its end.
    while (!_connections.empty())
        closeConnection(_connections.begin()->first);
    _sweep.stop();
    if (!_server)
        return;
    _server->close();
    _server.reset();
    log::native(QStringLiteral("Vantorel: TCP remote listener stopped."));
}

void RemoteTcpTestListener::logFrom(const Connection& connection, const QString& line)
{
    _log.write(connection.address, line);
}

void RemoteTcpTestListener::closeConnection(QTcpSocket* socket)
{
    _connections.erase(socket);  // the framer is emptied with the connection
    // abort() can emit disconnected; with the slots cut first, it cannot come back through
    // peerClosed().
    socket->disconnect(this);
    socket->abort();
    // Deferred because this can run inside one of the socket's own signals.
    socket->deleteLater();
    if (_connections.empty())
        _sweep.stop();
}

void RemoteTcpTestListener::closeIdle()
{
    const std::int64_t now = _now();
    // Collected first because closeConnection() erases from the map this loop walks. A quiet
    // connection may last about one sweep interval beyond the timeout.
    std::vector<QTcpSocket*> idle;
    for (const auto& [socket, connection] : _connections)
        if (now - connection.lastActiveMs >= _limits.idleTimeoutMs)
            idle.push_back(socket);
    for (QTcpSocket* socket : idle) {
        logFrom(_connections.at(socket),
                QStringLiteral("Vantorel: Closing idle TCP connection from %1:%2.")
                    .arg(socket->peerAddress().toString())
                    .arg(socket->peerPort()));
        closeConnection(socket);
    }
}

void RemoteTcpTestListener::accept()
{
    // One signal may stand for several waiting connections.
    while (_server && _server->hasPendingConnections()) {
        QTcpSocket* socket = _server->nextPendingConnection();
        // The connection belongs to this listener's thread, not to the server that is replaced.
        socket->setParent(this);
        if (static_cast<int>(_connections.size()) >= _limits.maximumConnections) {
            // The connection that has been quiet longest makes room for the new one.
            auto oldest = _connections.begin();
            // Ties in time are settled by accept order: of (100, 3), (100, 2) and (250, 1), the
            // entry (100, 2) is closed.
            for (auto it = _connections.begin(); it != _connections.end(); ++it)
                if (std::pair(it->second.lastActiveMs, it->second.order)
                    < std::pair(oldest->second.lastActiveMs, oldest->second.order))
                    oldest = it;
            closeConnection(oldest->first);
        }
        Connection& connection = _connections.emplace(socket, Connection(_limits.maximumLineBytes)).first->second;
        connection.lastActiveMs = _now();
        connection.order = ++_accepted;
        // An IPv4 device reaches the dual-stack listener as an IPv4-mapped address; it is named as
        // the UDP side names it, so its log lines share one budget.
        bool v4 = false;
        const quint32 ipv4 = socket->peerAddress().toIPv4Address(&v4);
        connection.address = v4 ? QHostAddress(ipv4).toString() : socket->peerAddress().toString();
        logFrom(connection,
                QStringLiteral("Vantorel: Incoming TCP connection from %1:%2.")
                    .arg(connection.address)
                    .arg(socket->peerPort()));
        socket->setReadBufferSize(kReadBufferBytes);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { receiveRemoteTCPData(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] { peerClosed(socket); });
        connect(socket, &QTcpSocket::errorOccurred, this, [this, socket](QAbstractSocket::SocketError error) {
            // The peer's end of stream arrives as "remote host closed"; that is the disconnect above.
            if (error == QAbstractSocket::RemoteHostClosedError)
                return;
            const auto it = _connections.find(socket);
            if (it == _connections.end())
                return;
            logFrom(it->second,
                    QStringLiteral("Vantorel: TCP receive error: %1").arg(escapedForLog(socket->errorString())));
            closeConnection(socket);
        });
        if (!_sweep.isActive())
            _sweep.start();
        // Bytes that came before readyRead was connected raise no signal for this slot, so they
        // are read here.
        if (socket->bytesAvailable() > 0)
            receiveRemoteTCPData(socket);
    }
}

void RemoteTcpTestListener::peerClosed(QTcpSocket* socket)
{
    const auto it = _connections.find(socket);
    if (it == _connections.end())
        return;
    logFrom(it->second, QStringLiteral("Vantorel: TCP client disconnected."));
    closeConnection(socket);
}

void RemoteTcpTestListener::receiveRemoteTCPData(QTcpSocket* socket)
{
    const auto found = _connections.find(socket);
    if (found == _connections.end())
        return;
    Connection& connection = found->second;
    // Incoming bytes count as activity even when they complete no line.
    connection.lastActiveMs = _now();
    while (socket->bytesAvailable() > 0) {
        const QByteArray data = socket->read(kReadBufferBytes);
        std::vector<Value> objects;
        try {
            // A line split over two reads comes out with the second; a single read may also carry
            // several lines.
            objects = connection.framer.append(data);
        } catch (const FramingError& e) {
            // Logged before closing because closeConnection() destroys the entry that `connection`
            // refers to. Pings in the same read ahead of the bad line get no answer, since
            // append() throws instead of returning them.
            logFrom(connection, QStringLiteral("Vantorel: Invalid TCP message: %1").arg(QString::fromUtf8(e.what())));
            closeConnection(socket);
            return;
        }
        for (const Value& object : objects) {
            const auto type = object.find("type");
            // A missing or non-string type becomes "unknown" and so gets no answer.
            const QString kind = type != object.end() && type->is_string()
                ? QString::fromStdString(type->get<std::string>())
                : QStringLiteral("unknown");
            logFrom(connection,
                    QStringLiteral("Vantorel: Received framed TCP message of type %1.").arg(escapedForLog(kind)));
            if (kind != QLatin1String("ping"))
                continue;
            Value pong = Value::object();
            pong["type"] = "pong";
            pong["status"] = "connected";
            pong["protocol"] = 1;
            QByteArray line;
            try {
                // The pong obeys the connection's own line limit, so a limit shorter than this
                // text makes encode() throw.
                line = connection.framer.encode(pong);
            } catch (const std::exception& e) {
                log::native(QStringLiteral("Vantorel: Could not encode TCP test response: %1")
                                .arg(QString::fromUtf8(e.what())));
                closeConnection(socket);
                // The entry and its framer are gone, so the remaining objects must not be handled.
                return;
            }
            // Handed to the kernel now: a connection closed right after (the peer's end of
            // stream, an idle close) still delivers its pong.
            if (socket->write(line) != line.size())
                logFrom(
                    connection,
                    QStringLiteral("Vantorel: TCP test response failed: %1").arg(escapedForLog(socket->errorString())));
            socket->flush();
        }
    }
}

}  // namespace vantorel::shell
