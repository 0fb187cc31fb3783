#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QMap>
#include <QObject>
#include <QTcpSocket>
#include <QUdpSocket>

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>

// A companion device as the remote protocol describes it: one UDP flow to the service, hello
// with a passcode, layout transfers put back together and checked, status printed, commands
// sent; and the TCP connection test. Everything it receives goes to stdout, one line each.
class RemoteDevice : public QObject {
    Q_OBJECT
public:
    RemoteDevice(QHostAddress host, quint16 port, QString passcode, QHostAddress bind);

    bool open(QString* error);
    // Sent as "deviceName" with every hello when not empty.
    QString deviceName;
    // One control line from stdin; answers false for "quit".
    bool control(const QString& line);

private:
    struct Transfer {
        QString name;
        qint64 totalChunks = -1;
        qint64 byteCount = -1;
        QMap<qint64, QByteArray> chunks;
        QStringList problems;
    };

    void readDatagrams();
    void receive(const QByteArray& datagram);
    void finishTransfer(const QString& id);
    void sendObject(nlohmann::ordered_json object);
    void sendTcp(const QByteArray& bytes);

    QHostAddress _host;
    quint16 _port;
    QString _passcode;
    QHostAddress _bind;
    std::unique_ptr<QUdpSocket> _udp;
    std::unique_ptr<QTcpSocket> _tcp;
    QByteArray _tcpBuffer;
    QMap<QString, Transfer> _transfers;
};

void printLine(const QString& line);
