// The stand-in read by an OSC implementation we did not write: liblo frames the requests (SLIP
// over TCP, and UDP) and parses every reply and update, so the stand-in's framing and encoding
// are checked against another reading of the protocol than our own codec's.
//
// liblo 0.31 writes SLIP on a TCP address but reads the replies on that same socket as
// length-prefixed packets; only a connection its server accepts detects SLIP. So the TCP check
// runs through a byte-for-byte relay: liblo's client to the stand-in, the stand-in's bytes to a
// liblo TCP server.
#include "qlab_standin_fixture.h"

#include <QTcpServer>

#include <gtest/gtest.h>
#include <lo/lo.h>

using vtest::Json;

namespace {

struct Heard {
    std::string path;
    std::string types;
    Json reply;  // a /reply's JSON, parsed from liblo's string
};

int collect(const char* path, const char* types, lo_arg** argv, int argc, lo_message, void* user)
{
    Heard h{path, types, Json()};
    if (argc == 1 && types[0] == 's')
        h.reply = Json::parse(std::string(&argv[0]->s), nullptr, false);
    static_cast<std::vector<Heard>*>(user)->push_back(std::move(h));
    return 0;
}

struct LibloPeer {
    lo_server server = nullptr;
    lo_address target = nullptr;
    std::vector<Heard> heard;

    ~LibloPeer()
    {
        if (target)
            lo_address_free(target);
        if (server)
            lo_server_free(server);
    }
    void listen(int protocol, const char* port)
    {
        server = lo_server_new_with_proto(port, protocol, nullptr);
        lo_server_add_method(server, nullptr, nullptr, collect, &heard);
    }
    bool waitFor(std::size_t count, int timeoutMs = 3000)
    {
        return vtest::pumpUntil(
            [&] {
                while (lo_server_recv_noblock(server, 0) > 0) { }
                return heard.size() >= count;
            },
            timeoutMs);
    }
    const Heard& last() const { return heard.back(); }
};

// Forwards bytes both ways between one accepted client and the stand-in; what the stand-in sends
// also goes to `down` instead of back to the client.
struct Relay {
    QTcpServer front;
    std::unique_ptr<QTcpSocket> up;
    std::unique_ptr<QTcpSocket> down;
    QTcpSocket* accepted = nullptr;

    bool start(quint16 standInPort, quint16 libloServerPort)
    {
        if (!front.listen(QHostAddress::LocalHost, 0))
            return false;
        up = std::make_unique<QTcpSocket>();
        down = std::make_unique<QTcpSocket>();
        up->connectToHost(QHostAddress::LocalHost, standInPort);
        down->connectToHost(QHostAddress::LocalHost, libloServerPort);
        QObject::connect(&front, &QTcpServer::newConnection, &front, [this] {
            accepted = front.nextPendingConnection();
            QObject::connect(accepted, &QTcpSocket::readyRead, accepted, [this] { up->write(accepted->readAll()); });
        });
        QObject::connect(up.get(), &QTcpSocket::readyRead, up.get(), [this] { down->write(up->readAll()); });
        return up->waitForConnected(3000) && down->waitForConnected(3000);
    }
};

}  // namespace

