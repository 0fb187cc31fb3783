// xair-standin: a UDP OSC responder that plays a Behringer X Air mixer on loopback, for tests
// and demos where no mixer is at hand.
//
//   xair-standin [--port N] [--bind 127.0.0.1] [--name XR18-5E-91-5A] [--model XR18]
//                [--firmware 1.17] [--subscription-ms 10000]
//
// --port 0 picks a free port. When listening it prints "ready <port>" on stdout. It answers
// /xinfo to the sender with ",ssss" (address, name, model, firmware); /xremote (with or without
// a type tag) subscribes the sender for --subscription-ms, up to eight subscribers, to every
// parameter change made by another client; a message with arguments sets a parameter; one
// without arguments on a parameter address is answered with its current value. Only the
// addresses an XR18 has are parameters (channels 01-16 with sends 01-10, where 01-06 feed the
// buses and 07-10 the four FX; /lr; buses 1-6; returns 1-4 and aux; FX sends 1-4); anything else
// is ignored, as the mixer ignores it. Faders start at 0.75, "/…/mix/on" switches at 1 (on,
// not muted).
//
// Control lines on stdin (each answered with "ok <command>" on stdout):
//   stop            stop answering (datagrams are read and dropped)
//   start           answer again
//   restart         close the socket, forget subscribers, listen again on the same port
//   set ADDR VALUE  change a parameter as another client would (VALUE with a dot is a float)
//   quit            exit
// SIGUSR1 toggles answering as "stop"/"start" do. Only loopback addresses may be bound.
#include "osc/osc_codec.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QNetworkDatagram>
#include <QRegularExpression>
#include <QSocketNotifier>
#include <QTimer>
#include <QUdpSocket>

#include <csignal>
#include <cstdio>
#include <unistd.h>

using vantorel::channels::Value;
using vantorel::osc::OscArgument;
using vantorel::osc::OscCodec;

namespace {

volatile std::sig_atomic_t toggleRequested = 0;

bool isMixerAddress(const std::string& address)
{
    static const QRegularExpression parameters(QStringLiteral("^/(ch/(0[1-9]|1[0-6])/mix/(fader|on|(0[1-9]|10)/level)"
                                                              "|lr/mix/(fader|on)"
                                                              "|bus/[1-6]/mix/(fader|on)"
                                                              "|rtn/([1-4]|aux)/mix/(fader|on)"
                                                              "|fxsend/[1-4]/mix/(fader|on))$"));
    return parameters.match(QString::fromStdString(address)).hasMatch();
}

struct Subscriber {
    QHostAddress address;
    quint16 port;
    qint64 expiresAtMs;
};

class StandIn : public QObject {
public:
    StandIn(QHostAddress bind, quint16 port, QStringList identity, int subscriptionMs)
        : _bind(std::move(bind))
        , _port(port)
        , _identity(std::move(identity))
        , _subscriptionMs(subscriptionMs)
    {
        _clock.start();
    }

    bool listen()
    {
        _socket = new QUdpSocket(this);
        if (!_socket->bind(_bind, _port)) {
            std::fprintf(stderr, "xair-standin: cannot bind %s:%u: %s\n", qPrintable(_bind.toString()), _port,
                         qPrintable(_socket->errorString()));
            return false;
        }
        _port = _socket->localPort();
        connect(_socket, &QUdpSocket::readyRead, this, &StandIn::readPending);
        return true;
    }

    void restart()
    {
        _subscribers.clear();
        delete _socket;
        _socket = nullptr;
        if (!listen())
            QCoreApplication::exit(1);
    }

    quint16 port() const { return _port; }
    bool answering = true;

    // A change made by someone else: everybody subscribed hears it.
    void setFromConsole(const std::string& address, const Value& value)
    {
        _values[address] = value;
        push(address, value, QHostAddress(), 0);
    }

private:
    void readPending()
    {
        while (_socket && _socket->hasPendingDatagrams()) {
            const QNetworkDatagram d = _socket->receiveDatagram();
            if (!d.isValid() || !answering)
                continue;
            handle(d);
        }
    }

