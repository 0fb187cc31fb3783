#include "shell/app_delegate.h"
#include "shell/qlab/local_socket_qlab_automation.h"
#include "shell/qlab/qlab_direct_bridge.h"
#include "shell/qlab/qlab_scripts.h"
#include "shell/qlab/standin_process.h"
#include "support/test_support.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

using namespace vantorel;
using channels::End;
using channels::MethodResult;
using channels::Value;
using vtest::kAnnouncementsID;
using vtest::kEveningID;

namespace {

// The real bridge and Linux automation client against the stand-in program. The show clock
// runs 20 times faster so seconds of show time pass in tens of milliseconds.
struct StandInFixture : ::testing::Test {
    StandInFixture()
        : standIn(20.0)
    {
        delegate = std::make_unique<shell::AppDelegate>();
        delegate->qlabBridge->setAutomation(std::make_unique<shell::LocalSocketQLabAutomation>(standIn.socketPath));
        delegate->qlabBridge->setOscPort(standIn.oscPort);
        delegate->registerQLabDirectChannel(&messenger);
    }

    MethodResult call(const std::string& method, Value arguments = nullptr)
    {
        return vtest::await(console.invokeMethod(method, std::move(arguments)));
    }
    static Value ws(const std::string& id, std::initializer_list<std::pair<const char*, Value>> more = {})
    {
        Value v = Value::object();
        v["workspaceID"] = id;
        for (const auto& [k, value] : more)
            v[k] = value;
        return v;
    }
    Value activeCues(const std::string& id = kEveningID)
    {
        const MethodResult r = call("getActiveCues", ws(id));
        EXPECT_TRUE(r.isSuccess()) << r.errorText();
        return r.value();
    }

    vtest::LogCapture logs;
    vtest::StandInProcess standIn;
    channels::Messenger messenger;
    channels::MethodChannel console{messenger, End::Console, "vantorel/qlab_direct"};
    std::unique_ptr<shell::AppDelegate> delegate;
};

const std::string kNotRunning = "QLab 5 is not currently running. Open QLab and try again.";

}  // namespace

TEST_F(StandInFixture, withoutStandInQLabIsNotRunningAndARestartIsPickedUp)
{
    for (const std::string method : {"getWorkspaces", "testConnection", "getActiveCues"}) {
        const MethodResult r = call(method, ws(kEveningID));
        ASSERT_TRUE(r.isError()) << method;
        EXPECT_EQ(r.message().value_or(""), kNotRunning);
    }
    ASSERT_TRUE(standIn.start());
    EXPECT_TRUE(call("getWorkspaces").isSuccess());
    // A restart leaves the bridge holding a dead connection; the next call must not fail for it.
    standIn.stop();
    EXPECT_EQ(call("getWorkspaces").message().value_or(""), kNotRunning);
    ASSERT_TRUE(standIn.start());
    EXPECT_TRUE(call("getWorkspaces").isSuccess());
    standIn.stop();
    ASSERT_TRUE(standIn.start());
    const MethodResult again = call("testConnection");
    ASSERT_TRUE(again.isSuccess()) << again.errorText();
    EXPECT_EQ(again.value().dump(), R"({"connected":true,"version":"5.4.1"})");
}

