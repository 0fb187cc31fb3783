/*
 * Runs the qlab-standin program for tests and talks to it as an OSC client. StandIn writes a show
 * to a temporary file, starts the program with it and takes the port from its ready line. OscPeer
 * sends over TCP or UDP and gathers raw packets in received while Qt handles socket events;
 * decodePacket turns such a packet into address, arguments and reply. The port is valid only after
 * start has succeeded, and a peer must be opened before it sends.
 */
#pragma once

#include "osc/osc_codec.h"
#include "osc/slip_framer.h"
#include "support/test_support.h"
#include "support/tool_process.h"

#include "channels/value.h"

#include <QFile>
#include <QHostAddress>
#include <QNetworkDatagram>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUdpSocket>

#include <memory>
#include <string>
#include <vector>

namespace vtest {

using Json = vantorel::channels::Value;

// A small show: a protected workspace with a list, a group and view-only passcode, and an open
// workspace (no passcodes) holding a cue whose notes make any reply about it larger than a datagram.
inline Json standInFixtureShow()
{
    Json show = Json::parse(R"({"version": "5.5.3", "workspaces": [
      {"uniqueID": "W1", "name": "Main",
       "passcodes": [{"passcode": "1234", "rights": "view|edit|control"}, {"passcode": "5555", "rights": "view"}],
       "cueLists": [{"uniqueID": "L1", "name": "Main Cue List", "cues": [
         {"number": "1", "name": "Walk-in", "type": "Audio", "duration": 30, "uniqueID": "C1", "notes": "Doors"},
         {"number": "2", "name": "", "type": "Audio", "duration": 30, "uniqueID": "C2"},
         {"number": "3", "name": "Storm", "type": "Group", "uniqueID": "G3", "cues": [
           {"number": "3.1", "type": "Audio", "duration": 30, "uniqueID": "C31"},
           {"number": "3.2", "type": "Light", "duration": 30, "uniqueID": "C32"}]}]}]},
      {"uniqueID": "W2", "name": "Open",
       "cueLists": [{"uniqueID": "L2", "cues": [{"number": "1", "duration": 5, "uniqueID": "D1"},
                                                {"number": "BIG", "duration": 5, "uniqueID": "DBIG"}]}]}]})");
    // Finds the cue BIG by position, as the second cue in the second workspace, so a cue put
    // before it in the text above would get the notes instead.
    show["workspaces"][1]["cueLists"][0]["cues"][1]["notes"] = std::string(12000, 'n');
    return show;
}

// The stand-in program on a free port, its stdout collected and its stdin the control channel.
class StandIn {
public:
    explicit StandIn(const Json& show = standInFixtureShow())
    {
        _showPath = _dir.path() + QStringLiteral("/show.json");
        // The file is closed when the constructor returns, so the show has been written out before
        // start passes on its path.
        QFile f(_showPath);
        if (f.open(QIODevice::WriteOnly))
            f.write(QByteArray::fromStdString(show.dump()));
    }

    bool start(QStringList flags = {}, QStringList environment = {})
    {
        // Port 0 lets the system choose a free port, which is then read from the ready line.
        flags << QStringLiteral("--show") << _showPath << QStringLiteral("--osc-port") << QStringLiteral("0");
        const QByteArray ready = _process.start(QStringLiteral("qlab-standin"), flags, environment);
        // Takes the text between tcp= and the next space: tcp=51000 followed by a space and more
        // gives 51000. A different line, or text that is no number, gives 0, and start reports
        // failure.
        port = ready.startsWith("tcp=") ? static_cast<quint16>(ready.mid(4).split(' ').first().toUInt()) : 0;
        return port != 0;
    }
    void stop() { _process.stop(); }
    void control(const std::string& line) { _process.write(QByteArray::fromStdString(line)); }
    void signal(int s) { _process.signal(s); }
    bool waitForLine(const QByteArray& line, int timeoutMs = 3000) { return _process.waitForLine(line, timeoutMs); }
    qint64 pid() const { return _process.pid(); }
    long peakKiB() const { return _process.peakKiB(); }
    QByteArray output() const { return _process.output(); }

    quint16 port = 0;

private:
    // Members are destroyed in reverse order, so the process object goes first and the directory
    // with its show file after it.
    QTemporaryDir _dir;
    QString _showPath;
    ToolProcess _process;
};

struct Packet {
    std::string address;
    std::vector<Json> arguments;
    Json reply;  // the JSON of a /reply, or null
};