    void handle(const QNetworkDatagram& d)
    {
        const QByteArray data = d.data();
        // /xremote is accepted without a type tag, as old clients send it; decode would refuse that.
        const QByteArray address = data.left(data.indexOf('\0'));
        if (address == "/xremote") {
            subscribe(d.senderAddress(), static_cast<quint16>(d.senderPort()));
            return;
        }
        vantorel::osc::OscMessage message;
        try {
            message = OscCodec::decode(data);
        } catch (const std::exception&) {
            return;
        }
        if (message.address == "/xinfo") {
            std::vector<Value> args;
            for (const auto& s : _identity)
                args.emplace_back(s.toStdString());
            reply(d, OscCodec::encode("/xinfo", args));
            return;
        }
        if (!isMixerAddress(message.address))
            return;
        if (message.arguments.empty()) {
            const auto value = valueOf(message.address);
            if (!value.is_null())
                reply(d, OscCodec::encode(message.address, {value}));
            return;
        }
        Value value;
        const auto& first = message.arguments.front();
        if (const auto* i = std::get_if<std::int32_t>(&first))
            value = *i;
        else if (const auto* f = std::get_if<double>(&first))
            value = *f;
        else
            value = std::get<std::string>(first);
        _values[message.address] = value;
        push(message.address, value, d.senderAddress(), static_cast<quint16>(d.senderPort()));
    }

    Value valueOf(const std::string& address) const
    {
        if (const auto it = _values.find(address); it != _values.end())
            return it->second;
        if (address.ends_with("/mix/on"))
            return Value(1);
        if (address.ends_with("/fader") || address.ends_with("/level"))
            return Value(0.75);
        return Value();
    }

    void subscribe(const QHostAddress& address, quint16 port)
    {
        const qint64 now = _clock.elapsed();
        std::erase_if(_subscribers, [now](const Subscriber& s) { return s.expiresAtMs <= now; });
        for (auto& s : _subscribers) {
            if (s.address.isEqual(address) && s.port == port) {
                s.expiresAtMs = now + _subscriptionMs;
                return;
            }
        }
        if (_subscribers.size() < 8)
            _subscribers.push_back({address, port, now + _subscriptionMs});
    }

    void push(const std::string& address, const Value& value, const QHostAddress& from, quint16 fromPort)
    {
        const qint64 now = _clock.elapsed();
        const QByteArray datagram = OscCodec::encode(address, {value});
        for (const auto& s : _subscribers) {
            if (s.expiresAtMs <= now || (s.address.isEqual(from) && s.port == fromPort))
                continue;
            _socket->writeDatagram(datagram, s.address, s.port);
        }
    }

    void reply(const QNetworkDatagram& to, const QByteArray& datagram)
    {
        _socket->writeDatagram(datagram, to.senderAddress(), static_cast<quint16>(to.senderPort()));
    }

    QHostAddress _bind;
    quint16 _port;
    QStringList _identity;
    int _subscriptionMs;
    QUdpSocket* _socket = nullptr;
    QElapsedTimer _clock;
    std::vector<Subscriber> _subscribers;
    std::map<std::string, Value> _values;
};

void say(const QString& line)
{
    std::fprintf(stdout, "%s\n", qPrintable(line));
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({"port", "UDP port (0: any free one).", "port", "10024"});
    parser.addOption({"bind", "Loopback address to listen on.", "address", "127.0.0.1"});
    parser.addOption({"name", "Device name.", "name", "XR18-5E-91-5A"});
    parser.addOption({"model", "Model.", "model", "XR18"});
    parser.addOption({"firmware", "Firmware version.", "version", "1.17"});
    parser.addOption({"subscription-ms", "How long /xremote lasts.", "ms", "10000"});
    parser.process(app);

    const QHostAddress bind(parser.value("bind"));
    if (!bind.isLoopback()) {
        std::fprintf(stderr, "xair-standin: only loopback addresses may be bound\n");
        return 2;
    }
    const QStringList identity
        = {bind.toString(), parser.value("name"), parser.value("model"), parser.value("firmware")};
    StandIn standIn(bind, static_cast<quint16>(parser.value("port").toUInt()), identity,
                    parser.value("subscription-ms").toInt());
    if (!standIn.listen())
        return 1;

    std::signal(SIGUSR1, [](int) { toggleRequested = 1; });
    QTimer signalPoll;
    QObject::connect(&signalPoll, &QTimer::timeout, [&] {
        if (toggleRequested) {
            toggleRequested = 0;
            standIn.answering = !standIn.answering;
        }
    });
    signalPoll.start(50);

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray pending;
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[1024];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            input.setEnabled(false);  // stdin closed: keep running until killed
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
            if (command == "stop") {
                standIn.answering = false;
            } else if (command == "start") {
                standIn.answering = true;
            } else if (command == "restart") {
                standIn.restart();
            } else if (command == "set" && words.size() == 3) {
                const QString v = words[2];
                standIn.setFromConsole(words[1].toStdString(),
                                       v.contains('.') ? Value(v.toDouble()) : Value(v.toInt()));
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
