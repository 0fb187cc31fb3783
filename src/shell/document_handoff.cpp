/*
 * Passes file paths from a later launch to the program already running, over a local socket. A
 * launch first calls handToRunningInstance(); only if that fails should it call listen(), which
 * may remove the socket name and would cut off a program still using it. Each message is one line
 * holding a JSON array, answered with "ok".
 */
#include "shell/document_handoff.h"

#include "channels/log.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

#include <nlohmann/json.hpp>

namespace vantorel::shell {

namespace {
// One launch's paths: a JSON array of texts on one line.
constexpr qint64 kMaxMessageBytes = 1 << 20;
}  // namespace

DocumentHandoff::DocumentHandoff(QString serverName, QObject* parent)
    : QObject(parent)
    , _name(std::move(serverName))
{
}

DocumentHandoff::~DocumentHandoff() = default;

QString DocumentHandoff::defaultServerName()
{
    // Each launch works out this name by itself, so it must come out the same in all of them to
    // meet.
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty())
        dir = QDir::tempPath();
    return dir + QStringLiteral("/vantorel-documents.sock");
}

// The three waits each get the full time-out, so 1000 ms can add up to about 3 seconds. Once the
// bytes are written the result is true, whether or not an answer came.
bool DocumentHandoff::handToRunningInstance(const QStringList& paths, int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(_name);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    nlohmann::json message = nlohmann::json::array();
    for (const auto& p : paths)
        message.push_back(p.toStdString());
    // The JSON text escapes line breaks inside a path, so the one added here is the only one and
    // marks the end.
    socket.write(QByteArray::fromStdString(message.dump() + "\n"));
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    // The running program answers once it has queued the paths.
    socket.waitForReadyRead(timeoutMs);
    socket.disconnectFromServer();
    return true;
}

bool DocumentHandoff::listen()
{
    _server = new QLocalServer(this);
    _server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!_server->listen(_name)) {
        // A socket file left behind by a program that crashed.
        QLocalServer::removeServer(_name);
        if (!_server->listen(_name)) {
            log::native(QStringLiteral("Vantorel: Could not listen for files from later launches: %1")
                            .arg(_server->errorString()));
            return false;
        }
    }
    connect(_server, &QLocalServer::newConnection, this, &DocumentHandoff::acceptConnection);
    return true;
}

void DocumentHandoff::acceptConnection()
{
    // One signal may stand for several waiting connections, so take them all.
    while (QLocalSocket* socket = _server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (socket->bytesAvailable() > kMaxMessageBytes) {
                socket->abort();
                return;
            }
            // Part of a line stays buffered until the next readyRead; the size limit above bounds
            // how much.
            if (!socket->canReadLine())
                return;
            const QByteArray line = socket->readLine();
            // With exceptions off, malformed text gives a value that is no array: no paths, no
            // signal, but still an answer.
            auto message = nlohmann::json::parse(line.constData(), line.constData() + line.size(), nullptr, false);
            QStringList paths;
            if (message.is_array())
                for (const auto& e : message)
                    if (e.is_string())
                        paths << QString::fromStdString(e.get<std::string>());
            // Answered before the signal, so the waiting launch need not wait while the files are
            // opened.
            socket->write("ok\n");
            socket->flush();
            if (!paths.isEmpty())
                emit pathsReceived(paths);
        });
    }
}

}  // namespace vantorel::shell
