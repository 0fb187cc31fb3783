// soundcraft-standin: a WebSocket server that plays a Soundcraft Ui mixer on loopback, for tests
// and demos where no mixer is at hand.
//
//   soundcraft-standin [--port N] [--bind 127.0.0.1] [--model ui24|ui16|ui12] [--inputs N]
//                      [--meter-ms 50] [--heartbeat-ms 1000] [--link N]... [--aux-link N]...
//                      [--state FILE] [--echo]
//
// --port 0 picks a free port. When listening it prints "ready <port>" on stdout. On connect a
// client receives "SETS^model^ui24" (or ui16, ui12) and the whole state as SETD/SETS lines in no
// particular order, several lines to a frame, "3:::" once at the start of each frame as the mixer
// writes it, with no end marker; then "2::" and "1::" heartbeats, and "3:::VU2^<base64>" meter
// frames every --meter-ms from a synthetic signal, laid out as the mixer's: an 8-byte header
// counting inputs, player channels, sub groups, FX, aux buses, masters and line inputs, then
// their blocks in that order, 6 bytes each for inputs, player and line inputs (pre, post,
// post-fader, two more, 0xF7), 7 for sub groups and FX (post L/R, post-fader L/R, two more,
// 0xF7), 5 for aux buses and masters (post, post-fader, two more, 0xF7). A post-fader meter
// follows the channel's fader and mute.
//
// The parameters are the mixer's: levels ".mix" of inputs (i), line inputs (l), player (p),
// FX returns (f), sub groups (s), aux buses (a) and the main (m.mix; the main has no mute),
// mutes, stereoIndex of i, l, p and a, and the sends of i, l and p to each FX
// (".fx.M.value"/".mute") and each aux bus (".aux.M.value"/".mute"). A client's SETD on one of
// them is applied, the value clamped as the mixer clamps it (levels 0..1, mutes 0 or 1), and
// passed on to the other clients; with --echo to the sender too. A SETD on any other path, or
// with a value that is not a number, is ignored, as the mixer ignores it. --link N links inputs
// N and N+1 (zero-based) with stereoIndex 0 and 1, --aux-link N aux buses N and N+1. --state
// FILE starts from saved values: one "path value" or "SETD^path^value" a line.
//
// Control lines on stdin (each answered with "ok <command>" on stdout):
//   close            close every client connection, keep listening
//   stop             close every client and stop listening
//   start            listen again on the same port
//   set PATH VALUE   change a parameter as another client would (sent to every client)
//   get PATH...      answers "value PATH VALUE" for each (VALUE "-" for no such parameter)
//   quit             exit
// Only loopback addresses may be bound.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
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
#include <optional>
#include <random>
#include <unistd.h>

