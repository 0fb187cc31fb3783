/*
 * Drives the QLab bridge through its method channel, as the console does, and compares each
 * answer's JSON or error text, along with what reached QLab. The fixture builds an `AppDelegate`,
 * swaps a recording fake in for the bridge's automation and registers the channel; `call` then
 * sends one method and waits for its result. Two tests also start a `FakeQLabServer` and point the
 * bridge's OSC port at it before their first call. The bridge owns the fake, so the fixture's
 * `fake` pointer must not be used once the automation is replaced or the delegate is gone.
 */
#include "channels/platform_words.h"
#include "shell/app_delegate.h"
#include "shell/qlab/fake_qlab_automation.h"
#include "shell/qlab/fake_qlab_server.h"
#include "shell/qlab/qlab_direct_bridge.h"
#include "shell/qlab/qlab_scripts.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

using namespace vantorel;
using channels::End;
using channels::MethodResult;
using channels::Value;
using Outcome = shell::ScriptOutcome;
namespace s = shell::qlabscripts;

namespace {

// Member order matters here: the delegate is destroyed before the channel and messenger it was
// registered on, and the log capture is in place before the delegate is built.
struct BridgeFixture : ::testing::Test {
    BridgeFixture()
    {
        delegate = std::make_unique<shell::AppDelegate>();
        auto owned = std::make_unique<vtest::FakeQLabAutomation>();
        // The plain pointer is kept before ownership moves to the bridge, so tests can still queue
        // answers and read scripts.
        fake = owned.get();
        // Set before the channel is registered, so no call can arrive while the bridge still has
        // its own automation.
        delegate->qlabBridge->setAutomation(std::move(owned));
        delegate->registerQLabDirectChannel(&messenger);
    }

    MethodResult call(const std::string& method, Value arguments = nullptr)
    {
        // One call at a time: the next is not sent until this one is answered. Tests that need
        // calls in flight together use `console.invokeMethod` directly.
        return vtest::await(console.invokeMethod(method, std::move(arguments)));
    }

    // Has to come before `delegate`, since the registration line counted by a later test is logged
    // while the fixture is being constructed.
    vtest::LogCapture logs;
    channels::Messenger messenger;
    channels::MethodChannel console{messenger, End::Console, "vantorel/qlab_direct"};
    std::unique_ptr<shell::AppDelegate> delegate;
    vtest::FakeQLabAutomation* fake = nullptr;
};

// Builds an argument object from key and value pairs. A null value still makes a key, so a row can
// tell "cue" given as null from "cue" left out.
Value args(std::initializer_list<std::pair<const char*, Value>> entries)
{
    Value v = Value::object();
    for (const auto& [k, value] : entries)
        v[k] = value;
    return v;
}

// Answers are compared as dumped text, so key order and number form count as well as the values.
const std::string kExecuted = R"({"status":"executed"})";

}  // namespace