TEST_F(StandInFixture, readsWorkspacesSelectionAndRunningCues)
{
    ASSERT_TRUE(standIn.start());
    EXPECT_EQ(call("getWorkspaces").value().dump(),
              R"([{"uniqueID":"8C1F3A52-6D1E-4B8A-9E27-0F5D2C9B7A11","displayName":"Evening Performance"},)"
              R"({"uniqueID":"2B7E90D4-1C3F-4E5A-8D66-A4F0E1B23C09","displayName":"Announcements"}])");
    EXPECT_EQ(call("getSelectedCue", ws(kEveningID)).value().dump(),
              R"({"selected":true,"number":"1","name":"House to half","type":"Light",)"
              R"("notes":"Wait for house manager's clearance.","uniqueID":"EV-1","displayName":"House to half"})");
    EXPECT_EQ(activeCues(), Value::array());

    // The playhead, GO, and what QLab reports for a running cue.
    ASSERT_TRUE(call("goToCue", ws(kEveningID, {{"cue", "2"}})).isSuccess());
    const Value selected = call("getSelectedCue", ws(kEveningID)).value();
    EXPECT_EQ(selected["number"], "2");
    EXPECT_EQ(selected["notes"], "Phones off, fire exits. Recorded by the stage manager.") << "tab kept in notes";
    ASSERT_TRUE(call("workspaceCommand", ws(kEveningID, {{"action", "go"}})).isSuccess());
    EXPECT_EQ(call("getSelectedCue", ws(kEveningID)).value()["number"], "3") << "GO moves the playhead on";
    Value cues = activeCues();
    ASSERT_EQ(cues.size(), 1u);
    EXPECT_EQ(cues[0]["number"], "2");
    EXPECT_EQ(cues[0]["name"], "Preshow announcement");
    EXPECT_EQ(cues[0]["type"], "Audio");
    EXPECT_EQ(cues[0]["uniqueID"], "EV-2");
    EXPECT_EQ(cues[0]["paused"], false);
    const double first = cues[0]["elapsed"].get<double>();
    vtest::pumpFor(60);
    cues = activeCues();
    const double second = cues[0]["elapsed"].get<double>();
    EXPECT_GT(second, first);
    EXPECT_NEAR(cues[0]["percent"].get<double>(), second / 42.5, 0.001);

    // PAUSE holds the elapsed time, RESUME (sent as start) moves it again.
    ASSERT_TRUE(call("workspaceCommand", ws(kEveningID, {{"action", "pause"}})).isSuccess());
    const Value paused = activeCues();
    EXPECT_EQ(paused[0]["paused"], true);
    vtest::pumpFor(40);
    EXPECT_EQ(activeCues()[0]["elapsed"], paused[0]["elapsed"]);
    ASSERT_TRUE(call("workspaceCommand", ws(kEveningID, {{"action", "resume"}})).isSuccess());
    vtest::pumpFor(40);
    cues = activeCues();
    EXPECT_EQ(cues[0]["paused"], false);
    EXPECT_GT(cues[0]["elapsed"].get<double>(), paused[0]["elapsed"].get<double>());

    // Cue commands by number; a second cue lists after the first.
    ASSERT_TRUE(call("startCue", ws(kEveningID, {{"cue", "A_7-b"}})).isSuccess());
    cues = activeCues();
    ASSERT_EQ(cues.size(), 2u);
    EXPECT_EQ(cues[1]["number"], "A_7-b");
    ASSERT_TRUE(call("cueCommand", ws(kEveningID, {{"cue", "A_7-b"}, {"action", "pause"}})).isSuccess());
    EXPECT_EQ(activeCues()[1]["paused"], true);
    ASSERT_TRUE(call("stopCue", ws(kEveningID, {{"cue", "2"}})).isSuccess());
    EXPECT_EQ(activeCues().size(), 1u);

    // A cue ends by itself after its duration: 4 s of show time.
    ASSERT_TRUE(call("startCue", ws(kEveningID, {{"cue", "3.5"}})).isSuccess());
    EXPECT_EQ(activeCues().size(), 2u);
    ASSERT_TRUE(vtest::pumpUntil([&] { return activeCues().size() == 1u; }, 3000));

    ASSERT_TRUE(call("workspaceCommand", ws(kEveningID, {{"action", "hardStop"}})).isSuccess());
    EXPECT_EQ(activeCues(), Value::array());
    // The other workspace is untouched by all of it.
    EXPECT_EQ(activeCues(kAnnouncementsID), Value::array());
}

TEST_F(StandInFixture, qlabErrorsReachTheConsoleUnchanged)
{
    ASSERT_TRUE(standIn.start());
    // The id reaches QLab as the same text, quote and backslash included.
    const MethodResult unknownWorkspace = call("startCue", ws(R"(W"1\)", {{"cue", "1"}}));
    ASSERT_TRUE(unknownWorkspace.isError());
    EXPECT_EQ(unknownWorkspace.message().value_or(""),
              R"(QLab got an error: Can’t get workspace 1 whose unique id = "W"1\". Invalid index.)");
    const MethodResult unknownCue = call("startCue", ws(kEveningID, {{"cue", "99"}}));
    EXPECT_EQ(unknownCue.message().value_or(""),
              R"(QLab got an error: Can’t get cue "99" of workspace id "8C1F3A52-6D1E-4B8A-9E27-0F5D2C9B7A11".)");
}

TEST_F(StandInFixture, fadeAndStopIsTheExactDatagramAndStopsAfterThreeSeconds)
{
    ASSERT_TRUE(standIn.start());
    ASSERT_TRUE(call("startCue", ws(kEveningID, {{"cue", "6"}})).isSuccess());
    ASSERT_TRUE(call("startCue", ws(kEveningID, {{"cue", "3"}})).isSuccess());
    QElapsedTimer sent;
    sent.start();
    ASSERT_TRUE(call("workspaceCommand", ws(kEveningID, {{"action", "fadeAndStop"}})).isSuccess());
    const QByteArray expected = shell::qlabscripts::panicInTimePacket(kEveningID, 3.0f)->toHex();
    ASSERT_TRUE(standIn.waitForLine("osc " + expected)) << standIn.output().toStdString();
    ASSERT_TRUE(standIn.waitForLine("panicInTime " + QByteArray::fromStdString(kEveningID) + " 3.000"));
    // 3 s of show time are 150 ms here: the cues fade for that long, then stop.
    const Value fading = activeCues();
    if (sent.elapsed() < 100) {
        EXPECT_EQ(fading.size(), 2u);
    }
    ASSERT_TRUE(standIn.waitForLine("panic finished " + QByteArray::fromStdString(kEveningID), 3000));
    EXPECT_GE(sent.elapsed(), 145);
    EXPECT_EQ(activeCues(), Value::array());
}

TEST_F(StandInFixture, theStandInAnswersOnlyTheBridgesScripts)
{
    ASSERT_TRUE(standIn.start());
    shell::LocalSocketQLabAutomation client(standIn.socketPath);
    ASSERT_TRUE(client.isQLabRunning());
    const std::string valid = shell::qlabscripts::workspaceTargetedScript(kEveningID, "go");
    EXPECT_EQ(client.executeScript(valid).kind, shell::ScriptOutcome::Kind::Result);
    const std::string refused[] = {
        valid + "\n",
        "tell application \"Finder\" to quit",
        shell::qlabscripts::workspaceTargetedScript(kEveningID, "go to cue \"1\""),
        shell::qlabscripts::workspaceTargetedScript(kEveningID, "start cue \"1\" & \"2\""),
        shell::qlabscripts::workspaceTargetedScript(kEveningID, "start cue \"1\\n\""),
        shell::qlabscripts::activeCuesScript(kEveningID).substr(1),
        "",
    };
    for (const auto& script : refused) {
        const shell::ScriptOutcome outcome = client.executeScript(script);
        EXPECT_EQ(outcome.kind, shell::ScriptOutcome::Kind::ExecutionError) << script;
        EXPECT_EQ(outcome.errorMessage.value_or(""),
                  "Syntax Error: Expected end of line, etc. but found unknown token.");
    }
}
