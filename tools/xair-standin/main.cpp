// xair-standin: a UDP OSC responder that plays a Behringer X Air mixer on loopback, for tests
// and demos where no mixer is at hand.
//
//   xair-standin [--port N] [--bind 127.0.0.1] [--name XR18-5E-91-5A] [--model XR18]
//                [--firmware 1.17] [--subscription-ms 10000] [--state FILE] [--echo]
//                [--meter-ms 50]
//
// --port 0 picks a free port. When listening it prints "ready <port>" on stdout. It answers, as
// the X Air remote-control protocol describes, to the sender: /xinfo with ",ssss" (address,
// name, model, firmware), /info with ",ssss" (server version, name, model, firmware), /status
// with ",sss" ("active", address, name). /xremote (with or without a type tag) subscribes the
// sender for --subscription-ms, up to eight subscribers, to every parameter change made by
// another client (--echo: by the subscriber itself too, which the mixer is not known to do).
// "/meters ,s /meters/1" subscribes the sender for the same time to the all-channels meter
// batch, sent every --meter-ms as one blob: a little-endian count (40) and 40 little-endian
// 16-bit values in 1/256 dB (16 inputs, 5 stereo returns, 6 buses, 4 FX sends, main L/R,
// monitor L/R); an input's value follows its fader and mute and moves a little with time.
// A message with an argument sets a parameter if it exists and the value is in range (a fader
// or send level: one float 0..1; an "on" switch: one integer 0 or 1), else it is ignored; one
// without arguments on a parameter address is answered with its current value. Only the
// addresses an XR18 has are parameters (channels 01-16 with sends 01-10, where 01-06 feed the
// buses and 07-10 the four FX; /lr; buses 1-6; returns 1-4 and aux; FX sends 1-4); anything else
// is ignored, as the mixer ignores it. Faders start at 0.75, "/…/mix/on" switches at 1 (on,
// not muted). --state FILE starts from other values: one "ADDRESS VALUE" per line (a value with
// a dot is a float); a line the mixer would refuse stops the program with its line number.
//
// Control lines on stdin (each answered with "ok <command>" on stdout):
//   stop            stop answering (datagrams are read and dropped)
//   start           answer again
//   restart         close the socket, forget subscribers, listen again on the same port
//   set ADDR VALUE  change a parameter as another client would (VALUE with a dot is a float)
//   get ADDR...     answers "value ADDR VALUE" for each (VALUE "-" for no such parameter)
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

#include <QFile>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <optional>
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

// The value a set would store, or none when the mixer would ignore it.
std::optional<Value> acceptedValue(const std::string& address, const OscArgument& argument)
{
    if (address.ends_with("/mix/on")) {
        const auto* i = std::get_if<std::int32_t>(&argument);
        if (!i || (*i != 0 && *i != 1))
            return std::nullopt;
        return Value(*i);
    }
    const auto* f = std::get_if<double>(&argument);
    if (!f || !(*f >= 0.0 && *f <= 1.0))
        return std::nullopt;
    return Value(*f);
}

struct Subscriber {
    QHostAddress address;
    quint16 port;
    qint64 expiresAtMs;
};

class StandIn : public QObject {
public:
    StandIn(QHostAddress bind, quint16 port, QStringList identity, int subscriptionMs, bool echo, int meterMs)
        : _bind(std::move(bind))
        , _port(port)
        , _identity(std::move(identity))
        , _subscriptionMs(subscriptionMs)
        , _echo(echo)
    {
        _clock.start();
        _meterTimer.setInterval(meterMs);
        connect(&_meterTimer, &QTimer::timeout, this, &StandIn::sendMeters);
        _meterTimer.start();
    }

