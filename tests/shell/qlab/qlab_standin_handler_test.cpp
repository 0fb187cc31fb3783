// The stand-in's request handler on a clock the test sets: the timed behaviours (the growing
// wrong-passcode delay, repeated updates, cues that end, panic fades, forgotten UDP clients)
// checked to the millisecond instead of by waiting.
#include "qlab_standin_fixture.h"
#include "request_handler.h"

#include <gtest/gtest.h>

using qlabstandin::HandlerSettings;
using qlabstandin::RequestHandler;
using qlabstandin::Show;
using vtest::Json;

namespace {

// One step of a timeline: the clock jumps to this time, the handler ticks, then the message is
// handled. An empty address sends nothing and shows what the passing of time alone brings out.
struct Event {
    double at;  // seconds on the handler's clock
    std::string address;
    std::vector<Json> arguments;
    // The whole output of the step in order, from the tick as well as the message, so an empty
    // list demands silence.
    std::vector<std::string> expect;  // "ADDRESS" for an update, "ADDRESS STATUS [DATA]" for a reply
};

struct Row {
    const char* name;
    // Decides which client the events use. In the UDP row the silences last 60.99, 60.99 and 61.02
    // s: each message starts the 61 s anew, so the session survives the first two and is gone at
    // 183.0.
    bool udp;
    std::vector<Event> events;
};

// W2 has no passcodes, so a connect without an argument is granted all three rights.
const std::string kOpen = "/workspace/W2/connect";
const std::string kOpenOk = "/reply/workspace/W2/connect ok \"ok:view|edit|control\"";

// An identical message sent again within 0.1 s is dropped, so repeats in a row need a wider gap,
// like the isRunning checks at 5.39 and 5.5.
const std::vector<Row>& rows()
{
    // In the passcode row the second wait runs from the wrong try at 0.26 to about 1.13, so 1.12
    // is denied and 1.14 is checked. A denied try does not restart the wait, and during it even
    // the right passcode is denied, as at 2.93. In the pause row the cue stops at 1.0 of its 5 s,
    // hence 0.2; resumed at 3.0, it reaches 1.5 at 3.5. The 2 s panic ends it at 5.5, where left
    // alone it would run to 7.0.
    static const std::vector<Row> table = {
        {"wrong passcodes in a row: 0.25 s, then about 0.87 s, then 1.8 s of denied",
         false,
         {{0.0, "/workspace/W1/connect", {"1"}, {"/reply/workspace/W1/connect ok \"badpass\""}},
          {0.24, "/workspace/W1/connect", {"2"}, {"/reply/workspace/W1/connect denied"}},
          {0.26, "/workspace/W1/connect", {"3"}, {"/reply/workspace/W1/connect ok \"badpass\""}},
          {1.12, "/workspace/W1/connect", {"4"}, {"/reply/workspace/W1/connect denied"}},
          {1.14, "/workspace/W1/connect", {"5"}, {"/reply/workspace/W1/connect ok \"badpass\""}},
          {2.93, "/workspace/W1/connect", {"1234"}, {"/reply/workspace/W1/connect denied"}},
          {3.04, "/workspace/W1/connect", {"1234"}, {"/reply/workspace/W1/connect ok \"ok:view|edit|control\""}},
          // A right passcode ends the streak: the next wrong one waits 0.25 s again.
          {3.1, "/workspace/W1/connect", {"6"}, {"/reply/workspace/W1/connect ok \"badpass\""}},
          {3.36, "/workspace/W1/connect", {"1234"}, {"/reply/workspace/W1/connect ok \"ok:view|edit|control\""}}}},
        {"a cue's updates come twice 0.1 s apart, and again when it ends by itself",
         false,
         {{0.0, kOpen, {}, {kOpenOk}},
          {0.0, "/updates", {1}, {}},
          {0.0,
           "/workspace/W2/cue/1/start",
           {},
           {"/update/workspace/W2/cue_id/D1", "/update/workspace/W2/cue_id/L2",
            "/update/workspace/W2/cue_id/__root__"}},
          {0.09, "", {}, {}},
          {0.1,
           "",
           {},
           {"/update/workspace/W2/cue_id/D1", "/update/workspace/W2/cue_id/L2",
            "/update/workspace/W2/cue_id/__root__"}},
          {4.99, "/workspace/W2/cue/1/isRunning", {}, {"/reply/workspace/W2/cue/1/isRunning ok true"}},
          {5.0,
           "",
           {},
           {"/update/workspace/W2/cue_id/D1", "/update/workspace/W2/cue_id/L2",
            "/update/workspace/W2/cue_id/__root__"}},
          {5.01, "/workspace/W2/runningOrPausedCues", {}, {"/reply/workspace/W2/runningOrPausedCues ok []"}}}},
        {"pause holds the elapsed time, resume goes on from it, panicInTime ends cues on time",
         false,
         {{0.0, kOpen, {}, {kOpenOk}},
          {0.0, "/workspace/W2/cue/1/start", {}, {}},
          {1.0, "/workspace/W2/cue/1/pause", {}, {}},
          {3.0,
           "/workspace/W2/cue/1/valuesForKeys",
           {R"(["actionElapsed","percentActionElapsed","isPaused"])"},
           {R"(/reply/workspace/W2/cue/1/valuesForKeys ok {"actionElapsed":1.0,"percentActionElapsed":0.2,"isPaused":true})"}},
          {3.0, "/workspace/W2/resume", {}, {}},
          {3.5, "/workspace/W2/cue/1/actionElapsed", {}, {"/reply/workspace/W2/cue/1/actionElapsed ok 1.5"}},
          {3.5, "/workspace/W2/panicInTime", {2.0}, {}},
          {5.39, "/workspace/W2/cue/1/isRunning", {}, {"/reply/workspace/W2/cue/1/isRunning ok true"}},
          {5.5, "/workspace/W2/cue/1/isRunning", {}, {"/reply/workspace/W2/cue/1/isRunning ok false"}}}},
        {"an identical message within 0.1 s of the last is dropped; a different or later one is not",
         false,
         {{0.0, kOpen, {}, {kOpenOk}},
          {1.0, "/workspace/W2/thump", {}, {"/reply/workspace/W2/thump ok \"thump\""}},
          {1.05, "/workspace/W2/thump", {}, {}},
          {1.06, "/workspace/W2/cue/1/number", {}, {"/reply/workspace/W2/cue/1/number ok \"1\""}},
          {1.07, "/workspace/W2/thump", {}, {"/reply/workspace/W2/thump ok \"thump\""}},
          {1.18, "/workspace/W2/thump", {}, {"/reply/workspace/W2/thump ok \"thump\""}}}},
        {"a UDP client is remembered for 61 s of silence and no longer",
         true,
         {{0.0, kOpen, {}, {kOpenOk}},
          {60.99, "/workspace/W2/thump", {}, {"/reply/workspace/W2/thump ok \"thump\""}},
          {121.98, "/workspace/W2/cue/1/number", {}, {"/reply/workspace/W2/cue/1/number ok \"1\""}},
          {183.0, "/workspace/W2/thump", {}, {"/reply/workspace/W2/thump denied"}}}},
    };
    return table;
}

// GoogleTest finds this through the namespace of Row, so it has to stay there; a failure then
// prints the row's name instead of its raw bytes.
void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }

