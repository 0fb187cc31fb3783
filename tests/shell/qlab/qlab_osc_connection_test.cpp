#include "shell/qlab/fake_qlab_server.h"
#include "shell/qlab/qlab_error.h"
#include "shell/qlab/qlab_osc_connection.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>

#include <memory>

using namespace vantorel;
using channels::Value;
using shell::QLabOscConnection;
using Need = QLabOscConnection::Need;
using vtest::FakeQLabServer;

namespace {

const char* const kUnreadable = "QLab sent an answer that could not be read.";
const char* const kNoAnswer = "QLab did not answer in time. Check that QLab is running and responding.";

struct ConnectionFixture : ::testing::Test {
    ConnectionFixture()
    {
        shell::QLabOscTiming timing;
        timing.answerWait = std::chrono::milliseconds(300);
        timing.thumpInterval = std::chrono::milliseconds(20);
        timing.firstRetry = std::chrono::milliseconds(20);
        timing.longestRetry = std::chrono::milliseconds(80);
        connection = std::make_unique<QLabOscConnection>(timing);
        connection->setEndpoint({"127.0.0.1", qlab.port, "2468"});
        connection->onChange = [this] { ++changes; };
    }
    // Sends to workspace W1 as the bridge does ("/go" goes as "/workspace/W1/go") and answers the
    // data, or the failure's text.
    std::string send(const std::string& address, Need need = Need::Read,
                     std::optional<std::chrono::milliseconds> wait = std::nullopt)
    {
        try {
            return connection
                ->send("W1", address.substr(std::string("/workspace/W1").size()), {}, need,
                       QLabOscConnection::Clock::now() + wait.value_or(connection->timing().answerWait))
                .dump();
        } catch (const shell::QLabError& e) {
            return e.what();
        }
    }