    // Loads a state file; answers the first line the mixer would refuse (0: all taken).
    int load(const QString& path, QString& error)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
            error = file.errorString();
            return -1;
        }
        int number = 0;
        while (!file.atEnd()) {
            ++number;
            const QString line = QString::fromUtf8(file.readLine()).trimmed();
            if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
                continue;
            const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
            if (words.size() != 2 || !isMixerAddress(words[0].toStdString())) {
                error = line;
                return number;
            }
            const OscArgument argument = words[1].contains(QLatin1Char('.')) ? OscArgument(words[1].toDouble())
                                                                             : OscArgument(words[1].toInt());
            const auto value = acceptedValue(words[0].toStdString(), argument);
            if (!value) {
                error = line;
                return number;
            }
            _values[words[0].toStdString()] = *value;
        }
        return 0;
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
        _meterSubscribers.clear();
        delete _socket;
        _socket = nullptr;
        if (!listen())
            QCoreApplication::exit(1);
    }

    quint16 port() const { return _port; }
    bool answering = true;
    // What the mixer holds, for a checker to compare with what a client shows: "value ADDR
    // VALUE" for each address, "-" for one that is not a parameter.
    QString describe(const QStringList& addresses) const
    {
        QString out = QStringLiteral("value");
        for (const QString& a : addresses) {
            const Value v = isMixerAddress(a.toStdString()) ? valueOf(a.toStdString()) : Value();
            out += QLatin1Char(' ') + a + QLatin1Char(' ')
                + (v.is_null() ? QStringLiteral("-") : QString::fromStdString(v.dump()));
        }
        return out;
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
            subscribe(_subscribers, d.senderAddress(), static_cast<quint16>(d.senderPort()));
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
        if (message.address == "/info") {
            const std::vector<Value> args = {Value("V0.04"), Value(_identity[1].toStdString()),
                                             Value(_identity[2].toStdString()), Value(_identity[3].toStdString())};
            reply(d, OscCodec::encode("/info", args));
            return;
        }
        if (message.address == "/status") {
            const std::vector<Value> args
                = {Value("active"), Value(_identity[0].toStdString()), Value(_identity[1].toStdString())};
            reply(d, OscCodec::encode("/status", args));
            return;
        }
        if (message.address == "/meters") {
            const auto* id = message.arguments.empty() ? nullptr : std::get_if<std::string>(&message.arguments[0]);
            if (id && *id == "/meters/1")
                subscribe(_meterSubscribers, d.senderAddress(), static_cast<quint16>(d.senderPort()));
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
        const auto value = acceptedValue(message.address, message.arguments.front());
        if (!value)
            return;
        _values[message.address] = *value;
        if (_echo)
            push(message.address, *value, QHostAddress(), 0);
        else
            push(message.address, *value, d.senderAddress(), static_cast<quint16>(d.senderPort()));
    }

    // One batch of /meters/1 to every meter subscriber.
    void sendMeters()
    {
        const qint64 now = _clock.elapsed();
        std::erase_if(_meterSubscribers, [now](const Subscriber& s) { return s.expiresAtMs <= now; });
        if (!_socket || !answering || _meterSubscribers.empty())
            return;
        constexpr int kValues = 40;
        std::vector<std::uint8_t> blob;
        blob.reserve(4 + 2 * kValues);
        for (int shift : {0, 8, 16, 24})
            blob.push_back(static_cast<std::uint8_t>(kValues >> shift));
        for (int k = 0; k < kValues; ++k) {
            const std::int16_t value = meterValue(k, now);
            blob.push_back(static_cast<std::uint8_t>(value & 0xFF));
            blob.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
        }
        const QByteArray datagram = OscCodec::encode("/meters/1", {Value::binary(std::move(blob))});
        for (const auto& s : _meterSubscribers)
            _socket->writeDatagram(datagram, s.address, s.port);
    }

    // An input plays a signal that its fader sets (0.75, 0 dB on the fader, about -12 dBFS) and
    // its mute silences, moving a few dB with time so a meter visibly lives; the rest is silent.
    std::int16_t meterValue(int position, qint64 nowMs) const
    {
        constexpr std::int16_t kSilence = -128 * 256;
        if (position >= 16)
            return kSilence;
        const std::string channel
            = QStringLiteral("/ch/%1/mix/").arg(position + 1, 2, 10, QLatin1Char('0')).toStdString();
        const Value on = valueOf(channel + "on");
        const double fader = valueOf(channel + "fader").get<double>();
        if (on.get<int>() == 0 || fader <= 0.0)
            return kSilence;
        const double wave = 6.0 * std::sin(nowMs / 700.0 + position);
        const double db = std::clamp(-24.0 + 16.0 * fader + wave - 3.0 * position / 16.0, -127.0, 0.0);
        return static_cast<std::int16_t>(std::lround(db * 256.0));
    }

    void subscribe(std::vector<Subscriber>& subscribers, const QHostAddress& address, quint16 port)
    {
        const qint64 now = _clock.elapsed();
        std::erase_if(subscribers, [now](const Subscriber& s) { return s.expiresAtMs <= now; });
        for (auto& s : subscribers) {
            if (s.address.isEqual(address) && s.port == port) {
                s.expiresAtMs = now + _subscriptionMs;
                return;
            }
        }
        if (subscribers.size() < 8)
            subscribers.push_back({address, port, now + _subscriptionMs});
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
    bool _echo;
    QUdpSocket* _socket = nullptr;
    QElapsedTimer _clock;
    QTimer _meterTimer;
    std::vector<Subscriber> _subscribers;
    std::vector<Subscriber> _meterSubscribers;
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
    parser.addOption({"subscription-ms", "How long /xremote and /meters last.", "ms", "10000"});
    parser.addOption({"state", "Start from the values in this file.", "file"});
    parser.addOption({"echo", "Push a client's own changes back to it too."});
    parser.addOption({"meter-ms", "Period of the meter batches.", "ms", "50"});
    parser.process(app);

    const QHostAddress bind(parser.value("bind"));
    if (!bind.isLoopback()) {
        std::fprintf(stderr, "xair-standin: only loopback addresses may be bound\n");
        return 2;
    }
    const QStringList identity
        = {bind.toString(), parser.value("name"), parser.value("model"), parser.value("firmware")};
    StandIn standIn(bind, static_cast<quint16>(parser.value("port").toUInt()), identity,
                    parser.value("subscription-ms").toInt(), parser.isSet("echo"), parser.value("meter-ms").toInt());
    if (parser.isSet("state")) {
        QString error;
        if (const int line = standIn.load(parser.value("state"), error); line != 0) {
            if (line < 0)
                std::fprintf(stderr, "xair-standin: cannot read %s: %s\n", qPrintable(parser.value("state")),
                             qPrintable(error));
            else
                std::fprintf(stderr, "xair-standin: %s:%d: not a value the mixer takes: %s\n",
                             qPrintable(parser.value("state")), line, qPrintable(error));
            return 2;
        }
    }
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
                OscArgument argument(v.toInt());
                if (v.contains('.'))
                    argument = v.toDouble();
                const auto value = acceptedValue(words[1].toStdString(), argument);
                if (!value || !isMixerAddress(words[1].toStdString())) {
                    say("error " + line);
                    continue;
                }
                standIn.setFromConsole(words[1].toStdString(), *value);
            } else if (command == "get" && words.size() >= 2) {
                say(standIn.describe(words.mid(1)));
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
