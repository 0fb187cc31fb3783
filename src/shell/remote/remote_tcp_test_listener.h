#pragma once

#include "shell/remote/remote_json_line_framer.h"

#include <QObject>
#include <QTcpServer>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

class QTcpSocket;

namespace vantorel::shell {

class RemoteLogLimiter;

// The TCP listener on the remote port that answers a device's connection test: JSON lines in,
// one pong line for every ping. It carries no passcode and nothing else, so everything about it
// is small and bounded: a few connections, each closed when idle, each line no longer than a
// ping needs. Discovery queue only.
class RemoteTcpTestListener : public QObject {
    Q_OBJECT
public:
    struct Limits {
        int maximumConnections = 64;
        std::int64_t idleTimeoutMs = 30'000;
        int sweepIntervalMs = 1'000;
        // A ping is 15 bytes; room for whitespace and fields a device may add.
        std::int64_t maximumLineBytes = 1024;
    };

    // `log` writes the lines a connection causes, per source address; it outlives the listener.
    RemoteTcpTestListener(quint16 port, Limits limits, std::function<std::int64_t()> nowMs, RemoteLogLimiter& log,
                          QObject* parent = nullptr);
    ~RemoteTcpTestListener() override;

    bool start(QString* error);
    void cancel();
    quint16 port() const { return _port; }
    void setLimits(Limits limits);
    int connectionCount() const { return static_cast<int>(_connections.size()); }

private:
    struct Connection {
        explicit Connection(std::int64_t lineLimit)
            : framer(lineLimit)
        {
        }
        RemoteJSONLineFramer framer;
        std::int64_t lastActiveMs = 0;
        std::uint64_t order = 0;  // arrival, to break ties between equally idle connections
        QString address;
    };

    void accept();
    void receiveRemoteTCPData(QTcpSocket* socket);
    void peerClosed(QTcpSocket* socket);
    void closeConnection(QTcpSocket* socket);
    void closeIdle();
    void logFrom(const Connection& connection, const QString& line);

    quint16 _port;
    Limits _limits;
    std::function<std::int64_t()> _now;
    RemoteLogLimiter& _log;
    std::unique_ptr<QTcpServer> _server;
    std::map<QTcpSocket*, Connection> _connections;
    std::uint64_t _accepted = 0;
    QTimer _sweep;
};

}  // namespace vantorel::shell
