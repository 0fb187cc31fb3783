#include "shell/remote/remote_tcp_test_listener.h"

#include "channels/log.h"
#include "shell/remote/remote_json_line_framer.h"

#include <QTcpSocket>

namespace vantorel::shell {

using channels::Value;

namespace {
constexpr qint64 kLargestRead = 65536;

}  // namespace

RemoteTcpTestListener::RemoteTcpTestListener(quint16 port, QObject* parent)
    : QObject(parent)
    , _port(port)
{
}

RemoteTcpTestListener::~RemoteTcpTestListener() { cancel(); }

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

void RemoteTcpTestListener::cancel()
{
    if (!_server)
        return;
    _server->close();
    _server.reset();
    log::native(QStringLiteral("Vantorel: TCP remote listener stopped."));
}

void RemoteTcpTestListener::closeConnection(QTcpSocket* socket)
{
    _framers.erase(socket);  // the framer is emptied with the connection
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
}

void RemoteTcpTestListener::accept()
{
    while (_server && _server->hasPendingConnections()) {
        QTcpSocket* socket = _server->nextPendingConnection();
        // The connection belongs to this listener's thread, not to the server that is replaced.
        socket->setParent(this);
        log::native(QStringLiteral("Vantorel: Incoming TCP connection from %1:%2.")
                        .arg(socket->peerAddress().toString())
                        .arg(socket->peerPort()));
        socket->setReadBufferSize(kLargestRead);
        _framers.emplace(socket, std::make_unique<RemoteJSONLineFramer>());
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { receiveRemoteTCPData(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            log::native(QStringLiteral("Vantorel: TCP client disconnected."));
            closeConnection(socket);
        });
        connect(socket, &QTcpSocket::errorOccurred, this, [this, socket](QAbstractSocket::SocketError error) {
            // The peer's end of stream arrives as "remote host closed"; that is the disconnect above.
            if (error == QAbstractSocket::RemoteHostClosedError)
                return;
            log::native(QStringLiteral("Vantorel: TCP receive error: %1").arg(socket->errorString()));
            closeConnection(socket);
        });
        if (socket->bytesAvailable() > 0)
            receiveRemoteTCPData(socket);
    }
}

void RemoteTcpTestListener::receiveRemoteTCPData(QTcpSocket* socket)
{
    const auto found = _framers.find(socket);
    if (found == _framers.end())
        return;
    RemoteJSONLineFramer& framer = *found->second;
    while (socket->bytesAvailable() > 0) {
        const QByteArray data = socket->read(kLargestRead);
        std::vector<Value> objects;
        try {
            objects = framer.append(data);
        } catch (const FramingError& e) {
            log::native(QStringLiteral("Vantorel: Invalid TCP message: %1").arg(QString::fromUtf8(e.what())));
            closeConnection(socket);
            return;
        }
        for (const Value& object : objects) {
            const auto type = object.find("type");
            const QString kind = type != object.end() && type->is_string()
                ? QString::fromStdString(type->get<std::string>())
                : QStringLiteral("unknown");
            log::native(QStringLiteral("Vantorel: Received framed TCP message of type %1.").arg(kind));
            if (kind != QLatin1String("ping"))
                continue;
            Value pong = Value::object();
            pong["type"] = "pong";
            pong["status"] = "connected";
            pong["protocol"] = 1;
            QByteArray line;
            try {
                line = framer.encode(pong);
            } catch (const std::exception& e) {
                log::native(QStringLiteral("Vantorel: Could not encode TCP test response: %1")
                                .arg(QString::fromUtf8(e.what())));
                closeConnection(socket);
                return;
            }
            if (socket->write(line) != line.size())
                log::native(QStringLiteral("Vantorel: TCP test response failed: %1").arg(socket->errorString()));
        }
    }
}

}  // namespace vantorel::shell
