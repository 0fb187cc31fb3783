// qlab-standin: plays QLab 5 on its OSC API (TCP with SLIP framing, and UDP) for the Linux shell,
// the tests and the benchmarks. Loads a show from JSON; README.md gives the command line.
#include "bonjour_announcer.h"
#include "control_channel.h"
#include "request_handler.h"
#include "standin_show.h"

#include "osc/slip_framer.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QHostInfo>
#include <QNetworkDatagram>
#include <QPointer>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUdpSocket>

#include <cstdio>
#include <map>
#include <memory>

#include <net/if.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace qlabstandin;
using vantorel::osc::SlipFramer;

namespace {

// Bounds on what peers can make the stand-in hold.
constexpr qsizetype kMaxShowFileBytes = 16 << 20;
// Serves both as the size of one read and as the socket's read buffer, so a fast sender is held
// back by TCP instead of filling memory.
constexpr qint64 kReadChunk = 64 * 1024;
constexpr qint64 kMaxUnsentBytes = 8 << 20;  // a TCP peer that stops reading is cut off past this

// Flushes after each line, because stdout into a pipe is buffered in blocks and a program waiting
// for the "ready" line would not see it.
void say(const std::string& line)
{
    std::fprintf(stdout, "%s\n", line.c_str());
    std::fflush(stdout);
}

// Returns the exit status, so that main can leave with `return fail(...)`.
int fail(const QString& message)
{
    std::fprintf(stderr, "qlab-standin: %s\n", qPrintable(message));
    return 2;
}

// Global because a signal handler gets no context. onSignal writes to end 1, and a notifier in
// main watches end 0.
int signalPipe[2] = {-1, -1};

// Does nothing but write one byte: write() may be called from a signal handler, while Qt's
// functions may not. The event loop does the real work later.
void onSignal(int)
{
    const char c = 1;
    [[maybe_unused]] const auto written = ::write(signalPipe[1], &c, 1);
}

// What main keeps for one TCP client. The socket belongs to the server, so the QPointer only
// watches it and turns null when it is destroyed.
struct Connection {
    QPointer<QTcpSocket> socket;
    SlipFramer framer;
    // The framer's drop count at the last report; a difference means new drops to tell of.
    std::size_t reportedDrops = 0;
    // Set once the peer is given up, so that nothing more is queued while the abort is still
    // pending.
    bool cutOff = false;
};

}  // namespace