namespace {

void say(const QString& line)
{
    std::fprintf(stdout, "%s\n", qPrintable(line));
    std::fflush(stdout);
}

// What each model has, as its meter frames count it.
struct Layout {
    const char* model;
    int inputs, player, subs, fx, aux, line, fxReturns;
};
constexpr Layout kLayouts[] = {
    {"ui24", 24, 2, 6, 4, 10, 2, 4},
    {"ui16", 12, 2, 4, 4, 6, 2, 4},
    {"ui12", 8, 2, 4, 4, 4, 2, 4},
};

bool isLevelKey(const QString& path)
{
    return path.endsWith(QStringLiteral(".mix")) || path.endsWith(QStringLiteral(".value"))
        || path.endsWith(QStringLiteral(".pan"));
}

class StandIn : public QObject {
public:
    StandIn(QHostAddress bind, quint16 port, Layout layout, QList<int> links, QList<int> auxLinks, bool echo)
        : _bind(std::move(bind))
        , _port(port)
        , _layout(layout)
        , _echo(echo)
    {
        const auto channel = [this](const QString& prefix, int n, bool sends) {
            for (int c = 0; c < n; ++c) {
                const QString id = prefix + QStringLiteral(".%1").arg(c);
                _values[id + ".mix"] = QStringLiteral("0.5");
                _values[id + ".mute"] = QStringLiteral("0");
                _values[id + ".pan"] = QStringLiteral("0.5");
                if (prefix == "i" || prefix == "l" || prefix == "p" || prefix == "a")
                    _values[id + ".stereoIndex"] = QStringLiteral("-1");
                if (sends) {
                    for (int j = 0; j < _layout.fx; ++j) {
                        _values[id + QStringLiteral(".fx.%1.value").arg(j)] = QStringLiteral("0");
                        _values[id + QStringLiteral(".fx.%1.mute").arg(j)] = QStringLiteral("0");
                    }
                    for (int j = 0; j < _layout.aux; ++j) {
                        _values[id + QStringLiteral(".aux.%1.value").arg(j)] = QStringLiteral("0");
                        _values[id + QStringLiteral(".aux.%1.mute").arg(j)] = QStringLiteral("0");
                    }
                }
            }
        };
        channel("i", _layout.inputs, true);
        channel("l", _layout.line, true);
        channel("p", _layout.player, true);
        channel("f", _layout.fxReturns, false);
        channel("s", _layout.subs, false);
        channel("a", _layout.aux, false);
        for (int a = 0; a < _layout.aux; ++a)
            _values[QStringLiteral("a.%1.mix").arg(a)] = QStringLiteral("0.75");
        for (int f = 0; f < _layout.fxReturns; ++f)
            _values[QStringLiteral("f.%1.mix").arg(f)] = QStringLiteral("0.6");
        for (int i = 0; i < _layout.inputs; ++i)
            _names[QStringLiteral("i.%1.name").arg(i)] = QStringLiteral("CH %1").arg(i + 1);
        // The main's parameters: no mute among them.
        _values[QStringLiteral("m.mix")] = QStringLiteral("0.8");
        _values[QStringLiteral("m.pan")] = QStringLiteral("0.5");
        _values[QStringLiteral("m.dim")] = QStringLiteral("0");
        const auto link = [this](const char* prefix, int a, int count) {
            if (a >= 0 && a + 1 < count) {
                _values[QStringLiteral("%1.%2.stereoIndex").arg(QLatin1String(prefix)).arg(a)] = QStringLiteral("0");
                _values[QStringLiteral("%1.%2.stereoIndex").arg(QLatin1String(prefix)).arg(a + 1)]
                    = QStringLiteral("1");
            }
        };
        for (int a : links)
            link("i", a, _layout.inputs);
        for (int a : auxLinks)
            link("a", a, _layout.aux);
        _clock.start();
    }