// A packet that cannot be decoded does not throw: the reason is put in the address, where a
// comparison with the expected address shows it.
inline Packet decodePacket(const QByteArray& bytes)
{
    Packet p;
    try {
        const auto m = vantorel::osc::OscCodec::decode(bytes);
        p.address = m.address;
        for (const auto& a : m.arguments)
            std::visit(
                [&](const auto& v) {
                    if constexpr (std::is_same_v<std::decay_t<decltype(v)>, vantorel::osc::OscBlob>)
                        p.arguments.push_back(Json::binary({v.bytes.begin(), v.bytes.end()}));
                    else
                        p.arguments.push_back(Json(v));
                },
                a);
        // Exceptions are turned off for this parse, so a reply with broken JSON keeps its real
        // address instead of ending in the catch below.
        if (p.address.rfind("/reply", 0) == 0 && p.arguments.size() == 1 && p.arguments[0].is_string())
            p.reply = Json::parse(p.arguments[0].get<std::string>(), nullptr, false);
    } catch (const std::exception& e) {
        p.address = std::string("undecodable: ") + e.what();
    }
    return p;
}

// One OSC peer of the stand-in: a TCP connection with SLIP, or UDP with the replies read where
// the stand-in sends them.
class OscPeer {
public:
    bool connectTcp(quint16 port)
    {
        _tcp = std::make_unique<QTcpSocket>();
        QObject::connect(_tcp.get(), &QTcpSocket::readyRead, _tcp.get(), [this] {
            // The framer keeps an unfinished frame between reads, so a packet may be spread over
            // several reads, and one read may yield several packets.
            for (const QByteArray& packet : _framer.feed(_tcp->readAll()))
                received.push_back(packet);
        });
        _tcp->connectToHost(QHostAddress::LocalHost, port);
        return _tcp->waitForConnected(3000);
    }
    // UDP to `port`; replies are read on `replySockets` (the first is the stand-in's default).
    bool openUdp(quint16 port, int replySockets)
    {
        _udpPort = port;
        _udp = std::make_unique<QUdpSocket>();
        if (!_udp->bind(QHostAddress::LocalHost, 0))
            return false;
        for (int i = 0; i < replySockets; ++i) {
            auto s = std::make_unique<QUdpSocket>();
            if (!s->bind(QHostAddress::LocalHost, 0))
                return false;
            QUdpSocket* raw = s.get();
            QObject::connect(raw, &QUdpSocket::readyRead, raw, [this, raw, i] {
                // Reads until nothing is left, because readyRead is not signalled again for
                // datagrams that are still waiting.
                while (raw->hasPendingDatagrams()) {
                    received.push_back(raw->receiveDatagram().data());
                    receivedOn.push_back(i);
                }
            });
            replies.push_back(std::move(s));
        }
        return true;
    }
    void sendPacket(const QByteArray& packet)
    {
        // TCP is used whenever connectTcp was called. A stream has no packet bounds, so SLIP has
        // to mark them; a datagram is a packet by itself.
        if (_tcp) {
            _tcp->write(vantorel::osc::SlipFramer::encode(packet));
            _tcp->flush();
        } else {
            _udp->writeDatagram(packet, QHostAddress::LocalHost, _udpPort);
        }
    }
    void send(const std::string& address, const std::vector<Json>& arguments = {})
    {
        sendPacket(vantorel::osc::OscCodec::encode(address, arguments));
    }
    // For TCP peers only. No SLIP framing is added, so broken or partial frames can be sent.
    void sendRaw(const QByteArray& bytes)
    {
        _tcp->write(bytes);
        // Runs the event loop until the bytes are out. Without the state check the wait would not
        // end if the connection closed with bytes left.
        while (_tcp->bytesToWrite() > 0 && _tcp->state() == QAbstractSocket::ConnectedState)
            pumpFor(5);
    }
    QTcpSocket* tcp() { return _tcp.get(); }
    quint16 replyPort(int i) const { return replies[i]->localPort(); }

    std::vector<QByteArray> received;
    std::vector<int> receivedOn;  // UDP: which reply socket each packet came to
    std::vector<std::unique_ptr<QUdpSocket>> replies;

private:
    std::unique_ptr<QTcpSocket> _tcp;
    std::unique_ptr<QUdpSocket> _udp;
    quint16 _udpPort = 0;
    vantorel::osc::SlipFramer _framer;
};

}  // namespace vtest
