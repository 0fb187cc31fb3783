/*
 * Plays the device's end of the remote protocol, driven by text lines and reporting on stdout.
 * control() turns a line into a datagram or TCP bytes; in the other direction readDatagrams()
 * feeds receive(), which prints each datagram and collects layout packets per transfer id in
 * _transfers until the end packet makes finishTransfer() join and check them. open() has to
 * succeed before datagrams can flow, while the TCP connection is made on first use.
 */
#include "remote_device.h"

#include <QNetworkDatagram>

#include <cstdio>

using Json = nlohmann::ordered_json;

void printLine(const QString& line)
{
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    // Stdout is fully buffered when it is a pipe, so without the flush a program waiting for this
    // line would not see it yet.
    std::fflush(stdout);
}

RemoteDevice::RemoteDevice(QHostAddress host, quint16 port, QString passcode, QHostAddress bind)
    : _host(std::move(host))
    , _port(port)
    , _passcode(std::move(passcode))
    , _bind(std::move(bind))
{
}

bool RemoteDevice::open(QString* error)
{
    _udp = std::make_unique<QUdpSocket>();
    // Port 0 lets the system pick a free port, which the "ready" line reports. Binding comes
    // before connectToHost so that the datagrams leave from the chosen address.
    if (!_udp->bind(_bind, 0)) {
        *error = _udp->errorString();
        return false;
    }
    _udp->connectToHost(_host, _port);
    connect(_udp.get(), &QUdpSocket::readyRead, this, [this] { readDatagrams(); });
    printLine(QStringLiteral("ready %1").arg(_udp->localPort()));
    return true;
}

void RemoteDevice::readDatagrams()
{
    while (_udp && _udp->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = _udp->receiveDatagram();
        if (!datagram.isValid())
            return;
        receive(datagram.data());
    }
}

void RemoteDevice::receive(const QByteArray& datagram)
{
    printLine(QStringLiteral("recv ") + QString::fromUtf8(datagram));
    const Json message = Json::parse(datagram.constData(), datagram.constData() + datagram.size(), nullptr, false);
    if (message.is_discarded() || !message.is_object()) {
        printLine(QStringLiteral("bad-datagram"));
        return;
    }
    const std::string type = message.value("type", "");
    if (type != "layoutStart" && type != "layoutChunk" && type != "layoutEnd")
        return;
    const QString id = QString::fromStdString(message.value("transferId", ""));
    // Creates the entry on the first packet of an id, whichever type that is, so chunks that
    // overtake their layoutStart are kept.
    Transfer& transfer = _transfers[id];
    if (type == "layoutStart") {
        transfer.name = QString::fromStdString(message.value("name", ""));
        transfer.totalChunks = message.value("totalChunks", -1);
        transfer.byteCount = message.value("byteCount", -1);
    } else if (type == "layoutChunk") {
        const qint64 index = message.value("index", -1);
        if (transfer.chunks.contains(index))
            transfer.problems << QStringLiteral("duplicate chunk %1").arg(index);
        // Chunks are keyed by index, so their arrival order doesn't matter. A repeat replaces the
        // earlier data, but the problem noted above already rules out "complete". Data that is not
        // valid base64 decodes to an empty chunk, which leaves the text short of its byteCount.
        transfer.chunks.insert(index,
                               QByteArray::fromBase64(QByteArray::fromStdString(message.value("data", "")),
                                                      QByteArray::AbortOnBase64DecodingErrors));
    } else {
        // This removes the entry from _transfers, so the `transfer` reference must not be used
        // afterwards.
        finishTransfer(id);
    }
}

void RemoteDevice::finishTransfer(const QString& id)
{
    // Taken out of the map whatever the outcome, so a later transfer may use the same id from a
    // clean state.
    Transfer transfer = _transfers.take(id);
    // The count is still the default -1 when no layoutStart set it; the loop below then joins
    // nothing.
    if (transfer.totalChunks < 0)
        transfer.problems << QStringLiteral("no layoutStart");
    QByteArray text;
    for (qint64 i = 0; i < transfer.totalChunks; ++i) {
        if (!transfer.chunks.contains(i)) {
            transfer.problems << QStringLiteral("missing chunk %1").arg(i);
            continue;
        }
        text += transfer.chunks.value(i);
    }
    // Also catches indexes outside the range, which the loop never visits: chunks 0, 1 and 2 with
    // totalChunks 2 leave no gap but give "3 chunks for totalChunks 2". With totalChunks 3 and
    // only 0 and 2 received, both "missing chunk 1" and "2 chunks for totalChunks 3" are reported.
    if (transfer.chunks.size() != transfer.totalChunks)
        transfer.problems
            << QStringLiteral("%1 chunks for totalChunks %2").arg(transfer.chunks.size()).arg(transfer.totalChunks);
    if (text.size() != transfer.byteCount)
        transfer.problems << QStringLiteral("%1 bytes for byteCount %2").arg(text.size()).arg(transfer.byteCount);
    const Json layout = Json::parse(text.constData(), text.constData() + text.size(), nullptr, false);
    if (layout.is_discarded())
        transfer.problems << QStringLiteral("layout is not JSON");
    Json summary = Json::object();
    summary["transferId"] = id.toStdString();
    summary["name"] = transfer.name.toStdString();
    summary["byteCount"] = transfer.byteCount;
    summary["totalChunks"] = transfer.totalChunks;
    summary["status"] = transfer.problems.isEmpty() ? "complete" : "error";
    if (!transfer.problems.isEmpty())
        summary["problems"] = transfer.problems.join(QStringLiteral("; ")).toStdString();
    printLine(QStringLiteral("layout ") + QString::fromStdString(summary.dump()));
    if (transfer.problems.isEmpty())
        printLine(QStringLiteral("layout-json ") + QString::fromUtf8(text));
}