TEST(StandInThroughLiblo, tcpWithSlipRequestsRepliesAndUpdates)
{
    vtest::StandIn standIn;
    ASSERT_TRUE(standIn.start());
    LibloPeer peer;
    peer.listen(LO_TCP, nullptr);
    ASSERT_NE(peer.server, nullptr);
    Relay relay;
    ASSERT_TRUE(relay.start(standIn.port, static_cast<quint16>(lo_server_get_port(peer.server))));
    const std::string front = std::to_string(relay.front.serverPort());
    peer.target = lo_address_new_with_proto(LO_TCP, "127.0.0.1", front.c_str());
    ASSERT_EQ(lo_address_set_stream_slip(peer.target, 1), 0);

    auto expectReply = [&](const std::string& path, const std::string& status, const Json& data) {
        ASSERT_TRUE(peer.waitFor(peer.heard.size() + 1)) << path;
        const Heard& h = peer.last();
        EXPECT_EQ(h.path, path);
        EXPECT_EQ(h.types, "s");
        EXPECT_EQ(h.reply.value("status", ""), status) << h.reply.dump();
        if (!data.is_null()) {
            EXPECT_EQ(h.reply.value("data", Json()), data) << h.reply.dump();
        }
    };
    lo_send(peer.target, "/version", "");
    expectReply("/reply/version", "ok", "5.5.3");
    lo_send(peer.target, "/workspace/W1/connect", "s", "1234");
    expectReply("/reply/workspace/W1/connect", "ok", "ok:view|edit|control");
    // 192 and -2.0 are written with a 0xC0 byte, 6.0 with 0xC0 too: each needs SLIP's escapes.
    lo_send(peer.target, "/alwaysReply", "i", 192);
    expectReply("/reply/alwaysReply", "ok", nullptr);
    lo_send(peer.target, "/workspace/W1/panicInTime", "f", -2.0f);
    expectReply("/reply/workspace/W1/panicInTime", "error", nullptr);
    lo_send(peer.target, "/workspace/W1/panicInTime", "f", 6.0f);
    expectReply("/reply/workspace/W1/panicInTime", "ok", nullptr);
    // A name whose UTF-8 holds an ESC byte (U+06C0 is DB 80) comes back through liblo's decoder.
    lo_send(peer.target, "/workspace/W1/cue/2/name", "s", "\xdb\x80");
    expectReply("/reply/workspace/W1/cue/2/name", "ok", nullptr);
    lo_send(peer.target, "/workspace/W1/cue/2/valuesForKeys", "s", "[\"name\",\"listName\"]");
    expectReply("/reply/workspace/W1/cue/2/valuesForKeys", "ok", Json::parse(R"({"name":"ۀ","listName":"ۀ"})"));

    // The rename's own updates come again 0.1 s later; let them pass before subscribing.
    vtest::pumpFor(200);
    lo_send(peer.target, "/updates", "i", 1);
    expectReply("/reply/updates", "ok", nullptr);
    const std::size_t before = peer.heard.size();
    lo_send(peer.target, "/workspace/W1/cue/1/start", "");
    ASSERT_TRUE(peer.waitFor(before + 7));
    EXPECT_EQ(peer.heard[before].path, "/reply/workspace/W1/cue/1/start");
    std::vector<std::string> updates;
    for (std::size_t i = before + 1; i < peer.heard.size(); ++i) {
        updates.push_back(peer.heard[i].path);
        EXPECT_EQ(peer.heard[i].types, "") << "updates carry no arguments";
    }
    const std::vector<std::string> burst
        = {"/update/workspace/W1/cue_id/C1", "/update/workspace/W1/cue_id/L1", "/update/workspace/W1/cue_id/__root__"};
    std::vector<std::string> expected = burst;
    expected.insert(expected.end(), burst.begin(), burst.end());
    EXPECT_EQ(updates, expected);
}

TEST(StandInThroughLiblo, udpRepliesReachTheReplyPort)
{
    LibloPeer peer;
    peer.listen(LO_UDP, nullptr);
    ASSERT_NE(peer.server, nullptr);
    vtest::StandIn standIn;
    ASSERT_TRUE(standIn.start({"--udp-reply-port", QString::number(lo_server_get_port(peer.server))}));
    const std::string port = std::to_string(standIn.port);
    peer.target = lo_address_new_with_proto(LO_UDP, "127.0.0.1", port.c_str());
    lo_send(peer.target, "/workspace/W2/connect", "");
    ASSERT_TRUE(peer.waitFor(1));
    EXPECT_EQ(peer.last().path, "/reply/workspace/W2/connect");
    EXPECT_EQ(peer.last().reply.value("data", ""), "ok:view|edit|control");
    lo_send(peer.target, "/workspace/W2/cueLists/shallow", "");
    ASSERT_TRUE(peer.waitFor(2));
    const Json lists = peer.last().reply.value("data", Json());
    ASSERT_TRUE(lists.is_array() && lists.size() == 1) << peer.last().reply.dump();
    EXPECT_EQ(lists[0].value("uniqueID", ""), "L2");
    EXPECT_EQ(lists[0].value("type", ""), "Cue List");
}
