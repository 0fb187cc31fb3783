#pragma once

#include <QObject>
#include <QPointer>
#include <QTcpServer>

#include <map>
#include <memory>

#include "shell/remote/remote_json_line_framer.h"

class QTcpSocket;

namespace vantorel::shell {

// The TCP listener on the remote port that answers a device's connection test: JSON lines in,
// one pong line for every ping. It carries no passcode and nothing else. Discovery queue only.
class RemoteTcpTestListener : public QObject {
    Q_OBJECT
public:
    explicit RemoteTcpTestListener(quint16 port, QObject* parent = nullptr);
    ~RemoteTcpTestListener() override;

    bool start(QString* error);
    void cancel();
    quint16 port() const { return _port; }

private:
    void accept();
    void receiveRemoteTCPData(QTcpSocket* socket);
    void closeConnection(QTcpSocket* socket);

    quint16 _port;
    std::unique_ptr<QTcpServer> _server;
    std::map<QTcpSocket*, std::unique_ptr<RemoteJSONLineFramer>> _framers;
};

}  // namespace vantorel::shell