void RemoteDevice::sendObject(Json object)
{
    const std::string text = object.dump();
    if (_udp)
        _udp->write(text.data(), static_cast<qint64>(text.size()));
}

void RemoteDevice::sendTcp(const QByteArray& bytes)
{
    // The first call connects and blocks for up to three seconds; later calls write to the same
    // socket, so several "tcp" lines share one connection.
    if (!_tcp) {
        _tcp = std::make_unique<QTcpSocket>();
        connect(_tcp.get(), &QTcpSocket::readyRead, this, [this] {
            _tcpBuffer += _tcp->readAll();
            // TCP may split or merge lines, so an unfinished tail stays in _tcpBuffer until its
            // line break arrives.
            for (qsizetype n; (n = _tcpBuffer.indexOf('\n')) >= 0;) {
                printLine(QStringLiteral("tcp ") + QString::fromUtf8(_tcpBuffer.left(n)));
                _tcpBuffer.remove(0, n + 1);
            }
        });
        connect(_tcp.get(), &QTcpSocket::disconnected, this, [] { printLine(QStringLiteral("tcp-closed")); });
        _tcp->connectToHost(_host, _port);
        _tcp->waitForConnected(3000);
    }
    _tcp->write(bytes);
    _tcp->flush();
}

namespace {
// "key=value" with a JSON value where it parses as one (0.5, true, "x"), text otherwise.
Json fieldValue(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    Json value = Json::parse(utf8.constData(), utf8.constData() + utf8.size(), nullptr, false);
    return value.is_discarded() ? Json(text.toStdString()) : value;
}

QByteArray unescaped(QString text)
{
    // Replaces the two typed characters, backslash and n, with a real line break, which a control
    // line could not carry itself.
    text.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
    text.replace(QStringLiteral("\\r"), QStringLiteral("\r"));
    return text.toUtf8();
}
}  // namespace

bool RemoteDevice::control(const QString& line)
{
    const QString word = line.section(QLatin1Char(' '), 0, 0);
    const QString rest = line.section(QLatin1Char(' '), 1);
    if (word == QLatin1String("quit"))
        return false;
    if (word == QLatin1String("hello")) {
        Json hello = Json::object();
        hello["type"] = "hello";
        // A code given here applies to this hello alone; commands go on using _passcode.
        const QString passcode = rest.isEmpty() ? _passcode : rest;
        if (passcode != QLatin1String("-") && !passcode.isEmpty())
            hello["passcode"] = passcode.toStdString();
        if (!deviceName.isEmpty())
            hello["deviceName"] = deviceName.toStdString();
        sendObject(std::move(hello));
    } else if (word == QLatin1String("command")) {
        // command ID ACTION [key=value ...]
        const QStringList parts = rest.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        Json command = Json::object();
        command["type"] = "command";
        if (!_passcode.isEmpty())
            command["passcode"] = _passcode.toStdString();
        if (parts.size() > 0 && parts[0] != QLatin1String("-"))
            command["commandID"] = parts[0].toStdString();
        if (parts.size() > 1 && parts[1] != QLatin1String("-"))
            command["action"] = parts[1].toStdString();
        // Only the first "=" separates, so "a=b=c" sets a to "b=c", and "level=0.5" sends a
        // number. Values cannot hold spaces, as the line was split on them. A key that is already
        // set, such as action, is overwritten.
        for (qsizetype i = 2; i < parts.size(); ++i)
            command[parts[i].section(QLatin1Char('='), 0, 0).toStdString()]
                = fieldValue(parts[i].section(QLatin1Char('='), 1));
        sendObject(std::move(command));
    } else if (word == QLatin1String("send")) {
        const QByteArray raw = rest.toUtf8();
        if (_udp)
            _udp->write(raw);
    } else if (word == QLatin1String("tcp")) {
        sendTcp(unescaped(rest));
    } else if (word == QLatin1String("close")) {
        _udp.reset();
    } else {
        printLine(QStringLiteral("unknown ") + word);
        return true;
    }
    // Confirms that the word was known and handled, not that anything was sent: after "close", a
    // "send" still gets its ok.
    printLine(QStringLiteral("ok ") + word);
    return true;
}