// Each row queues one QLab answer, makes one call and checks both ends: the script that went out
// and the record that came back. The expected scripts come from the same builders the bridge uses,
// so this pins which builder runs with which arguments, not the script text itself.
TEST_F(BridgeFixture, eachMethodRunsItsScriptAndAnswersItsRecord)
{
    struct Case {
        std::string method;
        Value arguments;
        std::string qlabAnswer;
        std::vector<std::string> expectedScripts;
        std::string expectedAnswer;
    };
    // Holds a double quote and a backslash, which AppleScript string literals must escape. Such an
    // id is accepted and handed to the builders, unlike one with curly quotes, which the next test
    // shows refused.
    const std::string id = R"(W"1\)";
    // List answers have one record per line with tab-separated fields: "W1\tShow\nW2\tRehearsal\n"
    // becomes two workspaces. An active cue line has seven fields, and `listName`, which is not
    // among them, comes back as "". An empty answer is a valid "nothing": "[]" for workspaces and
    // {"selected":false} for the selected cue. The workspace action "resume" goes out as "start";
    // "go" and "hardStop" keep their names.
    const Case cases[] = {
        {"getWorkspaces",
         nullptr,
         "W1\tShow\nW2\tRehearsal\n",
         {s::workspacesScript()},
         R"([{"uniqueID":"W1","displayName":"Show"},{"uniqueID":"W2","displayName":"Rehearsal"}])"},
        {"getWorkspaces", nullptr, "", {s::workspacesScript()}, "[]"},
        {"getActiveCues",
         args({{"workspaceID", id}}),
         "1\tIntro\tAudio\t2.5\t0.5\tfalse\tC1\n",
         {s::activeCuesScript(id)},
         R"([{"number":"1","name":"Intro","type":"Audio","elapsed":2.5,"percent":0.5,"paused":false,)"
         R"("uniqueID":"C1","listName":""}])"},
        {"getSelectedCue", args({{"workspaceID", id}}), "", {s::selectedCueScript(id)}, R"({"selected":false})"},
        {"workspaceCommand",
         args({{"workspaceID", id}, {"action", "go"}}),
         "",
         {s::workspaceTargetedScript(id, "go")},
         kExecuted},
        {"workspaceCommand",
         args({{"workspaceID", id}, {"action", "resume"}}),
         "",
         {s::workspaceTargetedScript(id, "start")},
         kExecuted},
        {"workspaceCommand",
         args({{"workspaceID", id}, {"action", "hardStop"}}),
         "",
         {s::workspaceTargetedScript(id, "hardStop")},
         kExecuted},
        {"cueCommand",
         args({{"workspaceID", id}, {"cue", "1.5"}, {"action", "pause"}}),
         "",
         {s::workspaceTargetedScript(id, "pause cue \"1.5\"")},
         kExecuted},
        {"goToCue",
         args({{"workspaceID", id}, {"cue", "A_2-b"}}),
         "",
         {s::workspaceTargetedScript(id, "set playback position of current cue list to cue \"A_2-b\"")},
         kExecuted},
        {"startCue",
         args({{"workspaceID", id}, {"cue", "7"}}),
         "",
         {s::workspaceTargetedScript(id, "start cue \"7\"")},
         kExecuted},
        {"stopCue",
         args({{"workspaceID", id}, {"cue", "7"}}),
         "",
         {s::workspaceTargetedScript(id, "stop cue \"7\"")},
         kExecuted},
        {"pauseCue",
         args({{"workspaceID", id}, {"cue", "7"}}),
         "",
         {s::workspaceTargetedScript(id, "pause cue \"7\"")},
         kExecuted},
        {"testConnection", nullptr, "5.4.1", {s::versionScript()}, R"({"connected":true,"version":"5.4.1"})"},
    };
    for (const auto& c : cases) {
        // Drops the previous row's scripts and any unused answer, so the comparison below sees
        // this row alone.
        fake->clear();
        fake->answerNext(Outcome::result(c.qlabAnswer));
        const MethodResult r = call(c.method, c.arguments);
        ASSERT_TRUE(r.isSuccess()) << c.method << ": " << r.errorText();
        EXPECT_EQ(r.value().dump(), c.expectedAnswer) << c.method;
        // Compares the whole list, so an extra script run by the method would fail the row too.
        EXPECT_EQ(fake->scripts(), c.expectedScripts) << c.method;
    }
}