// Checks the options, loads the show, opens both sockets, wires them to the handler, then runs the
// event loop. Bad options or an unusable show end it with status 2 before any socket is opened.
// The lambdas below capture locals by reference, so the order of declaration matters: locals are
// destroyed in reverse.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("qlab-standin"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Plays QLab 5's OSC API on TCP (SLIP) and UDP."));
    parser.addHelpOption();
    // Adds the option to the parser and hands back a copy to look it up with later. Without
    // `value` it is a plain flag.
    auto option = [&](const char* name, const char* help, const char* value = nullptr, const char* fallback = nullptr) {
        QCommandLineOption o(QString::fromLatin1(name), QString::fromLatin1(help));
        if (value) {
            o.setValueName(QString::fromLatin1(value));
            if (fallback)
                o.setDefaultValue(QString::fromLatin1(fallback));
        }
        parser.addOption(o);
        return o;
    };
    const auto showOption = option("show", "Show file (JSON).", "file");
    const auto portOption = option("osc-port", "TCP and UDP port; 0 picks a free one.", "port", "53000");
    const auto bindOption = option("bind", "Address to listen on.", "address", "127.0.0.1");
    const auto replyPortOption = option("udp-reply-port", "Where UDP replies go by default.", "port", "53001");
    const auto speedOption = option("speed", "Show clock speed factor.", "factor", "1");
    const auto duplicateOption
        = option("duplicate-interval", "Seconds within which a repeat is dropped; 0: off.", "seconds", "0.1");
    const auto badpassOption = option("badpass-delay", "First wrong-passcode delay; 0: off.", "seconds", "0.25");
    const auto repeatOption
        = option("update-repeat", "Seconds until a cue's updates come again; 0: once.", "seconds", "0.1");
    const auto plainOkOption = option("plain-ok", "/connect answers \"ok\" without the rights.");
    const auto actionRightOption = option("action-right", "The right actions need.", "right", "control");
    const auto percentOption = option("percent-scale", "percentActionElapsed scale (1 or 100).", "factor", "1");
    const auto forgetOption
        = option("udp-forget-after", "Seconds of silence before a UDP client is forgotten.", "seconds", "61");
    const auto datagramOption
        = option("udp-max-datagram", "Largest UDP reply sent; larger ones are dropped.", "bytes", "9216");
    const auto packetOption
        = option("max-packet", "Largest TCP packet read; larger ones are dropped.", "bytes", "1048576");
    const auto connectionsOption = option("max-connections", "TCP connections held at once.", "count", "32");
    const auto bonjourOption = option("bonjour", "Announce _qlab._tcp and _qlab._udp over Bonjour.");
    const auto bonjourNameOption = option("bonjour-name", "The announced name.", "name");
    const auto bonjourInterfaceOption = option("bonjour-interface", "Announce on this interface only.", "name");
    const auto verboseOption = option("verbose", "Print every message received.");
    parser.process(app);

    if (!parser.isSet(showOption))
        return fail(QStringLiteral("--show <file> is required"));
    QFile file(parser.value(showOption));
    if (!file.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("cannot read %1: %2").arg(file.fileName(), file.errorString()));
    // Tested before readAll(), so an oversized file is not loaded just to be refused.
    if (file.size() > kMaxShowFileBytes)
        return fail(QStringLiteral("%1 is larger than 16 MB").arg(file.fileName()));
    Show show;
    // Catches both text that is not JSON and JSON that does not make a show.
    try {
        show = Show::fromJson(Json::parse(file.readAll().toStdString()));
    } catch (const std::exception& e) {
        return fail(QStringLiteral("%1 is not a usable show: %2").arg(file.fileName(), QString::fromUtf8(e.what())));
    }

    // Text that is no number clears ok, and NaN fails the comparison with min, so both are
    // refused.
    auto real = [&](const QCommandLineOption& o, double min, double* out) {
        bool ok = false;
        *out = parser.value(o).toDouble(&ok);
        return ok && *out >= min;
    };
    // The unsigned conversion refuses a minus sign, so "-1" fails here and does not wrap to a huge
    // number.
    auto whole = [&](const QCommandLineOption& o, qulonglong min, qulonglong max, qulonglong* out) {
        bool ok = false;
        *out = parser.value(o).toULongLong(&ok);
        return ok && *out >= min && *out <= max;
    };
    HandlerSettings settings;
    double speed = 1;
    qulonglong port = 0, replyPort = 0, maxDatagram = 0, maxPacket = 0, maxConnections = 0;
    if (!real(speedOption, 1e-6, &speed))
        return fail(QStringLiteral("--speed must be a positive number"));
    // Zero is allowed where it switches a feature off. The forget time and the percent scale must
    // stay above zero, hence their small minimums.
    if (!real(duplicateOption, 0, &settings.duplicateInterval) || !real(badpassOption, 0, &settings.badpassDelay)
        || !real(repeatOption, 0, &settings.updateRepeat) || !real(forgetOption, 0.001, &settings.udpForgetAfter)
        || !real(percentOption, 1e-9, &settings.percentScale))
        return fail(QStringLiteral("time and scale options need a number of 0 or more"));
    // Port 0 means "choose one" for listening, but a reply cannot be sent to it, so the reply port
    // starts at 1.
    if (!whole(portOption, 0, 65535, &port) || !whole(replyPortOption, 1, 65535, &replyPort))
        return fail(QStringLiteral("ports must be numbers up to 65535"));
    // 65507 is the largest payload of a UDP datagram over IPv4: 65535 less 20 bytes of IP header
    // and 8 of UDP header.
    if (!whole(datagramOption, 64, 65507, &maxDatagram) || !whole(packetOption, 64, 64 << 20, &maxPacket)
        || !whole(connectionsOption, 1, 1024, &maxConnections))
        return fail(QStringLiteral("--udp-max-datagram, --max-packet or --max-connections is out of range"));
    const auto actionRight = parseRights(parser.value(actionRightOption).toStdString());
    // Zero must be refused: the handler tests (rights & need) == need, which any connected client
    // would pass with need 0.
    if (!actionRight || *actionRight == 0)
        return fail(QStringLiteral("--action-right must be view, edit or control"));
    settings.actionRight = *actionRight;
    settings.plainOk = parser.isSet(plainOkOption);
    settings.udpReplyPort = static_cast<std::uint16_t>(replyPort);
    const QHostAddress bindAddress(parser.value(bindOption));
    if (bindAddress.isNull())
        return fail(QStringLiteral("--bind needs an IP address"));

    // TCP and UDP on the same port, as QLab listens; port 0 lets the system choose one free for both.
    QTcpServer server;
    QUdpSocket udp;
    // TCP picks the port and UDP then tries the same number. If UDP finds it taken, a fixed port
    // is an error, while port 0 gets a fresh choice, up to 20 times.
    for (int attempt = 0; attempt < 20; ++attempt) {
        if (!server.listen(bindAddress, static_cast<quint16>(port)))
            return fail(QStringLiteral("cannot listen on TCP %1:%2: %3")
                            .arg(bindAddress.toString())
                            .arg(port)
                            .arg(server.errorString()));
        if (udp.bind(bindAddress, server.serverPort(), QAbstractSocket::DontShareAddress))
            break;
        server.close();
        if (port != 0)
            return fail(QStringLiteral("cannot listen on UDP %1:%2: %3")
                            .arg(bindAddress.toString())
                            .arg(port)
                            .arg(udp.errorString()));
    }
    // After 20 failed attempts the server has been closed again, which is how running out of tries
    // shows here.
    if (!server.isListening() || udp.state() != QAbstractSocket::BoundState)
        return fail(QStringLiteral("found no port free for both TCP and UDP"));
    // Asked of the server, since `port` may still be 0. This number goes into the /workspaces
    // answer, the announcement and the ready line.
    const quint16 listenPort = server.serverPort();
    settings.port = listenPort;

    // A monotonic clock, so changes to the system time do not disturb the show. The speed factor
    // goes to the show only; the handler gets plain seconds, so its delays keep their length at
    // any speed.
    QElapsedTimer clock;
    clock.start();
    auto now = [&clock] { return clock.nsecsElapsed() / 1e9; };
    show.setClock(now, speed);

    // TCP clients only, under the ids the handler gave them. UDP clients are known to the handler
    // alone.
    std::map<ClientID, std::unique_ptr<Connection>> connections;
    // The handler needs `send` to be built and `send` needs the handler. The pointer breaks the
    // circle and must be set before the first packet goes out.
    RequestHandler* handlerPtr = nullptr;
    auto send = [&](ClientID to, const QByteArray& packet) {
        if (handlerPtr->isUdp(to)) {
            // Too large for one datagram: it never arrives, and nothing says so.
            if (packet.size() > static_cast<qsizetype>(maxDatagram)) {
                say("udp reply dropped: " + std::to_string(packet.size()) + " bytes");
                return;
            }
            // Goes to the client's reply port, not to the port its message came from.
            udp.writeDatagram(packet, QHostAddress(QString::fromStdString(handlerPtr->host(to))),
                              handlerPtr->replyPort(to));
            return;
        }
        auto it = connections.find(to);
        if (it == connections.end() || !it->second->socket || it->second->cutOff)
            return;
        QTcpSocket* socket = it->second->socket;
        // Looks at the backlog before adding to it, so one more packet can go past the limit
        // before the connection is cut.
        if (socket->bytesToWrite() > kMaxUnsentBytes) {
            // Not from inside the handler's loop over its sessions: the socket goes on the next turn.
            it->second->cutOff = true;
            say("connection cut off: it stopped reading");
            // abort() emits disconnected at once, and that slot erases the session. sendUpdates
            // may be walking the sessions at this moment, so the call is queued.
            QMetaObject::invokeMethod(socket, &QTcpSocket::abort, Qt::QueuedConnection);
            return;
        }
        socket->write(SlipFramer::encode(packet));
    };
    RequestHandler handler(show, settings, now, send);
    handlerPtr = &handler;
    const bool verbose = parser.isSet(verboseOption);
    handler.onEvent = [](const std::string& line) { say(line); };

    auto logIn = [&](const char* transport, const QByteArray& packet) {
        if (!verbose)
            return;
        // An OSC address ends at its first zero byte. At most 200 bytes are printed, also when no
        // zero byte is found.
        const qsizetype end = packet.indexOf('\0');
        QByteArray address
            = packet.left(end < 0 ? std::min<qsizetype>(packet.size(), 200) : std::min<qsizetype>(end, 200));
        // Unprintable bytes become '?', so a newline in a packet cannot break the log line in two.
        for (char& c : address)
            if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F)
                c = '?';
        say(std::string("in ") + transport + " " + address.toStdString());
    };

    QObject::connect(&server, &QTcpServer::newConnection, &server, [&] {
        // One signal can stand for several waiting connections, so the queue is emptied.
        while (QTcpSocket* socket = server.nextPendingConnection()) {
            if (connections.size() >= maxConnections) {
                say("connection refused: too many");
                socket->abort();
                socket->deleteLater();
                continue;
            }
            socket->setReadBufferSize(kReadChunk);
            const ClientID id = handler.openTcpClient(socket->peerAddress().toString().toStdString());
            auto connection = std::make_unique<Connection>();
            connection->socket = socket;
            connection->framer = SlipFramer(static_cast<std::size_t>(maxPacket));
            // Stays valid until the disconnected slot erases the entry, because the map holds a
            // pointer and the Connection itself never moves.
            Connection* c = connection.get();
            connections[id] = std::move(connection);
            // Ends the handler's session before the connection goes. From then on neither updates
            // nor replies find this id.
            QObject::connect(socket, &QTcpSocket::disconnected, socket, [&, id, socket] {
                handler.closeClient(id);
                connections.erase(id);
                socket->deleteLater();
            });
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [&, id, c, socket] {
                // The count(id) test comes before each use of c, since a disconnect removes the
                // object it points to.
                while (socket->bytesAvailable() > 0 && connections.count(id)) {
                    const QByteArray chunk = socket->read(kReadChunk);
                    if (chunk.isEmpty())
                        break;
                    for (const QByteArray& packet : c->framer.feed(chunk)) {
                        logIn("tcp", packet);
                        handler.handle(id, packet);
                    }
                    // Compares totals, so several frames lost in one chunk give a single line.
                    if (c->framer.droppedFrames() != c->reportedDrops) {
                        c->reportedDrops = c->framer.droppedFrames();
                        say("tcp packet dropped: too large or badly escaped");
                    }
                }
            });
        }
    });

    QObject::connect(&udp, &QUdpSocket::readyRead, &udp, [&] {
        while (udp.hasPendingDatagrams()) {
            const QNetworkDatagram datagram = udp.receiveDatagram(65536);
            if (!datagram.isValid())
                continue;
            // The sender's address without its port names the client, so two programs on one host
            // share a session and its settings.
            const ClientID id = handler.udpClient(datagram.senderAddress().toString().toStdString());
            // The handler already holds as many UDP clients as it allows; the datagram is ignored
            // without a reply.
            if (id == 0)
                continue;
            logIn("udp", datagram.data());
            handler.handle(id, datagram.data());
        }
    });

    // Drives cue endings, repeated updates and the forgetting of UDP clients. Each of these can
    // therefore come up to about 10 ms late.
    QTimer ticker;
    ticker.setInterval(10);
    QObject::connect(&ticker, &QTimer::timeout, &ticker, [&] { handler.tick(); });
    ticker.start();

    // The control channel: what an operator would do in QLab's own window.
    ControlChannel control(show, handler);
    control.onLine = [](const std::string& line) { say(line); };
    // Queued, so that run() returns and its "ok" is printed before the loop is told to end.
    control.onQuit = [&] {
        QMetaObject::invokeMethod(
            &app, [&] { app.exit(0); }, Qt::QueuedConnection);
    };
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &input, [&] {
        char buffer[4096];
        // Takes what is there, whole lines or not; the control channel joins the pieces.
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            // At end of input the descriptor stays readable, and an enabled notifier would fire
            // without pause.
            input.setEnabled(false);  // no more commands; QLab keeps running
            return;
        }
        control.feed(std::string_view(buffer, static_cast<std::size_t>(n)));
    });

    // QLab quitting closes its workspaces and tells subscribers so.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0)
        return fail(QStringLiteral("cannot watch for signals"));
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // Installed after the socket pair exists, so onSignal has a descriptor to write to.
    for (int s : {SIGTERM, SIGINT, SIGHUP})
        sigaction(s, &action, nullptr);
    ::signal(SIGPIPE, SIG_IGN);
    QSocketNotifier signalNotifier(signalPipe[0], QSocketNotifier::Read);
    // A signal ends the run the same way as the quit command, so clients still get their farewell
    // below.
    QObject::connect(&signalNotifier, &QSocketNotifier::activated, &signalNotifier, [&] { control.onQuit(); });

    std::unique_ptr<BonjourAnnouncer> bonjour;
    if (parser.isSet(bonjourOption)) {
        bonjour = std::make_unique<BonjourAnnouncer>();
        QObject::connect(bonjour.get(), &BonjourAnnouncer::registered, [](const QString& type, const QString& name) {
            say("bonjour registered " + type.toStdString() + " " + name.toStdString());
        });
        QObject::connect(bonjour.get(), &BonjourAnnouncer::failed, [](const QString& type, int error) {
            say("bonjour failed " + type.toStdString() + " " + std::to_string(error));
        });
        const QString name
            = parser.isSet(bonjourNameOption) ? parser.value(bonjourNameOption) : QHostInfo::localHostName();
        // 0 stands for every interface in DNS-SD, and if_nametoindex also returns 0 for an unknown
        // name. Without the test below, a misspelt name would announce everywhere.
        std::uint32_t interfaceIndex = 0;
        if (parser.isSet(bonjourInterfaceOption)) {
            interfaceIndex = ::if_nametoindex(parser.value(bonjourInterfaceOption).toLocal8Bit().constData());
            if (interfaceIndex == 0)
                return fail(QStringLiteral("no interface named %1").arg(parser.value(bonjourInterfaceOption)));
        }
        QString error;
        if (!bonjour->start(name, listenPort, interfaceIndex, &error)) {
            say("bonjour unavailable: " + error.toStdString());
            bonjour.reset();
        }
    }

    // Printed when both sockets are listening. With --osc-port 0 this is where a caller learns the
    // port.
    say("ready tcp=" + std::to_string(listenPort) + " udp=" + std::to_string(listenPort)
        + " workspaces=" + std::to_string(show.workspaces().size()));
    const int rc = app.exec();

    // Queues the closing messages. The event loop has ended and will not send them, so each socket
    // gets up to 200 ms to write them out.
    handler.quit();
    for (auto& [id, c] : connections)
        if (c->socket && !c->cutOff)
            c->socket->waitForBytesWritten(200);
    // The sockets die with the server after the handler: nothing may reach the handler then.
    for (auto& [id, c] : connections)
        if (c->socket)
            QObject::disconnect(c->socket, nullptr, nullptr, nullptr);
    connections.clear();
    say("quit");
    return rc;
}