    // Saved values over the defaults; a line naming a parameter the mixer lacks is skipped.
    bool load(const QString& file)
    {
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
            return false;
        while (!f.atEnd()) {
            QString line = QString::fromUtf8(f.readLine()).trimmed();
            if (line.startsWith(QStringLiteral("SETD^")))
                line = line.mid(5).replace(QLatin1Char('^'), QLatin1Char(' '));
            const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
            if (words.size() == 2)
                apply(words[0], words[1]);
        }
        return true;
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

    std::optional<QString> value(const QString& path) const
    {
        const auto it = _values.find(path);
        return it == _values.end() ? std::nullopt : std::optional<QString>(it.value());
    }

    void set(const QString& path, const QString& value)
    {
        if (const auto taken = apply(path, value))
            broadcast(QStringLiteral("3:::SETD^") + path + QLatin1Char('^') + *taken, nullptr);
    }

    // The value as the mixer keeps it, or none for what the mixer would ignore.
    std::optional<QString> apply(const QString& path, const QString& value)
    {
        const auto it = _values.find(path);
        bool ok = false;
        const double v = value.toDouble(&ok);
        if (it == _values.end() || !ok || !std::isfinite(v))
            return std::nullopt;
        QString taken;
        if (path.endsWith(QStringLiteral(".mute")) || path.endsWith(QStringLiteral(".dim")))
            taken = v >= 0.5 ? QStringLiteral("1") : QStringLiteral("0");
        else if (path.endsWith(QStringLiteral(".stereoIndex")))
            taken = QString::number(std::clamp(static_cast<int>(std::lround(v)), -1, 1));
        else if (isLevelKey(path))
            taken = v < 0.0 ? QStringLiteral("0") : v > 1.0 ? QStringLiteral("1") : value;
        else
            taken = value;
        *it = taken;
        return taken;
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
        const Layout& l = _layout;
        const unsigned char counts[8] = {static_cast<unsigned char>(l.inputs), static_cast<unsigned char>(l.player),
                                         static_cast<unsigned char>(l.subs),   static_cast<unsigned char>(l.fx),
                                         static_cast<unsigned char>(l.aux),    2,
                                         static_cast<unsigned char>(l.line),   0};
        QByteArray frame(reinterpret_cast<const char*>(counts), 8);
        const double t = _clock.elapsed() / 1000.0;
        int k = 0;
        // Each channel a slow sine at its own rate, so the meters visibly move apart.
        const auto signal = [&] {
            const double s = 0.5 + 0.5 * std::sin(t * (1.0 + 0.37 * k) + k);
            ++k;
            return s * 240.0;
        };
        const auto byte = [](double v) { return static_cast<char>(std::clamp<long>(std::lround(v), 0, 240)); };
        const auto fader = [this](const QString& id) {
            if (_values.value(id + ".mute") == QStringLiteral("1"))
                return 0.0;
            return _values.value(id + ".mix", QStringLiteral("1")).toDouble();
        };
        const char end = static_cast<char>(0xF7);
        const auto mono = [&](const char* prefix, int n) {
            for (int c = 0; c < n; ++c) {
                const double pre = signal();
                const double post = pre * fader(QStringLiteral("%1.%2").arg(QLatin1String(prefix)).arg(c));
                const char block[6] = {byte(pre), byte(pre), byte(post), 0, 0, end};
                frame.append(block, 6);
            }
        };
        const auto stereo = [&](const char* prefix, int n) {
            for (int c = 0; c < n; ++c) {
                const double pre = signal();
                const double post = pre * fader(QStringLiteral("%1.%2").arg(QLatin1String(prefix)).arg(c));
                const char block[7] = {byte(pre), byte(pre * 0.9), byte(post), byte(post * 0.9), 0, 0, end};
                frame.append(block, 7);
            }
        };
        const auto bus = [&](const QString& id) {
            const double pre = signal() * 0.8;
            const char block[5] = {byte(pre), byte(pre * fader(id)), 0, 0, end};
            frame.append(block, 5);
        };
        mono("i", l.inputs);
        mono("p", l.player);
        stereo("s", l.subs);
        stereo("f", l.fx);
        for (int a = 0; a < l.aux; ++a)
            bus(QStringLiteral("a.%1").arg(a));
        bus(QStringLiteral("m"));
        bus(QStringLiteral("m"));
        mono("l", l.line);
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
        QStringList lines{QStringLiteral("SETS^model^") + QLatin1String(_layout.model)};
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
            if (parts.size() < 3 || parts[0] != QStringLiteral("SETD"))
                continue;
            if (const auto taken = apply(parts[1], parts[2]))
                broadcast(QStringLiteral("3:::SETD^") + parts[1] + QLatin1Char('^') + *taken, _echo ? nullptr : from);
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
    Layout _layout;
    bool _echo;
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
    parser.addOption({"model", "Mixer model: ui24, ui16 or ui12.", "model", "ui24"});
    parser.addOption({"inputs", "Input channels, if not the model's.", "count"});
    parser.addOption({"meter-ms", "Meter frame period.", "ms", "50"});
    parser.addOption({"heartbeat-ms", "Heartbeat period.", "ms", "1000"});
    parser.addOption({"link", "Link input N with N+1 (zero-based).", "channel"});
    parser.addOption({"aux-link", "Link aux bus N with N+1 (zero-based).", "bus"});
    parser.addOption({"state", "Start from the values in this file.", "file"});
    parser.addOption({"echo", "Pass a client's own changes back to it too."});
    parser.process(app);

    const QHostAddress bind(parser.value("bind"));
    if (!bind.isLoopback()) {
        std::fprintf(stderr, "soundcraft-standin: only loopback addresses may be bound\n");
        return 2;
    }
    QList<int> links, auxLinks;
    for (const QString& l : parser.values("link"))
        links << l.toInt();
    for (const QString& l : parser.values("aux-link"))
        auxLinks << l.toInt();
    const Layout* layout = nullptr;
    for (const Layout& l : kLayouts)
        if (parser.value("model") == QLatin1String(l.model))
            layout = &l;
    if (!layout) {
        std::fprintf(stderr, "soundcraft-standin: unknown model %s\n", qPrintable(parser.value("model")));
        return 2;
    }
    Layout chosen = *layout;
    if (parser.isSet("inputs"))
        chosen.inputs = std::clamp(parser.value("inputs").toInt(), 1, 64);
    StandIn standIn(bind, static_cast<quint16>(parser.value("port").toUInt()), chosen, links, auxLinks,
                    parser.isSet("echo"));
    if (parser.isSet("state") && !standIn.load(parser.value("state"))) {
        std::fprintf(stderr, "soundcraft-standin: cannot read %s\n", qPrintable(parser.value("state")));
        return 2;
    }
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
            } else if (command == "get" && words.size() >= 2) {
                // What the mixer holds, for a checker to compare with what a client shows.
                QString out = QStringLiteral("value");
                for (qsizetype i = 1; i < words.size(); ++i)
                    out += QLatin1Char(' ') + words[i] + QLatin1Char(' ')
                        + standIn.value(words[i]).value_or(QStringLiteral("-"));
                say(out);
                continue;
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