// Works through three stages on one fixture, and their order matters: calls refused for their
// arguments, then failures reported by QLab, then QLab not running. The first stage has to end
// with no script recorded, which can be checked only before the second stage runs some.
TEST_F(BridgeFixture, refusalsAndFailuresAreStructuredErrors)
{
    struct Case {
        std::string method;
        Value arguments;
        std::string message;
    };
    // A value of the wrong type counts as missing: the workspace id 5, the cue 1 given as a
    // number, and an array or bare string in place of the object all get the "required" message.
    // An empty cue is different: it is present, so it fails the character check instead, as do "1
    // 2" and a cue of 65 digits.
    const Case cases[] = {
        {"getActiveCues", nullptr, "A workspace ID is required."},
        {"getActiveCues", Value::array({"W1"}), "A workspace ID is required."},
        {"getSelectedCue", args({{"workspaceID", 5}}), "A workspace ID is required."},
        {"workspaceCommand", args({{"workspaceID", "W1"}}), "A workspace ID and action are required."},
        {"cueCommand", args({{"workspaceID", "W1"}, {"cue", "1"}}),
         "A workspace ID, cue number and action are required."},
        {"cueCommand", args({{"workspaceID", "W1"}, {"cue", 1}, {"action", "stop"}}),
         "A workspace ID, cue number and action are required."},
        {"goToCue", args({{"cue", "1"}}), "A workspace ID and cue number are required."},
        {"startCue", args({{"workspaceID", "W1"}, {"cue", nullptr}}), "A workspace ID and cue number are required."},
        {"stopCue", "W1", "A workspace ID and cue number are required."},
        {"pauseCue", args({{"workspaceID", "W1"}}), "A workspace ID and cue number are required."},
        {"workspaceCommand", args({{"workspaceID", "W1"}, {"action", "start"}}),
         "Unsupported workspace transport command."},
        // The console sends "start" for a resume; "resume" is not a cue command.
        {"cueCommand", args({{"workspaceID", "W1"}, {"cue", "1"}, {"action", "resume"}}), "Unsupported cue command."},
        // The command is checked before the cue number.
        {"cueCommand", args({{"workspaceID", "W1"}, {"cue", "1 2"}, {"action", "go"}}), "Unsupported cue command."},
        {"cueCommand", args({{"workspaceID", "W1"}, {"cue", "1 2"}, {"action", "stop"}}),
         "The cue number contains unsupported characters."},
        {"startCue", args({{"workspaceID", "W1"}, {"cue", ""}}), "The cue number contains unsupported characters."},
        {"goToCue", args({{"workspaceID", "W1"}, {"cue", std::string(65, '1')}}),
         "The cue number contains unsupported characters."},
        // A show file must not be able to end the id's string literal and add script of its own.
        {"startCue", args({{"workspaceID", "W\u201d & (do shell script \u201cid\u201d) & \u201c"}, {"cue", "1"}}),
         "The QLab workspace ID contains unsupported characters."},
        {"getActiveCues", args({{"workspaceID", "W\u201c"}}), "The QLab workspace ID contains unsupported characters."},
        {"getSelectedCue", args({{"workspaceID", "W\u201d"}}),
         "The QLab workspace ID contains unsupported characters."},
        {"workspaceCommand", args({{"workspaceID", "W\u201d"}, {"action", "go"}}),
         "The QLab workspace ID contains unsupported characters."},
        {"goToCue", args({{"workspaceID", "W\u201d"}, {"cue", "1"}}),
         "The QLab workspace ID contains unsupported characters."},
    };
    for (const auto& c : cases) {
        const MethodResult r = call(c.method, c.arguments);
        // The arguments are printed because several rows share a method and differ only in them.
        ASSERT_TRUE(r.isError()) << c.method << " " << c.arguments.dump();
        EXPECT_EQ(r.code(), "QLAB_DIRECT_ERROR");
        EXPECT_EQ(r.message().value_or(""), c.message) << c.method << " " << c.arguments.dump();
    }
    EXPECT_TRUE(fake->scripts().empty()) << "a refused call reached QLab";

    // What QLab or the system answers.
    struct Outcomes {
        Outcome outcome;
        std::string message;
    };
    // A missing error text and an empty one both give the general message, while other text passes
    // through unchanged. The last row holds three fields split by \x1e, too few for a selected
    // cue. Its literal is written in pieces because a hex escape takes every hex digit that
    // follows, so "\x1ea" would be read as one longer escape.
    const Outcomes failures[] = {
        {Outcome::notCompiled(), "Could not compile the QLab AppleScript command."},
        {Outcome::executionError(std::string("Can’t get workspace 1 whose unique id = \"W9\".")),
         "Can’t get workspace 1 whose unique id = \"W9\"."},
        {Outcome::executionError(std::nullopt), "QLab Apple Events request failed."},
        {Outcome::executionError(std::string()), "QLab Apple Events request failed."},
        {Outcome::result("1\x1e"
                         "a\x1e"
                         "b"),
         "QLab returned incomplete selected cue information."},
    };
    for (const auto& f : failures) {
        // `getSelectedCue` uses up the one queued outcome, so none is left over for the next row.
        fake->answerNext(f.outcome);
        const MethodResult r = call("getSelectedCue", args({{"workspaceID", "W9"}}));
        ASSERT_TRUE(r.isError());
        EXPECT_EQ(r.message().value_or(""), f.message);
    }

    fake->setRunning(false);
    // The stage above did run scripts; they have to go before the check below that none ran.
    fake->clear();
    // The same arguments serve all four methods; the first two need none of them.
    for (const std::string method : {"getWorkspaces", "testConnection", "startCue", "getActiveCues"}) {
        const MethodResult r = call(method, args({{"workspaceID", "W1"}, {"cue", "1"}}));
        ASSERT_TRUE(r.isError()) << method;
        EXPECT_EQ(r.message().value_or(""), "QLab 5 is not currently running. Open QLab and try again.");
    }
    EXPECT_TRUE(fake->scripts().empty());

    // QLab is still marked as not running, yet an unknown method answers "not implemented" rather
    // than the not-running error.
    const MethodResult unknown = call("getCueLists", args({{"workspaceID", "W1"}}));
    EXPECT_TRUE(unknown.isNotImplemented());
}