    vtest::LogCapture logs;
    FakeQLabServer qlab;
    std::unique_ptr<QLabOscConnection> connection;
    int changes = 0;
};

// Whatever a peer sends, a call ends with the answer or a clear failure, and the connection
// goes on reading what follows.
TEST_F(ConnectionFixture, badAnswersFailTheCallAndTheStreamGoesOn)
{
    const std::string address = "/workspace/W1/runningOrPausedCues";
    const QByteArray good = FakeQLabServer::reply(address, "ok", "[]");
    std::string deep(200, '[');
    deep += std::string(200, ']');
    struct Case {
        const char* name;
        QByteArray answer;
        std::string expected;
        // Reading 64 MB takes longer than the short answer time here, under a sanitizer above all.
        std::optional<std::chrono::milliseconds> wait = std::nullopt;
    };
    const Case cases[] = {
        {"the reply", good, "[]"},
        {"not JSON", FakeQLabServer::frame("/reply" + address, {Value("{not json")}), kUnreadable},
        {"nested too deep", FakeQLabServer::reply(address, "ok", deep), kUnreadable},
        {"no known status", FakeQLabServer::reply(address, "fine", "[]"), kUnreadable},
        {"the argument is a number", FakeQLabServer::frame("/reply" + address, {Value(7)}), kUnreadable},
        {"broken SLIP first", QByteArray("\xC0\xDB\x01junk\xC0", 8) + good, "[]"},
        {"not OSC first", FakeQLabServer::frame("no-slash") + QByteArray("\xC0garbage\xC0") + good, "[]"},
        {"a 64 MB frame first", QByteArray(1, '\xC0') + QByteArray(64 << 20, 'x') + QByteArray(1, '\xC0') + good, "[]",
         std::chrono::milliseconds(20'000)},
        {"QLab's error", FakeQLabServer::reply(address, "error"), shell::kQLabCommandFailed},
        // Last: a call that got no answer leaves the connection to be made again.
        {"a reply to something never sent, then silence", FakeQLabServer::reply("/workspace/W1/go", "ok"), kNoAnswer},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray answer = c.answer;
        qlab.setScript([&](const FakeQLabServer::Message& m) {
            return m.address == address ? answer : FakeQLabServer::qlabSession(m);
        });
        EXPECT_EQ(send(address, Need::Read, c.wait), c.expected);
    }
    // Then, once the connection is made again, a plain call works.
    qlab.setScript(
        [&](const FakeQLabServer::Message& m) { return m.address == address ? good : FakeQLabServer::qlabSession(m); });
    ASSERT_TRUE(vtest::pumpUntil([&] { return send(address) == "[]"; }, 2000));
}

// The session as QLab wants it, and what the rights granted make of a refusal.
TEST_F(ConnectionFixture, joinsOnceWithThePasscodeAndNamesTheRightsThatAreMissing)
{
    const std::string go = "/workspace/W1/go";
    struct Case {
        const char* connectAnswer;
        std::string expected;
    };
    const Case cases[] = {
        {R"("ok:view|edit|control")", "null"},
        {R"("ok:view")",
         "The QLab passcode may watch but not run cues. Enter a passcode with control rights in Administration."},
        {R"("ok:")",
         "The QLab passcode gives no access to this workspace. Enter the workspace's QLab passcode in Administration."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.connectAnswer);
        const std::string connectAnswer = c.connectAnswer;
        const bool control = connectAnswer.find("control") != std::string::npos;
        qlab.setScript([&](const FakeQLabServer::Message& m) {
            if (m.address == go)
                return FakeQLabServer::reply(go, control ? "ok" : "denied");
            return FakeQLabServer::qlabSession(m, connectAnswer);
        });
        connection->setEndpoint({"127.0.0.1", qlab.port, std::string("pass-") + c.connectAnswer});
        EXPECT_EQ(send(go, Need::Action), c.expected);
        EXPECT_EQ(send(go, Need::Action), c.expected) << "asked again, without joining again";
    }
    const auto received = qlab.received();
    ASSERT_GE(received.size(), 5u);
    EXPECT_EQ(received[0], R"(/workspace/W1/connect pass-"ok:view|edit|control")");
    EXPECT_EQ(received[1], "/alwaysReply 1");
    EXPECT_EQ(received[2], "/updates 1");
    EXPECT_EQ(received[3], go);
    EXPECT_EQ(received[4], go);
}

// A wrong passcode is never tried again by itself; a new passcode is.
TEST_F(ConnectionFixture, aWrongPasscodeWaitsForANewOne)
{
    qlab.setScript([](const FakeQLabServer::Message& m) { return FakeQLabServer::qlabSession(m, R"("badpass")"); });
    const std::string wrong = "QLab refused the passcode. Enter the workspace's QLab passcode in Administration.";
    EXPECT_EQ(send("/workspace/W1/go", Need::Action), wrong);
    vtest::pumpFor(150);  // several retry periods
    EXPECT_EQ(send("/workspace/W1/go", Need::Action), wrong);
    EXPECT_EQ(send("/workspace/W1/runningOrPausedCues"), wrong);
    auto connects = [&] {
        int n = 0;
        for (const auto& line : qlab.received())
            n += line.starts_with("/workspace/W1/connect");
        return n;
    };
    EXPECT_EQ(connects(), 1);
    qlab.setScript({});
    connection->setEndpoint({"127.0.0.1", qlab.port, "1234"});
    EXPECT_EQ(send("/workspace/W1/thump"), R"("thump")");
    EXPECT_EQ(connects(), 2);
}

// A dropped connection is made again after a pause, joined and subscribed again, and whoever
// shows QLab is told; heartbeats nobody answers give the connection up.
TEST_F(ConnectionFixture, reconnectsAfterADropAndGivesUpASilentQLab)
{
    EXPECT_EQ(send("/workspace/W1/thump"), R"("thump")");
    qlab.closeAll();
    ASSERT_TRUE(vtest::pumpUntil([&] { return qlab.connections() == 2 && qlab.received().size() >= 7; }, 2000));
    const auto received = qlab.received();
    EXPECT_EQ(received[4], "/workspace/W1/connect 2468");
    EXPECT_EQ(received[5], "/alwaysReply 1");
    EXPECT_EQ(received[6], "/updates 1");
    const int before = changes;
    ASSERT_TRUE(vtest::pumpUntil([&] { return changes > before || changes >= 2; }, 1000));

    // An update is passed on.
    const int seen = changes;
    qlab.push(FakeQLabServer::frame("/update/workspace/W1/cue_id/C1"));
    ASSERT_TRUE(vtest::pumpUntil([&] { return changes > seen; }, 1000));

    // No heartbeat answered: given up after five, then tried again.
    qlab.setScript([](const FakeQLabServer::Message& m) {
        return m.address.ends_with("/thump") ? QByteArray() : FakeQLabServer::qlabSession(m);
    });
    ASSERT_TRUE(vtest::pumpUntil([&] { return qlab.connections() >= 3; }, 2000));
}

}  // namespace