class HandlerTimeline : public ::testing::TestWithParam<Row> { };

TEST_P(HandlerTimeline, followsTheClock)
{
    const Row& row = GetParam();
    // The show and the handler both read this variable by reference, so they agree on the time; it
    // is declared first so that it outlives them.
    double now = 0;
    Show show = Show::fromJson(vtest::standInFixtureShow());
    show.setClock([&] { return now; }, 1.0);
    std::vector<std::string> out;
    RequestHandler handler(
        show, HandlerSettings{}, [&] { return now; },
        [&](qlabstandin::ClientID, const QByteArray& p) {
            const vtest::Packet packet = vtest::decodePacket(p);
            std::string line = packet.address;
            // An update has no JSON reply and stays a bare address. A packet that could not be
            // decoded shows its error text here.
            if (packet.reply.is_object()) {
                line += " " + packet.reply.value("status", "?");
                if (packet.reply.contains("data"))
                    line += " " + packet.reply["data"].dump();
            }
            out.push_back(line);
        });
    // One session serves a whole TCP row, so the rights and the update subscription gained in
    // early events still hold in later ones.
    const auto tcp = handler.openTcpClient("127.0.0.1");
    for (const Event& e : row.events) {
        SCOPED_TRACE(std::to_string(e.at) + " " + e.address);
        // The time is set and the old output cleared before the tick, so updates falling due now
        // count for this event.
        now = e.at;
        out.clear();
        handler.tick();
        // As the transport does: a UDP host's session is looked up (or made) for each datagram.
        const auto client = row.udp ? handler.udpClient("127.0.0.1") : tcp;
        if (!e.address.empty())
            handler.handle(client, vantorel::osc::OscCodec::encode(e.address, e.arguments));
        EXPECT_EQ(out, e.expect);
    }
}

// Tests are named by index because the row names hold spaces and punctuation, which GoogleTest
// does not allow in test names.
INSTANTIATE_TEST_SUITE_P(Rows, HandlerTimeline, ::testing::ValuesIn(rows()),
                         [](const ::testing::TestParamInfo<Row>& info) { return "row" + std::to_string(info.index); });

}  // namespace