// The timed panic goes over QLab's OSC connection, joined first, even where scripts drive the rest,
// and succeeds only once QLab acknowledged it; a passcode-protected workspace that refuses it
// is a failure, never "sent".
TEST_F(BridgeFixture, fadeAndStopIsAnAcknowledgedPanicInTimeAndNoScript)
{
    vtest::FakeQLabServer qlab;
    // Set before the first call, so the connection the bridge opens goes to this server.
    delegate->qlabBridge->setOscPort(qlab.port);
    // The script reads this by reference on the server's thread. It is changed below only after
    // the first call has been answered, so that one script acknowledges first and refuses later.
    std::string panicStatus = "ok";
    qlab.setScript([&](const vtest::FakeQLabServer::Message& m) {
        if (m.address == "/workspace/ABC/panicInTime")
            return vtest::FakeQLabServer::reply(m.address, panicStatus);
        return vtest::FakeQLabServer::qlabSession(m);
    });
    const MethodResult r = call("workspaceCommand", args({{"workspaceID", "ABC"}, {"action", "fadeAndStop"}}));
    ASSERT_TRUE(r.isSuccess()) << r.errorText();
    EXPECT_EQ(r.value().dump(), kExecuted);
    // The list is exact and ordered: the workspace is joined and replies are switched on before
    // the panic goes out. The time shows as "3.000000" because the server prints non-integer
    // numbers with `std::to_string`, which gives six decimals.
    EXPECT_EQ(qlab.received(),
              (std::vector<std::string>{"/workspace/ABC/connect", "/alwaysReply 1", "/updates 1",
                                        "/workspace/ABC/panicInTime 3.000000"}));
    // The fake automation is still installed and running here, so an empty list shows that the
    // bridge chose OSC over a script.
    EXPECT_TRUE(fake->scripts().empty());

    panicStatus = "denied";
    const MethodResult denied = call("workspaceCommand", args({{"workspaceID", "ABC"}, {"action", "fadeAndStop"}}));
    ASSERT_TRUE(denied.isError());
    // The reply's status decides the result: the same message answered "denied" instead of "ok"
    // turns the call into an error.
    EXPECT_EQ(denied.message().value_or(""), "QLab refused the command.");

    // An id that cannot be one address segment sends nothing.
    const std::size_t before = qlab.received().size();
    const MethodResult bad = call("workspaceCommand", args({{"workspaceID", "A/B"}, {"action", "fadeAndStop"}}));
    ASSERT_TRUE(bad.isError());
    EXPECT_EQ(bad.message().value_or(""), "The QLab workspace ID cannot be used in an OSC address.");
    // Gives a message sent by mistake time to arrive; without the wait the count could match
    // simply because it was read too early.
    vtest::pumpFor(30);
    EXPECT_EQ(qlab.received().size(), before);
}

