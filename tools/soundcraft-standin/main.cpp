// soundcraft-standin: a WebSocket server that plays a Soundcraft Ui mixer on loopback, for tests
// and demos where no mixer is at hand.
//
//   soundcraft-standin [--port N] [--bind 127.0.0.1] [--inputs 24] [--meter-ms 50]
//                      [--heartbeat-ms 1000] [--link 0]...
//
// --port 0 picks a free port. When listening it prints "ready <port>" on stdout. On connect a
// client receives the whole state as SETD/SETS lines in no particular order, several lines to
// a frame, "3:::" once at the start of each frame as the mixer writes it, with no end marker;
// then "2::" and "1::" heartbeats, and "3:::VU2^<base64>" meter frames every --meter-ms from a
// synthetic signal (an 8-byte header of channel counts, then 6-byte blocks, the input blocks
// first; the third byte of a block is its level). A client's SETD on a parameter the mixer has
// is applied and echoed to the other clients; one on any other path is ignored, as the mixer
// ignores it. --link N links inputs N and N+1 (zero-based) with stereoIndex 0 and 1; -1 is mono.
//
// Control lines on stdin (each answered with "ok <command>" on stdout):
//   close            close every client connection, keep listening
//   stop             close every client and stop listening
//   start            listen again on the same port
//   set PATH VALUE   change a parameter as another client would (sent to every client)
//   quit             exit
// Only loopback addresses may be bound.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QRandomGenerator>
#include <QSocketNotifier>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketServer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <unistd.h>

namespace {

void say(const QString& line)
{
    std::fprintf(stdout, "%s\n", qPrintable(line));
    std::fflush(stdout);
}

class StandIn : public QObject {
public:
    StandIn(QHostAddress bind, quint16 port, int inputs, QList<int> links)
        : _bind(std::move(bind))
        , _port(port)
        , _inputs(inputs)
    {
        for (int i = 0; i < inputs; ++i) {
            _values[QStringLiteral("i.%1.mix").arg(i)] = QStringLiteral("0.5");
            _values[QStringLiteral("i.%1.mute").arg(i)] = QStringLiteral("0");
            _values[QStringLiteral("i.%1.stereoIndex").arg(i)] = QStringLiteral("-1");
            for (int j = 0; j < 4; ++j) {
                _values[QStringLiteral("i.%1.fx.%2.value").arg(i).arg(j)] = QStringLiteral("0");
                _values[QStringLiteral("i.%1.fx.%2.mute").arg(i).arg(j)] = QStringLiteral("0");
            }
            _names[QStringLiteral("i.%1.name").arg(i)] = QStringLiteral("CH %1").arg(i + 1);
        }
        for (int a = 0; a < 10; ++a) {
            _values[QStringLiteral("a.%1.mix").arg(a)] = QStringLiteral("0.75");
            _values[QStringLiteral("a.%1.mute").arg(a)] = QStringLiteral("0");
        }
        for (int f = 0; f < 4; ++f) {
            _values[QStringLiteral("f.%1.mix").arg(f)] = QStringLiteral("0.6");
            _values[QStringLiteral("f.%1.mute").arg(f)] = QStringLiteral("0");
        }
        for (int l = 0; l < 2; ++l) {
            _values[QStringLiteral("l.%1.mix").arg(l)] = QStringLiteral("0.5");
            _values[QStringLiteral("l.%1.mute").arg(l)] = QStringLiteral("0");
        }
        _values[QStringLiteral("m.mix")] = QStringLiteral("0.8");
        _values[QStringLiteral("m.mute")] = QStringLiteral("0");
        for (int a : links) {
            if (a >= 0 && a + 1 < inputs) {
                _values[QStringLiteral("i.%1.stereoIndex").arg(a)] = QStringLiteral("0");
                _values[QStringLiteral("i.%1.stereoIndex").arg(a + 1)] = QStringLiteral("1");
            }
        }
        _clock.start();
    }

    bool listen()
    {
        _server = new QWebSocketServer(QStringLiteral("soundcraft-standin"), QWebSocketServer::NonSecureMode, this);
        if (!_server->listen(_bind, _port)) {
            std::fprintf(stderr, "soundcraft-standin: cannot listen on %s:%u: %s\n", qPrintable(_bind.toString()),
                         _port, qPrintable(_server->errorString()));
            delete _server;
            _server = nullptr;
            return false;
        }
        _port = _server->serverPort();
        connect(_server, &QWebSocketServer::newConnection, this, &StandIn::accept);
        return true;
    }

    void stop()
    {
        closeClients();
        delete _server;
        _server = nullptr;
    }

    void closeClients()
    {
        const auto clients = _clients;
        _clients.clear();
        for (QWebSocket* c : clients) {
            c->close();
            c->deleteLater();
        }
    }

    quint16 port() const { return _port; }

    void set(const QString& path, const QString& value)
    {
        _values[path] = value;
        broadcast(QStringLiteral("3:::SETD^") + path + QLatin1Char('^') + value, nullptr);
    }

    void heartbeat()
    {
        for (QWebSocket* c : _clients) {
            c->sendTextMessage(QStringLiteral("2::"));
            c->sendTextMessage(QStringLiteral("1::"));
        }
    }

