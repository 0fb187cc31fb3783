// The stand-in program over real loopback TCP (SLIP) and UDP: each row is one conversation with a
// fresh stand-in, every reply checked for its address, status, data and QLab's JSON form.
#include "qlab_standin_fixture.h"

#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

using vtest::Json;
using vtest::OscPeer;
using vtest::Packet;
using vtest::StandIn;

namespace {

// One packet that a step must receive. The helpers below fill it by position, so reordering the
// fields would silently change what each row means. An empty status limits the check to the
// address, because the driver then never calls checkReplyForm.
struct Expect {
    std::string osc;             // the packet's OSC address
    std::string status;          // a reply's status; "" for an update
    Json data = Json();          // a reply's data; null: not checked; "absent": must be missing
    std::string workspace = {};  // the reply's workspace_id; "" for none
};

// One move in a conversation, also filled by position. A Control step carries its command line in
// address, which makes that text show up in the failure trace as well.
struct Step {
    enum class Kind { Send, Raw, Control, Signal, Wait } kind = Kind::Send;
    std::string address;
    std::vector<Json> arguments;
    std::vector<Expect> expect;  // in order; nothing else may arrive
    // Bytes that go out as they are, so a row must write its own SLIP END bytes. Literals with
    // embedded zeros need an explicit length, as in QByteArray("\xc0\0\0\0\0,\0\0\0\xc0", 10), or
    // the array would stop at the first zero.
    QByteArray raw = {};
    int number = 0;       // Signal: the signal; Wait: milliseconds
    int replySocket = 0;  // UDP: where the replies must arrive
};

// Leaving expect out is itself a check: the driver then listens for 250 ms and fails if anything
// arrives.
Step send(std::string address, std::vector<Json> arguments, std::vector<Expect> expect = {})
{
    return {Step::Kind::Send, std::move(address), std::move(arguments), std::move(expect)};
}
Step raw(QByteArray bytes, std::vector<Expect> expect = {})
{
    return {Step::Kind::Raw, {}, {}, std::move(expect), bytes};
}
Step control(std::string line, std::vector<Expect> expect = {})
{
    return {Step::Kind::Control, std::move(line), {}, std::move(expect)};
}
// The empty braces hold the places of address, arguments and raw, so that s lands in number.
Step signal(int s, std::vector<Expect> expect = {}) { return {Step::Kind::Signal, {}, {}, std::move(expect), {}, s}; }
Step wait(int ms) { return {Step::Kind::Wait, {}, {}, {}, {}, ms}; }

// With data left out, the reply must have no data key at all. Pass an empty workspace for replies
// that carry no workspace_id, such as the one to /version.
Expect ok(std::string osc, Json data = "absent", std::string workspace = "W1")
{
    return {std::move(osc), "ok", std::move(data), std::move(workspace)};
}
// For replies where the status is the whole answer; a data key in one of them fails the check.
Expect status(std::string osc, std::string s, std::string workspace = "W1")
{
    return {std::move(osc), s, "absent", workspace};
}
Expect update(std::string osc) { return {std::move(osc), ""}; }
// The order of ids matters, since the driver compares packets by position. The path is fixed to
// W1, so updates of another workspace need their own expectations.
std::vector<Expect> cueUpdates(const std::vector<std::string>& ids)
{
    std::vector<Expect> out;
    out.reserve(ids.size());
    for (const auto& id : ids)
        out.push_back(update("/update/workspace/W1/cue_id/" + id));
    return out;
}
// Repeats the burst as a whole, not packet by packet: C1, L1, __root__ becomes C1, L1, __root__,
// C1, L1, __root__.
std::vector<Expect> twice(std::vector<Expect> burst)
{
    std::vector<Expect> out = burst;
    out.insert(out.end(), burst.begin(), burst.end());
    return out;
}
std::vector<Expect> concat(std::vector<Expect> a, const std::vector<Expect>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// This must stay above kAllRights, which is built from it: namespace-scope objects in one source
// file are initialised in the order they are defined.
const std::string kConnect = "/workspace/W1/connect";
const Expect kAllRights = ok("/reply" + kConnect, "ok:view|edit|control");
// The usual opening of a W1 conversation. It also checks that passcode 1234 grants all three
// rights, so a failure here explains the failures of the steps after it.
Step connectAll() { return send(kConnect, {"1234"}, {kAllRights}); }

// One test case. The name appears in failure output only, while the test itself is named by its
// index. To flags the driver adds the reply port when udp is set.
struct Row {
    const char* name;
    bool udp;
    QStringList flags;
    std::vector<Step> steps;
};

// Built on the first call and shared by reference afterwards, so the driver copies a step before
// changing it. Inserting a row shifts the names of the tests after it, because those come from the
// index.
const std::vector<Row>& rows()
{
    // Several rows depend on the driver's 180 ms quiet spell after a reply. In the wrong passcode
    // row the second connect goes out about 360 ms after the badpass reply (two spells), which has
    // to fall inside the 0.4 s delay. The /forgetMeNot row must send its next message within 0.3 s
    // of connecting. In the duplicate row the second stop follows the first by 180 + 1000 ms, just
    // past the 1 s interval. Check these sums before changing a wait, a flag or the spell.
    static const std::vector<Row> table = {
        {"right passcode: every right, reads and actions",
         false,
         {},
         {send("/version", {}, {ok("/reply/version", "5.5.3", "")}),
          send("/workspaces", {},
               {ok("/reply/workspaces",
                   Json::parse(
                       R"([{"uniqueID":"W1","displayName":"Main","port":0,"udpReplyPort":53001,"version":"5.5.3"},
                                   {"uniqueID":"W2","displayName":"Open","port":0,"udpReplyPort":53001,"version":"5.5.3"}])"),
                   "")}),
          connectAll(), send("/workspace/W1/cue/1/start", {}),
          send("/workspace/W1/runningOrPausedCues/shallow", {},
               {ok("/reply/workspace/W1/runningOrPausedCues/shallow",
                   Json::parse(R"([{"uniqueID":"C1","number":"1","name":"Walk-in","listName":"Walk-in","type":"Audio",
                                    "colorName":"none","flagged":false,"armed":true}])"))}),
          send("/workspace/W1/cue/2/name", {"Rain"}),
          send("/workspace/W1/cue_id/C2/valuesForKeys", {R"(["name","parent","isRunning","nothing"])"},
               {ok("/reply/workspace/W1/cue_id/C2/valuesForKeys",
                   Json::parse(R"({"name":"Rain","parent":"L1","isRunning":false})"))}),
          send("/workspace/W1/cue/selected/valuesForKeys", {R"(["number","notes"])"},
               {ok("/reply/workspace/W1/cue/selected/valuesForKeys",
                   Json::parse(R"({"number":"1","notes":"Doors"})"))})}},
        {"wrong passcode: badpass, denied while the delay runs, then the right one is taken",
         false,
         {"--badpass-delay", "0.4"},
         {send(kConnect, {"9999"}, {ok("/reply" + kConnect, "badpass")}),
          send("/workspace/W1/go", {}, {status("/reply/workspace/W1/go", "denied")}),
          send(kConnect, {"1234"}, {status("/reply" + kConnect, "denied")}), wait(450), connectAll()}},
        {"view-only passcode watches but runs and edits nothing",
         false,
         {},
         {send(kConnect, {"5555"}, {ok("/reply" + kConnect, "ok:view")}),
          send("/workspace/W1/go", {}, {status("/reply/workspace/W1/go", "denied")}),
          send("/workspace/W1/cue/1/start", {}, {status("/reply/workspace/W1/cue/1/start", "denied")}),
          send("/workspace/W1/playhead/2", {}, {status("/reply/workspace/W1/playhead/2", "denied")}),
          send("/workspace/W1/panicInTime", {3.0}, {status("/reply/workspace/W1/panicInTime", "denied")}),
          send("/workspace/W1/cue/1/notes", {"x"}, {status("/reply/workspace/W1/cue/1/notes", "denied")}),
          send("/workspace/W1/runningOrPausedCues", {}, {ok("/reply/workspace/W1/runningOrPausedCues", Json::array())}),
          send("/updates", {1})}},
        {"no passcode on a protected workspace: connected without rights, until rights are granted",
         false,
         {},
         {send(kConnect, {}, {ok("/reply" + kConnect, "ok:")}),
          send("/workspace/W1/thump", {}, {ok("/reply/workspace/W1/thump", "thump")}),
          send("/workspace/W1/selectedCues", {}, {status("/reply/workspace/W1/selectedCues", "denied")}),
          send("/updates", {1}, {status("/reply/updates", "denied", "")}), control("rights W1 view|control"),
          send(kConnect, {}, {ok("/reply" + kConnect, "ok:view|control")}), send("/workspace/W1/go", {})}},
        {"errors: unknown workspace, address, cue or argument; denied before connecting",
         false,
         {},
         {send("/workspace/W1/thump", {}, {status("/reply/workspace/W1/thump", "denied")}),
          send("/workspace/W1/cue/99/start", {}, {status("/reply/workspace/W1/cue/99/start", "denied")}),
          send("/workspace/NOPE/go", {}, {status("/reply/workspace/NOPE/go", "error", "")}), connectAll(),
          send("/workspace/W1/cue/99/start", {}, {status("/reply/workspace/W1/cue/99/start", "error")}),
          send("/workspace/W1/frobnicate", {}, {status("/reply/workspace/W1/frobnicate", "error")}),
          send("/workspace/W1/go", {1}, {status("/reply/workspace/W1/go", "error")}),
          send("/workspace/W1/panicInTime", {-1.0}, {status("/reply/workspace/W1/panicInTime", "error")}),
          send("/workspace/W1/cue/1/valuesForKeys", {"[[[[[[1]]]]]]"},
               {status("/reply/workspace/W1/cue/1/valuesForKeys", "error")}),
          send("/alwaysReply", {"yes"}, {status("/reply/alwaysReply", "error", "")})}},
        {"alwaysReply acknowledges every action, and only while it is on",
         false,
         {},
         {connectAll(), send("/workspace/W1/go", {}),
          send("/alwaysReply", {1}, {status("/reply/alwaysReply", "ok", "")}),
          send("/workspace/W1/cue/2/start", {}, {status("/reply/workspace/W1/cue/2/start", "ok")}),
          send("/workspace/W1/pause", {}, {status("/reply/workspace/W1/pause", "ok")}),
          send("/workspace/W1/playheadID/C31", {}, {status("/reply/workspace/W1/playheadID/C31", "ok")}),
          send("/workspace/W1/panicInTime", {2}, {status("/reply/workspace/W1/panicInTime", "ok")}),
          send("/alwaysReply", {0}, {status("/reply/alwaysReply", "ok", "")}), send("/workspace/W1/hardStop", {})}},
        {"updates: a cue started over OSC or in QLab's window, a group, GO, each burst twice",
         false,
         {},
         {connectAll(), send("/updates", {1}),
          send("/workspace/W1/cue/1/start", {}, twice(cueUpdates({"C1", "L1", "__root__"}))),
          control("cue W1 2 start", concat({update("ok")}, twice(cueUpdates({"C2", "L1", "__root__"})))),
          send("/workspace/W1/cue/3/start", {}, twice(cueUpdates({"C31", "G3", "L1", "__root__", "C32"}))),
          send("/workspace/W1/go", {}, {update("/update/workspace/W1/cueList/L1/playbackPosition")}),
          send("/workspace/W1/cue/2/pause", {}, twice(cueUpdates({"C2", "L1", "__root__"}))), send("/updates", {0}),
          send("/workspace/W1/cue/1/stop", {})}},
        {"a message without a workspace reaches each open workspace",
         false,
         {},
         {connectAll(),
          send("/thump", {}, {ok("/reply/thump", "thump", "W1"), status("/reply/thump", "denied", "W2")})}},
        {"an identical message within the duplicate interval is dropped (a longer interval, set by flag)",
         false,
         {"--duplicate-interval", "1"},
         {connectAll(), send("/alwaysReply", {1}, {status("/reply/alwaysReply", "ok", "")}),
          send("/workspace/W1/thump", {}, {ok("/reply/workspace/W1/thump", "thump")}), send("/workspace/W1/thump", {}),
          send("/workspace/W1/stop", {}, {status("/reply/workspace/W1/stop", "ok")}), wait(1000),
          send("/workspace/W1/stop", {}, {status("/reply/workspace/W1/stop", "ok")})}},
        {"with the duplicate filter off, repeats are answered",
         false,
         {"--duplicate-interval", "0"},
         {connectAll(), send("/workspace/W1/thump", {}, {ok("/reply/workspace/W1/thump", "thump")}),
          send("/workspace/W1/thump", {}, {ok("/reply/workspace/W1/thump", "thump")})}},
        {"malformed SLIP and packets that are not OSC get nothing, and the connection goes on",
         false,
         {},
         {raw(QByteArray::fromHex("c0dbd1c0")), raw("\xc0hello\xc0"),
          // An empty address once reached the workspace parser, which read past an empty list.
          raw(QByteArray("\xc0\0\0\0\0,\0\0\0\xc0", 10)), raw(QByteArray("\xc0/version\0\0\0\0,x\0\0\xc0", 18)),
          send("/version", {}, {ok("/reply/version", "5.5.3", "")}),
          // RFC 1055's single-END form, as liblo writes it.
          raw(QByteArray("/version\0\0\0\0,\0\0\0\xc0", 17), {ok("/reply/version", "5.5.3", "")})}},
        {"SIGSTOP: a hung QLab answers nothing until SIGCONT; SIGTERM: subscribers hear the workspace close",
         false,
         {},
         {connectAll(), send("/updates", {1}), signal(SIGSTOP), send("/version", {}), wait(300),
          signal(SIGCONT, {ok("/reply/version", "5.5.3", "")}),
          signal(SIGTERM, {update("/update/workspace/W1/disconnect")})}},
        {"a workspace closed in QLab: subscribers hear it, then it is not open until it opens again",
         false,
         {},
         {connectAll(), send("/updates", {1}),
          control("close W1", {update("ok"), update("/update/workspace/W1/disconnect")}),
          send("/workspace/W1/go", {}, {status("/reply/workspace/W1/go", "error", "")}), control("open W1"),
          send("/workspace/W1/thump", {}, {status("/reply/workspace/W1/thump", "denied")}), connectAll()}},
        {"UDP: replies go to the reply port, then to /udpReplyPort's",
         true,
         {},
         {send("/version", {}, {ok("/reply/version", "5.5.3", "")}),
          send("/workspace/W2/connect", {}, {ok("/reply/workspace/W2/connect", "ok:view|edit|control", "W2")}),
          send("/udpReplyPort", {-1} /* replaced by the second socket's port */),
          send("/workspace/W2/thump", {}, {ok("/reply/workspace/W2/thump", "thump", "W2")})}},
        {"UDP: a reply too large for a datagram never arrives; a small one does",
         true,
         {},
         {send("/workspace/W2/connect", {}, {ok("/reply/workspace/W2/connect", "ok:view|edit|control", "W2")}),
          send("/workspace/W2/cue/BIG/notes", {}),
          send("/workspace/W2/cue/BIG/number", {}, {ok("/reply/workspace/W2/cue/BIG/number", "BIG", "W2")})}},
        {"UDP: a silent client is forgotten, a /forgetMeNot one is not",
         true,
         {"--udp-forget-after", "0.3"},
         {send("/workspace/W2/connect", {}, {ok("/reply/workspace/W2/connect", "ok:view|edit|control", "W2")}),
          wait(450), send("/workspace/W2/thump", {}, {status("/reply/workspace/W2/thump", "denied", "W2")}),
          send("/workspace/W2/connect", {}, {ok("/reply/workspace/W2/connect", "ok:view|edit|control", "W2")}),
          send("/forgetMeNot", {1}), wait(450),
          send("/workspace/W2/thump", {}, {ok("/reply/workspace/W2/thump", "thump", "W2")})}},
    };
    return table;
}

// What every reply must look like, whatever it answers: QLab's JSON with `/` escaped and the
// address rewritten to its workspace form.
void checkReplyForm(const Packet& p, const QByteArray& bytes, const Expect& e)
{
    // A fatal failure leaves only this helper, not the test that called it; it keeps the lines
    // below from reading the argument of a reply that did not parse to an object.
    ASSERT_TRUE(p.reply.is_object()) << p.address;
    const std::string text = p.arguments[0].get<std::string>();
    // This has to look at the raw text, since parsing turns \/ back into / and hides the
    // difference. The i > 0 test guards the look at the character before.
    for (std::size_t i = text.find('/'); i != std::string::npos; i = text.find('/', i + 1))
        EXPECT_TRUE(i > 0 && text[i - 1] == '\\') << "an unescaped / in " << text;
    // Drops the six characters of "/reply", so "/reply/version" gives "/version". The driver calls
    // this only when the address equals the expected one, and the expectations with a status all
    // begin with "/reply".
    const std::string sent = p.address.substr(6);
    // With workspace W1, "/reply/thump" must report "/workspace/W1/thump". An address already in
    // workspace form stays as sent, and so does one whose reply names no workspace. rfind with
    // position 0 tests for a prefix.
    const std::string expected
        = e.workspace.empty() || sent.rfind("/workspace/", 0) == 0 ? sent : "/workspace/" + e.workspace + sent;
    EXPECT_EQ(p.reply.value("address", ""), expected);
    EXPECT_EQ(p.reply.value("status", ""), e.status) << text;
    // The key must be missing, not just empty: value() with a default of "" could not tell the two
    // apart.
    if (e.workspace.empty()) {
        EXPECT_FALSE(p.reply.contains("workspace_id")) << text;
    } else {
        EXPECT_EQ(p.reply.value("workspace_id", ""), e.workspace) << text;
    }
    if (e.data == "absent") {
        EXPECT_FALSE(p.reply.contains("data")) << text;
    } else if (!e.data.is_null()) {
        EXPECT_EQ(p.reply.value("data", Json()), e.data) << text;
    }
}

// GoogleTest finds this through argument-dependent lookup, so it must stay in Row's namespace.
// Without it a failing parameter would be printed as raw bytes.
void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }

class StandInConversation : public ::testing::TestWithParam<Row> { };

TEST_P(StandInConversation, answersAsQLab)
{
    const Row& row = GetParam();
    StandIn standIn;
    OscPeer peer;
    QStringList flags = row.flags;
    if (row.udp) {
        ASSERT_TRUE(peer.openUdp(0, 2));
        flags << "--udp-reply-port" << QString::number(peer.replyPort(0));
    }
    ASSERT_TRUE(standIn.start(flags));
    if (row.udp)
        ASSERT_TRUE(peer.openUdp(standIn.port, 0));  // the reply sockets stay; only the target changes
    else
        ASSERT_TRUE(peer.connectTcp(standIn.port));

    // Lives outside the loop because a /udpReplyPort step changes it for the rest of the
    // conversation.
    int replySocket = 0;
    for (std::size_t n = 0; n < row.steps.size(); ++n) {
        // A copy, because the table is constant and the /udpReplyPort argument is replaced below.
        Step step = row.steps[n];
        SCOPED_TRACE("step " + std::to_string(n + 1) + " " + step.address);
        // The received list is not cleared between steps, so this index marks where the step's own
        // packets begin. With 3 packets already there and 2 expected, the wait below ends at 5.
        const std::size_t before = peer.received.size();
        switch (step.kind) {
        case Step::Kind::Send:
            // The second socket's port exists only at run time, so the table's -1 is replaced
            // here. From this step on replies must arrive on socket 1.
            if (step.address == "/udpReplyPort") {
                step.arguments = {peer.replyPort(1)};
                replySocket = 1;
            }
            peer.send(step.address, step.arguments);
            break;
        case Step::Kind::Raw:
            peer.sendRaw(step.raw);
            break;
        case Step::Kind::Control:
            standIn.control(step.address);
            break;
        case Step::Kind::Signal:
            standIn.signal(step.number);
            break;
        case Step::Kind::Wait:
            // The continue goes to the next step and skips the comparison. Packets that arrive
            // during a wait are not examined, since the next step takes its starting index afresh.
            vtest::pumpFor(step.number);
            continue;
        }
        std::vector<Expect> expect = step.expect;
        // The acknowledgement is a line of output, so it is awaited there and then removed; left
        // in, it would shift every packet's position by one. A control step without it, such as
        // "open W1", relies on the quiet spell alone.
        if (step.kind == Step::Kind::Control && !expect.empty() && expect.front().osc == "ok") {
            ASSERT_TRUE(standIn.waitForLine("ok")) << standIn.output().toStdString();
            expect.erase(expect.begin());
        }
        // Everything expected, then a quiet spell long enough for a stray or repeated packet.
        vtest::pumpUntil([&] { return peer.received.size() >= before + expect.size(); }, 3000);
        // With nothing expected the wait above returns at once, so this spell is the whole time a
        // wrong packet has to show itself, and it is longer. After expected packets it must
        // outlast the 0.1 s after which an update burst repeats, or an unexpected repeat would
        // leak into the next step.
        vtest::pumpFor(expect.empty() ? 250 : 180);
        std::vector<Packet> got;
        for (std::size_t i = before; i < peer.received.size(); ++i)
            got.push_back(vtest::decodePacket(peer.received[i]));
        // Everything the step received, one packet per line, so that a failure shows the whole
        // exchange and not just the first mismatch.
        std::string gotText;
        for (const auto& p : got)
            gotText += p.address + (p.reply.is_null() ? "" : " " + p.reply.dump()) + "\n";
        // Fatal on purpose: the loop below indexes got by the length of expect. It also reports a
        // timeout of the wait above, whose result is not looked at.
        ASSERT_EQ(got.size(), expect.size()) << gotText << standIn.output().toStdString();
        for (std::size_t i = 0; i < expect.size(); ++i) {
            EXPECT_EQ(got[i].address, expect[i].osc) << gotText;
            // receivedOn runs parallel to received, so the same index gives the socket on which
            // the packet came in.
            if (row.udp) {
                EXPECT_EQ(peer.receivedOn[before + i], replySocket) << "the reply came to the wrong port";
            }
            // Updates have no status and end here. A wrong address has already been reported
            // above, and checking the body against the wrong expectation would only add noise.
            if (!expect[i].status.empty() && got[i].address == expect[i].osc) {
                Expect e = expect[i];
                // The /workspaces row writes port 0 because the real port differs from run to run;
                // here each entry of the copy gets the actual one. Arrays whose first element has
                // no port, such as the running cues, stay as they are.
                if (e.data.is_array() && !e.data.empty() && e.data[0].contains("port"))
                    for (auto& w : e.data)
                        w["port"] = standIn.port;
                checkReplyForm(got[i], peer.received[before + i], e);
            }
        }
    }
}

// Row names contain spaces and punctuation, which GoogleTest does not accept in test names, so the
// index is used: row0, row1 and so on.
INSTANTIATE_TEST_SUITE_P(Rows, StandInConversation, ::testing::ValuesIn(rows()),
                         [](const ::testing::TestParamInfo<Row>& info) { return "row" + std::to_string(info.index); });

// A 64 MB packet must cost the stand-in no more than its packet bound, not the packet's size.
TEST(StandInBounds, aHugePacketKeepsMemoryBoundedAndExtraConnectionsAreClosed)
{
    StandIn standIn;
    // Under AddressSanitizer freed reads would stay resident in its quarantine and look held.
    const QString asan = qEnvironmentVariable("ASAN_OPTIONS");
    // ASan options are separated by colons, so the setting is appended to the ones already there:
    // "a=1" becomes "a=1:quarantine_size_mb=0", and an empty variable gets no leading colon.
    ASSERT_TRUE(standIn.start({"--max-connections", "1"},
                              {"ASAN_OPTIONS=" + asan + (asan.isEmpty() ? "" : ":") + "quarantine_size_mb=0"}));
    OscPeer peer;
    ASSERT_TRUE(peer.connectTcp(standIn.port));
    peer.send("/workspaces");
    ASSERT_TRUE(vtest::pumpUntil([&] { return !peer.received.empty(); }, 3000));
    // Taken after one full exchange, so the cost of accepting a connection and answering is
    // already in the baseline. A peak never falls, so the later difference is growth caused by
    // what follows.
    const long before = standIn.peakKiB();
    ASSERT_GT(before, 0);
    // 64 << 20 is 67,108,864 bytes, or 65,536 KiB, while the limit below is 24,576 KiB: holding
    // the packet whole would clearly exceed it. The letter 'a' needs no SLIP escape, so the body
    // is one unbroken packet.
    peer.sendRaw("\xc0" + QByteArray(64 << 20, 'a') + "\xc0");
    peer.send("/version");
    ASSERT_TRUE(vtest::pumpUntil([&] { return peer.received.size() == 2; }, 10000));
    EXPECT_LT(standIn.peakKiB() - before, 24 * 1024) << "the stand-in held the packet";

    // Connecting can succeed even at the limit, since the system completes the handshake before
    // the program decides. The refusal shows as the socket dropping back to the unconnected state.
    OscPeer second;
    ASSERT_TRUE(second.connectTcp(standIn.port));
    EXPECT_TRUE(vtest::pumpUntil([&] { return second.tcp()->state() == QAbstractSocket::UnconnectedState; }, 3000));
    // This client never connected to the workspace, so the answer is a denial; only its arrival
    // matters here.
    peer.send("/workspace/W1/thump");
    EXPECT_TRUE(vtest::pumpUntil([&] { return peer.received.size() == 3; }, 3000)) << "the first one goes on";
}

// Bonjour through a browser nobody here wrote; only against the private loopback avahi-daemon.
// The name has no spaces: avahi-browse writes them as \032.
TEST(StandInBonjour, announcesQLabsServiceTypes)
{
    if (qEnvironmentVariableIsEmpty("VANTOREL_TEST_AVAHI"))
        GTEST_SKIP() << "needs the private avahi-daemon of scripts/test";
    StandIn standIn;
    // The process id keeps runs side by side from finding each other's announcement.
    const QString name = QStringLiteral("StandIn-%1").arg(QCoreApplication::applicationPid());
    ASSERT_TRUE(standIn.start({"--bonjour", "--bonjour-name", name, "--bonjour-interface", "lo"}));
    for (const char* type : {"_qlab._tcp", "_qlab._udp"}) {
        // Declared inside the loop so that the TCP entry cannot pass for the UDP one.
        QString entry;
        vtest::pumpUntil(
            [&] {
                // Each poll starts a new avahi-browse that lists what is known and exits, so an
                // announcement that comes late is found by a later poll.
                QProcess browse;
                browse.start(QStringLiteral("avahi-browse"), {QStringLiteral("-rpt"), QString::fromLatin1(type)});
                browse.waitForFinished(15000);
                // Lines beginning with "=;" are resolved entries, the ones that carry host and
                // port. The semicolons around the name make it match a whole field and not part of
                // a longer name.
                for (const QString& line : QString::fromUtf8(browse.readAllStandardOutput()).split('\n'))
                    if (line.startsWith(QLatin1String("=;")) && line.contains(";" + name + ";"))
                        entry = line;
                return !entry.isEmpty();
            },
            20000);
        ASSERT_FALSE(entry.isEmpty()) << type << " " << standIn.output().toStdString();
        EXPECT_TRUE(entry.contains(QStringLiteral(";%1;").arg(standIn.port))) << entry.toStdString();
    }
}

}  // namespace