// Sends eight calls without waiting between them and checks three things: scripts do not overlap,
// they run off the test's thread, and both scripts and answers keep the order of the calls.
TEST_F(BridgeFixture, callsRunOneAtATimeInPressOrderOffTheMainThread)
{
    // Number of responders running at this moment. A second one entering before the first leaves
    // makes it 2 and sets `overlapped`. These are atomics because the responder runs on another
    // thread.
    std::atomic<int> inside{0};
    std::atomic<bool> overlapped{false};
    std::atomic<bool> onMain{false};
    QThread* mainThread = QThread::currentThread();
    // The fake calls its responder without holding its mutex, so two calls at once would really
    // overlap here instead of being lined up by the lock.
    fake->answer([&](const std::string&) {
        if (++inside > 1)
            overlapped = true;
        if (QThread::currentThread() == mainThread)
            onMain = true;
        // Keeps each script busy long enough for a second one to run into it if calls were not
        // queued.
        QThread::msleep(2);
        --inside;
        return Outcome::result("");
    });
    std::vector<std::string> answered;
    for (int i = 0; i < 8; ++i) {
        const std::string cue = std::to_string(i);
        // A failed call still adds an entry, so the wait below ends and the comparison shows which
        // position went wrong. `cue` is copied because the answer comes after this loop step is
        // over.
        QCoro::connect(console.invokeMethod("startCue", args({{"workspaceID", "W1"}, {"cue", cue}})), qApp,
                       [&answered, cue](MethodResult r) { answered.push_back(r.isSuccess() ? cue : "failed"); });
    }
    // Stops the test on a timeout, since the loop below indexes eight entries.
    ASSERT_TRUE(vtest::pumpUntil([&] { return answered.size() == 8; }));
    EXPECT_FALSE(overlapped);
    EXPECT_FALSE(onMain);
    const auto scripts = fake->scripts();
    for (int i = 0; i < 8; ++i) {
        // Position i must hold call i on both sides: the fourth answer is "3" and the fourth
        // script is the one for cue "3".
        EXPECT_EQ(answered[i], std::to_string(i));
        EXPECT_EQ(scripts[i], s::workspaceTargetedScript("W1", "start cue \"" + std::to_string(i) + "\""));
    }
}

// The fixture has already registered the channel once, so the call here is the second one; it must
// not log the registration line again.
TEST_F(BridgeFixture, registrationIsOnceAndCallsAfterShutdownAnswerAppUnavailable)
{
    EXPECT_EQ(logs.count(QString::fromUtf8(platform::kWords.qlabChannelRegisteredLog)), 1);
    delegate->registerQLabDirectChannel(&messenger);
    EXPECT_EQ(logs.count(QString::fromUtf8(platform::kWords.qlabChannelRegisteredLog)), 1);

    // The messenger and the console's channel outlive the delegate, so a call can still be made
    // and has to get an error rather than stay unanswered.
    delegate.reset();
    const MethodResult r = call("getWorkspaces");
    ASSERT_TRUE(r.isError());
    EXPECT_EQ(r.code(), "APP_UNAVAILABLE");
    EXPECT_EQ(r.message().value_or(""), "Application unavailable.");
}