    void meters()
    {
        if (_clients.isEmpty())
            return;
        // Header: inputs, media, sub groups, FX, aux, masters, line in, spare.
        const unsigned char counts[8] = {static_cast<unsigned char>(_inputs), 2, 0, 4, 10, 2, 2, 0};
        const int blocks = _inputs + 2 + 0 + 4 + 10 + 2 + 2;
        QByteArray frame(reinterpret_cast<const char*>(counts), 8);
        const double t = _clock.elapsed() / 1000.0;
        for (int k = 0; k < blocks; ++k) {
            // Each input a slow sine at its own rate, so the meters visibly move apart.
            const double s = 0.5 + 0.5 * std::sin(t * (1.0 + 0.37 * k) + k);
            const auto level = static_cast<unsigned char>(std::lround(s * 240.0 * (k < _inputs ? 1.0 : 0.8)));
            const char block[6] = {static_cast<char>(level),
                                   static_cast<char>(level),
                                   static_cast<char>(level),
                                   static_cast<char>(level / 2),
                                   0,
                                   0};
            frame.append(block, 6);
        }
        broadcast(QStringLiteral("3:::VU2^") + QString::fromLatin1(frame.toBase64()), nullptr);
    }

private:
    void accept()
    {
        while (_server && _server->hasPendingConnections()) {
            QWebSocket* c = _server->nextPendingConnection();
            c->setParent(this);  // freed with the stand-in at the latest
            _clients << c;
            connect(c, &QWebSocket::textMessageReceived, this, [this, c](const QString& m) { received(c, m); });
            connect(c, &QWebSocket::disconnected, this, [this, c] {
                _clients.removeAll(c);
                c->deleteLater();
            });
            sendState(c);
        }
    }

    void sendState(QWebSocket* c)
    {
        QStringList lines;
        for (auto it = _values.cbegin(); it != _values.cend(); ++it)
            lines << QStringLiteral("SETD^") + it.key() + QLatin1Char('^') + it.value();
        for (auto it = _names.cbegin(); it != _names.cend(); ++it)
            lines << QStringLiteral("SETS^") + it.key() + QLatin1Char('^') + it.value();
        std::shuffle(lines.begin(), lines.end(), std::mt19937(QRandomGenerator::global()->generate()));
        for (qsizetype i = 0; i < lines.size(); i += 7)
            c->sendTextMessage(QStringLiteral("3:::") + lines.mid(i, 7).join(QLatin1Char('\n')));
    }

    void received(QWebSocket* from, const QString& message)
    {
        for (const QString& raw : message.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            QString line = raw.trimmed();
            if (line.startsWith(QStringLiteral("3:::")))
                line = line.mid(4);
            const QStringList parts = line.split(QLatin1Char('^'));
            if (parts.size() >= 3 && parts[0] == QStringLiteral("SETD") && _values.contains(parts[1])) {
                _values[parts[1]] = parts[2];
                broadcast(QStringLiteral("3:::") + line, from);
            }
        }
    }

    void broadcast(const QString& text, QWebSocket* except)
    {
        for (QWebSocket* c : _clients)
            if (c != except)
                c->sendTextMessage(text);
    }

    QHostAddress _bind;
    quint16 _port;
    int _inputs;
    QWebSocketServer* _server = nullptr;
    QList<QWebSocket*> _clients;
    QMap<QString, QString> _values;
    QMap<QString, QString> _names;
    QElapsedTimer _clock;
};

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({"port", "TCP port (0: any free one).", "port", "8080"});
    parser.addOption({"bind", "Loopback address to listen on.", "address", "127.0.0.1"});
    parser.addOption({"inputs", "Input channels.", "count", "24"});
    parser.addOption({"meter-ms", "Meter frame period.", "ms", "50"});
    parser.addOption({"heartbeat-ms", "Heartbeat period.", "ms", "1000"});
    parser.addOption({"link", "Link input N with N+1 (zero-based).", "channel"});
    parser.process(app);

    const QHostAddress bind(parser.value("bind"));
    if (!bind.isLoopback()) {
        std::fprintf(stderr, "soundcraft-standin: only loopback addresses may be bound\n");
        return 2;
    }
    QList<int> links;
    for (const QString& l : parser.values("link"))
        links << l.toInt();
    StandIn standIn(bind, static_cast<quint16>(parser.value("port").toUInt()),
                    std::clamp(parser.value("inputs").toInt(), 1, 64), links);
    if (!standIn.listen())
        return 1;

    QTimer heartbeat;
    QObject::connect(&heartbeat, &QTimer::timeout, [&] { standIn.heartbeat(); });
    heartbeat.start(std::max(10, parser.value("heartbeat-ms").toInt()));
    QTimer meters;
    QObject::connect(&meters, &QTimer::timeout, [&] { standIn.meters(); });
    meters.start(std::max(5, parser.value("meter-ms").toInt()));

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray pending;
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[1024];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            input.setEnabled(false);
            return;
        }
        pending.append(buffer, n);
        qsizetype newline;
        while ((newline = pending.indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(pending.left(newline)).trimmed();
            pending.remove(0, newline + 1);
            const QStringList words = line.split(' ', Qt::SkipEmptyParts);
            if (words.isEmpty())
                continue;
            const QString command = words.first();
            if (command == "close") {
                standIn.closeClients();
            } else if (command == "stop") {
                standIn.stop();
            } else if (command == "start") {
                if (!standIn.listen()) {
                    say("error start");
                    continue;
                }
            } else if (command == "set" && words.size() == 3) {
                standIn.set(words[1], words[2]);
            } else if (command == "quit") {
                say("ok quit");
                QCoreApplication::quit();
                return;
            } else {
                say("error " + line);
                continue;
            }
            say("ok " + command);
        }
    });

    say(QStringLiteral("ready %1").arg(standIn.port()));
    return app.exec();
}
