// qlab-standin: plays QLab 5 for the Linux shell and the tests. Loads a show from JSON, answers
// the bridge's scripts on a local socket and takes the 3-second fade on UDP 127.0.0.1.
#include "shell/qlab/qlab_standin_protocol.h"
#include "standin_show.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QHostAddress>
#include <QLocalServer>
#include <QLocalSocket>
#include <QNetworkDatagram>
#include <QTimer>
#include <QUdpSocket>

#include <cstdio>
#include <memory>

using qlabstandin::Json;
using qlabstandin::Reply;
using qlabstandin::Show;

namespace {

constexpr qsizetype kMaxRequestBytes = 1 << 20;

void say(const std::string& line)
{
    std::fprintf(stdout, "%s\n", line.c_str());
    std::fflush(stdout);
}

int fail(const QString& message)
{
    std::fprintf(stderr, "qlab-standin: %s\n", qPrintable(message));
    return 1;
}

std::string answerLine(const QByteArray& requestLine, Show& show)
{
    Json answer = Json::object();
    const Json request = Json::parse(requestLine.toStdString(), nullptr, false);
    if (!request.is_object() || !request.contains("script") || !request["script"].is_string()) {
        answer["compileError"] = true;
        return answer.dump();
    }
    const Reply reply = show.run(request["script"].get<std::string>());
    switch (reply.kind) {
    case Reply::Kind::Result:
        answer["result"] = reply.text;
        break;
    case Reply::Kind::Error:
        answer["error"] = reply.text;
        break;
    case Reply::Kind::CompileError:
        answer["compileError"] = true;
        break;
    }
    return answer.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("qlab-standin"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Plays QLab 5 for Vantorel on Linux."));
    parser.addHelpOption();
    const QCommandLineOption showOption(QStringLiteral("show"), QStringLiteral("Show file (JSON)."),
                                        QStringLiteral("file"));
    const QCommandLineOption socketOption(QStringLiteral("socket"), QStringLiteral("Local socket path."),
                                          QStringLiteral("path"), vantorel::qlabstandin::defaultSocketPath());
    const QCommandLineOption portOption(QStringLiteral("osc-port"), QStringLiteral("UDP port on 127.0.0.1."),
                                        QStringLiteral("port"), QStringLiteral("53000"));
    const QCommandLineOption speedOption(QStringLiteral("speed"), QStringLiteral("Show clock speed factor (tests)."),
                                         QStringLiteral("factor"), QStringLiteral("1"));
    parser.addOptions({showOption, socketOption, portOption, speedOption});
    parser.process(app);

    if (!parser.isSet(showOption))
        return fail(QStringLiteral("--show <file> is required"));
    QFile file(parser.value(showOption));
    if (!file.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("cannot read %1: %2").arg(file.fileName(), file.errorString()));
    Show show;
    try {
        show = Show::fromJson(Json::parse(file.readAll().toStdString()));
    } catch (const std::exception& e) {
        return fail(QStringLiteral("%1 is not a usable show: %2").arg(file.fileName(), QString::fromUtf8(e.what())));
    }
    bool ok = false;
    const double speed = parser.value(speedOption).toDouble(&ok);
    if (!ok || speed <= 0)
        return fail(QStringLiteral("--speed must be a positive number"));
    show.setSpeed(speed);
    const uint port = parser.value(portOption).toUInt(&ok);
    if (!ok || port == 0 || port > 65535)
        return fail(QStringLiteral("--osc-port must be a port number"));

    const QString socketPath = parser.value(socketOption);
    {
        // A stand-in that already answers keeps its socket; only a stale file is removed.
        QLocalSocket probe;
        probe.connectToServer(socketPath);
        if (probe.waitForConnected(300))
            return fail(QStringLiteral("a QLab stand-in is already listening on %1").arg(socketPath));
    }
    QLocalServer::removeServer(socketPath);
    QLocalServer server;
    server.setSocketOptions(QLocalServer::UserAccessOption);
    if (!server.listen(socketPath))
        return fail(QStringLiteral("cannot listen on %1: %2").arg(socketPath, server.errorString()));

    QUdpSocket osc;
    if (!osc.bind(QHostAddress(QHostAddress::LocalHost), static_cast<quint16>(port)))
        return fail(QStringLiteral("cannot listen on UDP 127.0.0.1:%1: %2").arg(port).arg(osc.errorString()));

    show.startClock();

    QObject::connect(&server, &QLocalServer::newConnection, &server, [&] {
        while (QLocalSocket* client = server.nextPendingConnection()) {
            auto buffer = std::make_shared<QByteArray>();
            QObject::connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
            QObject::connect(client, &QLocalSocket::readyRead, client, [client, buffer, &show] {
                *buffer += client->readAll();
                // No script of the bridge comes near this; a peer that never ends its line is cut off.
                if (buffer->size() > kMaxRequestBytes && !buffer->contains('\n')) {
                    client->abort();
                    return;
                }
                qsizetype newline;
                while ((newline = buffer->indexOf('\n')) >= 0) {
                    const QByteArray line = buffer->left(newline);
                    buffer->remove(0, newline + 1);
                    client->write(QByteArray::fromStdString(answerLine(line, show)) + '\n');
                }
                client->flush();
            });
        }
    });

    QObject::connect(&osc, &QUdpSocket::readyRead, &osc, [&] {
        while (osc.hasPendingDatagrams()) {
            const QNetworkDatagram datagram = osc.receiveDatagram();
            say("osc " + datagram.data().toHex().toStdString());
            if (auto line = show.receiveOsc(datagram.data()))
                say(*line);
        }
    });

    // Ends faded workspaces on time so their end can be seen without a script asking.
    QTimer sweeper;
    sweeper.setInterval(10);
    show.setFadeFinishedHandler([](const qlabstandin::Workspace& w) { say("panic finished " + w.uniqueID); });
    QObject::connect(&sweeper, &QTimer::timeout, &sweeper, [&] { show.sweep(); });
    sweeper.start();

    say("ready socket=" + socketPath.toStdString() + " osc=" + std::to_string(port)
        + " workspaces=" + std::to_string(show.workspaces().size()));
    const int rc = app.exec();
    QLocalServer::removeServer(socketPath);
    return rc;
}