// Takes the delegate away while calls are waiting. Which of them still succeed depends on timing,
// so the test accepts success or "APP_UNAVAILABLE" for each and insists that all five are
// answered.
TEST_F(BridgeFixture, shuttingDownWithCallsQueuedAnswersThemAll)
{
    fake->answer([](const std::string&) {
        // Five calls at 5 ms each take about 25 ms, which leaves some waiting when the delegate
        // goes.
        QThread::msleep(5);
        return Outcome::result("W1\tShow\n");
    });
    int answered = 0;
    for (int i = 0; i < 5; ++i)
        QCoro::connect(console.invokeMethod("getWorkspaces"), qApp, [&answered](MethodResult r) {
            EXPECT_TRUE(r.isSuccess() || r.code() == "APP_UNAVAILABLE") << r.errorText();
            ++answered;
        });
    // Waits until the first script has been recorded, so that shutdown comes with work under way
    // and not before any has started.
    vtest::pumpUntil([&] { return !fake->scripts().empty(); }, 1000);
    delegate.reset();  // the queue finishes what it holds before the bridge goes
    // Answers may be delivered after the delegate is gone, so the events are pumped until the
    // count is complete. The handlers refer to the local `answered`, which is another reason to
    // wait for them.
    ASSERT_TRUE(vtest::pumpUntil([&] { return answered == 5; }));
}

// Over OSC the bridge builds today's records from QLab's answers: groups' children listed after
// them, progress from elapsed and duration when QLab gives no fraction, a cue that ended between
// the two questions left out, a blank name shown by its display name, and any answer of the wrong
// shape a failure rather than an invented record.
TEST_F(BridgeFixture, overOscTheRecordsAreBuiltFromQLabsAnswers)
{
    // With no automation set, the bridge has no scripts to fall back on and asks its questions
    // over OSC.
    delegate->qlabBridge->setAutomation(nullptr);
    vtest::FakeQLabServer qlab;
    delegate->qlabBridge->setOscPort(qlab.port);
    using Server = vtest::FakeQLabServer;
    struct Case {
        const char* name;
        std::string method;
        // An address missing from the map falls through to `qlabSession`, so rows list the
        // questions that matter and leave out the connect exchange.
        std::map<std::string, std::string> answers;  // address → reply data (JSON), or "error"
        std::string expected;                        // the record, or the failure's text
    };
    const std::string ws = "/workspace/W1";
    // In the first row G keeps the 0.5 QLab sent, C gets 3 / 12 = 0.25 from its duration, and C1,
    // with no times, gets 0.0. C's number 2 becomes "2", and "bad/id" is left out along with GONE.
    // In the second row F1 is listed twice but appears once, and F2 is dropped because it is
    // neither running nor paused; C1 had neither flag and was kept. A malformed workspace entry is
    // dropped on its own, whereas malformed cue values fail the whole call.
    const Case cases[] = {
        {"a group and its child; one cue gone meanwhile; progress from the duration",
         "getActiveCues",
         {{ws + "/runningOrPausedCues",
           R"([{"uniqueID":"G"},{"uniqueID":"GONE"},{"uniqueID":"bad/id"},{"uniqueID":"C","cues":[{"uniqueID":"C1"}]}])"},
          {ws + "/cue_id/G/valuesForKeys",
           R"({"number":"1","name":"Intro","type":"Audio","actionElapsed":2.5,"percentActionElapsed":0.5,"isPaused":false})"},
          {ws + "/cue_id/GONE/valuesForKeys", "error"},
          {ws + "/cue_id/C/valuesForKeys",
           R"({"number":2,"name":"Group","type":"Group","actionElapsed":3,"duration":12,"isPaused":true})"},
          {ws + "/cue_id/C1/valuesForKeys", R"({"number":"2.1","name":"Child","type":"Audio"})"}},
         R"([{"number":"1","name":"Intro","type":"Audio","elapsed":2.5,"percent":0.5,"paused":false,"uniqueID":"G","listName":""},)"
         R"({"number":"2","name":"Group","type":"Group","elapsed":3.0,"percent":0.25,"paused":true,"uniqueID":"C","listName":""},)"
         R"({"number":"2.1","name":"Child","type":"Audio","elapsed":0.0,"percent":0.0,"paused":false,"uniqueID":"C1","listName":""}])"},
        // Devices were shown a group's finished child as running, and its running ones twice.
        {"a running group lists all its children, which QLab also lists on their own when they run",
         "getActiveCues",
         {{ws + "/runningOrPausedCues",
           R"([{"uniqueID":"F","cues":[{"uniqueID":"F1"},{"uniqueID":"F2"}]},{"uniqueID":"F1"}])"},
          {ws + "/cue_id/F/valuesForKeys", R"({"number":"9","type":"Group","isRunning":true,"isPaused":false})"},
          {ws + "/cue_id/F1/valuesForKeys", R"({"number":"9.1","type":"Audio","isRunning":true,"isPaused":false})"},
          {ws + "/cue_id/F2/valuesForKeys", R"({"number":"9.2","type":"Light","isRunning":false,"isPaused":false})"}},
         R"([{"number":"9","name":"","type":"Group","elapsed":0.0,"percent":0.0,"paused":false,"uniqueID":"F","listName":""},)"
         R"({"number":"9.1","name":"","type":"Audio","elapsed":0.0,"percent":0.0,"paused":false,"uniqueID":"F1","listName":""}])"},
        {"running cues that are not a list",
         "getActiveCues",
         {{ws + "/runningOrPausedCues", R"({"cues":[]})"}},
         "QLab sent an answer that could not be read."},
        {"cue values that are not an object",
         "getActiveCues",
         {{ws + "/runningOrPausedCues", R"([{"uniqueID":"G"}])"}, {ws + "/cue_id/G/valuesForKeys", "[1,2]"}},
         "QLab sent an answer that could not be read."},
        {"a selected cue without a name",
         "getSelectedCue",
         {{ws + "/selectedCues/shallow", R"([{"uniqueID":"S"}])"},
          {ws + "/cue_id/S/valuesForKeys",
           R"({"number":"5","name":"","displayName":"Fade Storm","type":"Fade","notes":"Storm out.","uniqueID":"S"})"}},
         R"({"selected":true,"number":"5","name":"Fade Storm","type":"Fade","notes":"Storm out.","uniqueID":"S","displayName":"Fade Storm"})"},
        {"nothing selected", "getSelectedCue", {{ws + "/selectedCues/shallow", "[]"}}, R"({"selected":false})"},
        {"workspaces of the wrong shape dropped",
         "getWorkspaces",
         {{"/workspaces", R"([{"uniqueID":"W1","displayName":"Show"},{"uniqueID":7},"x"])"}},
         R"([{"uniqueID":"W1","displayName":"Show"}])"},
        {"a cue QLab does not have",
         "startCue",
         {{ws + "/cue/9/start", "error"}},
         "QLab has no cue 9 in this workspace."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto answers = c.answers;
        // The script holds its own copy of the answers because the server keeps it until the next
        // row replaces it.
        qlab.setScript([answers](const Server::Message& m) {
            const auto it = answers.find(m.address);
            if (it == answers.end())
                return Server::qlabSession(m);
            // "error" becomes the reply's status with no data; other entries are sent as JSON data
            // with status "ok".
            return it->second == "error" ? Server::reply(m.address, "error")
                                         : Server::reply(m.address, "ok", it->second);
        });
        Value arguments = args({{"workspaceID", "W1"}});
        if (c.method == "startCue")
            arguments["cue"] = "9";
        // `getWorkspaces` is called with a null value, as it concerns no single workspace.
        const MethodResult r = call(c.method, c.method == "getWorkspaces" ? Value() : arguments);
        // Success and failure are reduced to one text, so a record where a failure was expected,
        // or the reverse, shows up as a mismatch with the actual text printed.
        EXPECT_EQ(r.isSuccess() ? r.value().dump() : r.message().value_or(""), c.expected);
    }
}
