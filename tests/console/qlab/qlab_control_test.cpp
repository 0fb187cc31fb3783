/*
 * Drives QLabControl through a controller fixture, with FakeQLabShell answering on the same
 * messenger in place of the platform side. The fixture tests typically put canned results in the
 * shell, await one of the QLabControl coroutines, and then compare the calls and publications the
 * shell recorded, the last operator message and the monitor's public fields. State carries over
 * within a test: later steps rely on the workspace ID, the answers and the status that earlier
 * steps left, so their order matters. Elapsed-time formatting is checked separately, without a
 * controller.
 */
#include "channels/platform_words.h"
#include "console/qlab/qlab_control.h"
#include "fake_qlab_shell.h"
#include "support/controller_fixture.h"

#include <gtest/gtest.h>

#include <ostream>

// Readable failures for texts.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

using namespace vantorel;
using channels::MethodResult;
using channels::Value;
using console::AnnouncementButton;
using console::MainCueButton;
using console::QLabControl;

namespace {

// Shown to the operator when an action is refused for lack of a workspace. The monitor's status
// line uses a different text, without "first".
const QString kNoWorkspace = QStringLiteral("Select a QLab workspace in Administration first.");

// A controller that has not run its start-up (no timers, no start-up calls) on a fake shell.
struct QLabControlTest : ::testing::Test {
    // The shell registers its channels on the fixture's messenger, so the fixture must already be
    // built when this initializer runs; the member order below ensures that.
    QLabControlTest()
        : shell(fixture.messenger)
    {
        fixture.start(false);
        // The spaces are deliberate: the expected calls carry "W1", which shows that the ID is
        // trimmed before it is sent.
        home().setQLabWorkspaceID(QStringLiteral(" W1 "));
        messages = std::make_unique<vtest::MessageLog>(home());
        // Counts monitor change signals. Using the controller as context object ends the
        // connection with it, so the lambda is not called after a test destroys the controller.
        QObject::connect(home().qlab, &QLabControl::monitorChanged, &home(), [this] { ++rebuilds; });
    }
    // Dereferences fixture.state, so neither this nor qlab() may be used once a test has reset the
    // state.
    console::VantorelHomeState& home() { return *fixture.state; }
    QLabControl& qlab() { return *home().qlab; }
    QString lastMessage() const { return messages->messages.isEmpty() ? QString() : messages->messages.last(); }

    // Declaration order matters here. The log capture comes first so that it covers the
    // construction of the others, and the fixture precedes the shell that uses its messenger.
    // Destruction runs in reverse, so the message log and the shell go before the fixture.
    vtest::LogCapture logs;
    vtest::ControllerFixture fixture;
    vtest::FakeQLabShell shell;
    std::unique_ptr<vtest::MessageLog> messages;
    int rebuilds = 0;
};

// Leaving the action out gives a button whose press simply starts its cue.
MainCueButton button(const QString& label, const QString& cue, std::optional<QString> action = std::nullopt)
{
    MainCueButton b;
    b.label = label;
    b.cue = cue;
    b.action = std::move(action);
    return b;
}

// Two records with the same number but different elapsed times differ only in "elapsed" and
// "percent", so a test can move the time and nothing else.
Value cueRecord(const std::string& number, double elapsed)
{
    return Value{{"number", number},
                 {"name", "Cue " + number},
                 {"type", "Audio"},
                 {"elapsed", elapsed},
                 {"percent", elapsed / 100},
                 {"paused", false},
                 {"uniqueID", "ID-" + number},
                 {"listName", ""}};
}

}  // namespace

// Runs a table of presses and checks, for each, the exact call sent and the exact message shown,
// then repeats the three ways of sending a command with a blank workspace ID.
TEST_F(QLabControlTest, mainCueButtonPresses)
{
    struct Case {
        MainCueButton pressed;
        // Replaces the shell's startCue result for this row; when empty, the shell's default
        // success applies.
        std::optional<MethodResult> answer;
        std::string expectedCall;  // empty: nothing is sent
        QString message;
    };
    // An error without text: the operator message then falls back to the error code.
    const MethodResult noMessage = MethodResult::error("QLAB_DIRECT_ERROR");
    const MethodResult withMessage
        = MethodResult::error("QLAB_DIRECT_ERROR", std::string("The cue number contains unsupported characters."));
    // Labels and cue numbers are trimmed, and actions match in either case: "go to" becomes
    // goToCue, while "resume" is sent as the action "start" but reported as RESUME. The unknown
    // action FLASH falls back to starting the cue. An empty label keeps the dash in the message.
    // The cue "5 5" is not checked on the console side; it is sent as it stands and the shell's
    // refusal is shown.
    const Case cases[] = {
        {button(QStringLiteral(" INTRO "), QStringLiteral(" 5 ")),
         {},
         R"(startCue {"workspaceID":"W1","cue":"5"})",
         QStringLiteral("INTRO – QLab cue 5 started.")},
        // An empty cue falls back to the mapping named by the label.
        {button(QStringLiteral("START SHOW"), QString()),
         {},
         R"(startCue {"workspaceID":"W1","cue":"12"})",
         QStringLiteral("START SHOW – QLab cue 12 started.")},
        {button(QStringLiteral("L"), QStringLiteral("5"), QStringLiteral("go to")),
         {},
         R"(goToCue {"workspaceID":"W1","cue":"5"})",
         QStringLiteral("L – playhead moved to cue 5.")},
        {button(QStringLiteral("L"), QStringLiteral("5"), QStringLiteral("PAUSE")),
         {},
         R"(cueCommand {"workspaceID":"W1","cue":"5","action":"pause"})",
         QStringLiteral("L – PAUSE sent to cue 5.")},
        {button(QStringLiteral("L"), QStringLiteral("5"), QStringLiteral("resume")),
         {},
         R"(cueCommand {"workspaceID":"W1","cue":"5","action":"start"})",
         QStringLiteral("L – RESUME sent to cue 5.")},
        {button(QStringLiteral("L"), QStringLiteral("5"), QStringLiteral("STOP")),
         {},
         R"(cueCommand {"workspaceID":"W1","cue":"5","action":"stop"})",
         QStringLiteral("L – STOP sent to cue 5.")},
        {button(QStringLiteral("L"), QStringLiteral("5"), QStringLiteral("HARD STOP")),
         {},
         R"(cueCommand {"workspaceID":"W1","cue":"5","action":"hardStop"})",
         QStringLiteral("L – HARD STOP sent to cue 5.")},
        {button(QStringLiteral("L"), QStringLiteral("5"), QStringLiteral("FLASH")),
         {},
         R"(startCue {"workspaceID":"W1","cue":"5"})",
         QStringLiteral("L – QLab cue 5 started.")},
        {button(QStringLiteral("L"), QString()), {}, "", QStringLiteral("L – No QLab cue number configured.")},
        {button(QString(), QStringLiteral("5")),
         {},
         R"(startCue {"workspaceID":"W1","cue":"5"})",
         QStringLiteral(" – QLab cue 5 started.")},
        {button(QStringLiteral("L"), QStringLiteral("5 5")), withMessage,
         R"(startCue {"workspaceID":"W1","cue":"5 5"})",
         QStringLiteral("L – QLab command failed: The cue number contains unsupported characters.")},
        {button(QStringLiteral("L"), QStringLiteral("5")), noMessage, R"(startCue {"workspaceID":"W1","cue":"5"})",
         QStringLiteral("L – QLab command failed: QLAB_DIRECT_ERROR")},
        {button(QStringLiteral("L"), QStringLiteral("5")), MethodResult::notImplemented(),
         R"(startCue {"workspaceID":"W1","cue":"5"})", QStringLiteral("L – Command failed: Not implemented.")},
    };
    // The START SHOW row depends on this mapping. It is stored with spaces and expected as "12" in
    // the call, so it is trimmed on the way.
    home().setCueMapping(QStringLiteral("START SHOW"), QStringLiteral(" 12 "));
    for (const auto& c : cases) {
        shell.calls.clear();
        // Without the erase, an error set for one row would also answer the rows after it.
        shell.answers.erase("startCue");
        if (c.answer)
            shell.answers["startCue"] = *c.answer;
        vtest::await(qlab().triggerMainCue(c.pressed));
        EXPECT_EQ(lastMessage(), c.message);
        if (c.expectedCall.empty())
            EXPECT_TRUE(shell.calls.empty()) << c.message.toStdString();
        else
            EXPECT_EQ(shell.calls, std::vector<std::string>{c.expectedCall}) << c.message.toStdString();
    }

    // Without a workspace nothing is sent, whatever the button holds.
    home().setQLabWorkspaceID(QStringLiteral("  "));
    shell.calls.clear();
    messages->messages.clear();
    // This button has no cue either, so the message shows which check comes first: the missing
    // workspace is reported, not the missing cue number.
    vtest::await(qlab().triggerMainCue(button(QStringLiteral("L"), QString())));
    vtest::await(qlab().triggerCue(QStringLiteral("START SHOW")));
    vtest::await(qlab().runWorkspaceTransport(QStringLiteral("go"), QStringLiteral("GO")));
    // Three identical messages, one from each of the three entry points above.
    EXPECT_EQ(messages->messages, QStringList(3, kNoWorkspace));
    EXPECT_TRUE(shell.calls.empty());
}

// Covers how an announcement button picks its cue and its label, then how triggerCue words a
// failure.
TEST_F(QLabControlTest, announcementButtonsAndMappedCues)
{
    home().setCueMapping(QStringLiteral("SHOW STOP - WEATHER"), QStringLiteral("7"));
    struct Case {
        AnnouncementButton pressed;
        std::string expectedCall;
        QString message;
    };
    // The button's own cue number wins: the first row sends 3 although its mapping holds 7, and
    // reports the button's label. Without a number, the third value, trimmed, names both the
    // mapping and the message. With neither, the label is reported and nothing is sent.
    const Case cases[] = {
        {{QStringLiteral("WEATHER"), QStringLiteral("3"), QStringLiteral("SHOW STOP - WEATHER")},
         R"(startCue {"workspaceID":"W1","cue":"3"})",
         QStringLiteral("WEATHER – QLab cue 3 started.")},
        {{QStringLiteral("WEATHER"), QString(), QStringLiteral(" SHOW STOP - WEATHER ")},
         R"(startCue {"workspaceID":"W1","cue":"7"})",
         QStringLiteral("SHOW STOP - WEATHER – QLab cue 7 started.")},
        {{QStringLiteral("EMPTY"), QString(), QString()}, "", QStringLiteral("EMPTY – No QLab cue number configured.")},
        {{QStringLiteral("UNMAPPED"), QString(), QStringLiteral("SHOW DELAY")},
         "",
         QStringLiteral("SHOW DELAY – No QLab cue number configured.")},
    };
    for (const auto& c : cases) {
        shell.calls.clear();
        vtest::await(qlab().triggerAnnouncementButton(c.pressed));
        EXPECT_EQ(lastMessage(), c.message);
        EXPECT_EQ(shell.calls,
                  c.expectedCall.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.expectedCall});
    }
    // triggerCue puts the reason straight after the label, whereas a main cue button adds "QLab
    // command failed:" before it. Not implemented reads the same on both paths.
    shell.answers["startCue"] = MethodResult::error(
        "QLAB_DIRECT_ERROR", std::string("QLab 5 is not currently running. Open QLab and try again."));
    vtest::await(qlab().triggerCue(QStringLiteral("SHOW STOP - WEATHER")));
    EXPECT_EQ(lastMessage(),
              QStringLiteral("SHOW STOP - WEATHER – QLab 5 is not currently running. Open QLab and try again."));
    shell.answers["startCue"] = MethodResult::notImplemented();
    vtest::await(qlab().triggerCue(QStringLiteral("SHOW STOP - WEATHER")));
    EXPECT_EQ(lastMessage(), QStringLiteral("SHOW STOP - WEATHER – Command failed: Not implemented."));
}

// The first argument of runWorkspaceTransport is the action sent to the shell; the second is only
// the wording used in the message.
TEST_F(QLabControlTest, workspaceTransportReportsAndRefreshesTheMonitor)
{
    shell.answers["getActiveCues"] = MethodResult::success(Value::array({cueRecord("1", 0.5)}));
    vtest::await(qlab().runWorkspaceTransport(QStringLiteral("fadeAndStop"), QStringLiteral("FADE & STOP")));
    EXPECT_EQ(lastMessage(), QStringLiteral("QLab FADE & STOP command sent."));
    // Guards the indexing below. The count is a lower bound because the refresh also asks for the
    // selected cue after the active ones.
    ASSERT_GE(shell.calls.size(), 2u);
    EXPECT_EQ(shell.calls[0], R"(workspaceCommand {"workspaceID":"W1","action":"fadeAndStop"})");
    EXPECT_EQ(shell.calls[1], R"(getActiveCues {"workspaceID":"W1"})")
        << "the monitor refreshes before the press returns";
    EXPECT_EQ(qlab().activeCues.size(), 1u);

    shell.calls.clear();
    shell.answers["workspaceCommand"]
        = MethodResult::error("QLAB_DIRECT_ERROR", std::string("Unsupported workspace transport command."));
    vtest::await(qlab().runWorkspaceTransport(QStringLiteral("go"), QStringLiteral("GO")));
    EXPECT_EQ(lastMessage(), QStringLiteral("QLab GO failed: Unsupported workspace transport command."));
    EXPECT_EQ(shell.calls.size(), 1u) << "no refresh after a failure";
    shell.answers["workspaceCommand"] = MethodResult::error("APP_UNAVAILABLE");
    vtest::await(qlab().runWorkspaceTransport(QStringLiteral("go"), QStringLiteral("GO")));
    EXPECT_EQ(lastMessage(), QStringLiteral("QLab GO failed: APP_UNAVAILABLE"));
}

// Follows the monitor through one long sequence of answers and counts publications along the way,
// so each step's expected count depends on all the steps before it.
TEST_F(QLabControlTest, monitorPublishesOnlyChanges)
{
    // The "extra" key shows that a record is stored and published whole, not rebuilt from a list
    // of known keys.
    Value selected{{"selected", true}, {"number", "1"},      {"name", "Intro"},        {"type", "Audio"},
                   {"notes", ""},      {"uniqueID", "ID-1"}, {"displayName", "Intro"}, {"extra", 1}};
    // The number and the text among the records must be dropped without failing the refresh or
    // counting towards "1 active cue".
    shell.answers["getActiveCues"] = MethodResult::success(Value::array({cueRecord("1", 1.0), 42, "text"}));
    shell.answers["getSelectedCue"] = MethodResult::success(selected);
    vtest::await(qlab().refreshActiveCues());
    vtest::await(qlab().refreshActiveCues());
    ASSERT_TRUE(vtest::pumpUntil([&] { return !shell.publications.empty(); }));
    // pumpUntil stops at the first publication. Pumping a little longer gives a wrongly sent
    // second one time to arrive before the count is checked.
    vtest::pumpFor(20);
    ASSERT_EQ(shell.publications.size(), 1u) << "identical answers publish once";
    EXPECT_EQ(qlab().qlabStatus, QStringLiteral("Connected • 1 active cue"));
    ASSERT_EQ(qlab().activeCues.size(), 1u) << "entries that are not maps are dropped";
    EXPECT_EQ(*qlab().selectedCue, selected) << "records are kept with every key";
    EXPECT_EQ(shell.publications[0].dump(),
              Value({{"cues", Value::array({cueRecord("1", 1.0)})},
                     {"selectedCue", selected},
                     {"status", "Connected • 1 active cue"}})
                  .dump());
    // The shell records updateActiveCues but still answers not implemented, so every publication
    // in this test fails. That must only be logged; the monitor keeps its new state.
    EXPECT_TRUE(logs.contains(QStringLiteral("Could not publish active QLab cues: Not implemented.")));

    // Only the elapsed time moves: still a change. Two cues: plural. Nothing selected: null.
    shell.answers["getActiveCues"] = MethodResult::success(Value::array({cueRecord("1", 2.0), cueRecord("2", 0.1)}));
    shell.answers["getSelectedCue"] = MethodResult::success(Value{{"selected", false}});
    vtest::await(qlab().refreshActiveCues());
    ASSERT_TRUE(vtest::pumpUntil([&] { return shell.publications.size() == 2; }));
    EXPECT_EQ(shell.publications[1]["status"], "Connected • 2 active cues");
    EXPECT_TRUE(shell.publications[1]["selectedCue"].is_null());
    EXPECT_FALSE(qlab().selectedCue);
    vtest::pumpFor(10);
    EXPECT_EQ(logs.count(QStringLiteral("Could not publish active QLab cues: Not implemented.")), 1)
        << "the poll publishes every second: a repeated failure is logged once";

    // A null answer counts as an empty list, not as a failure. This change is the third
    // publication, which is why the wait further down expects four.
    shell.answers["getActiveCues"] = MethodResult::success(nullptr);
    vtest::await(qlab().refreshActiveCues());
    EXPECT_EQ(qlab().qlabStatus, QStringLiteral("Connected • No active cues"));

    // One failed refresh keeps what QLab last said; once QLab is lost the monitor is emptied and
    // shows the failure (the age beside it), and the devices are told so, once per new status:
    // they had gone on showing the lost QLab's cues as running.
    auto clock = console::QLabControl::Clock::now();
    // Puts the monitor on a clock the test moves by hand, so five seconds can pass without
    // waiting. The lambda refers to the local variable, and adding to it takes effect at the next
    // reading.
    qlab().now = [&clock] { return clock; };
    shell.answers["getActiveCues"] = MethodResult::success(Value::array({cueRecord("1", 3.0)}));
    vtest::await(qlab().refreshActiveCues());
    ASSERT_TRUE(vtest::pumpUntil([&] { return shell.publications.size() == 4; }));
    // Only the selected-cue call fails from here; the active cues still answer. One failed half is
    // enough to make the whole refresh count as failed.
    shell.answers["getSelectedCue"] = MethodResult::error(
        "QLAB_DIRECT_ERROR", std::string("QLab 5 is not currently running. Open QLab and try again."));
    vtest::await(qlab().refreshActiveCues());
    // No time has passed on the test clock since the last good refresh, so the old status and cues
    // stand and still count as fresh.
    EXPECT_EQ(qlab().qlabStatus, QStringLiteral("Connected • 1 active cue"));
    EXPECT_EQ(qlab().freshness, console::QLabControl::Freshness::Fresh);
    // The clock has not moved since the last good refresh until now, so the age reads exactly 5 s,
    // and that is long enough to treat QLab as lost.
    clock += std::chrono::seconds(5);
    vtest::await(qlab().refreshActiveCues());
    EXPECT_EQ(qlab().ageText(), QStringLiteral("no answer for 5 s"));
    const QString lost;
    EXPECT_EQ(qlab().qlabStatus, QStringLiteral("QLab 5 is not currently running. Open QLab and try again.") + lost);
    EXPECT_TRUE(qlab().activeCues.empty());
    // The fifth publication is the emptied monitor: no cues, a null selection and the failure text
    // as status.
    ASSERT_TRUE(vtest::pumpUntil([&] { return shell.publications.size() == 5; }));
    EXPECT_EQ(shell.publications[4].dump(),
              Value({{"cues", Value::array()},
                     {"selectedCue", nullptr},
                     {"status", "QLab 5 is not currently running. Open QLab and try again."}})
                  .dump());
    const int afterFailure = rebuilds;
    vtest::await(qlab().refreshActiveCues());
    EXPECT_EQ(rebuilds, afterFailure) << "the same failure again redraws nothing";
    // An error without text gives a general status here, unlike the command messages, which show
    // the code. The new status causes the sixth publication.
    shell.answers["getSelectedCue"] = MethodResult::error("QLAB_DIRECT_ERROR");
    vtest::await(qlab().refreshActiveCues());
    EXPECT_EQ(qlab().qlabStatus, QStringLiteral("QLab monitor unavailable") + lost);
    // Not implemented leads to the same status as the step before, so nothing more is published.
    shell.answers["getSelectedCue"] = MethodResult::notImplemented();
    vtest::await(qlab().refreshActiveCues());
    EXPECT_EQ(qlab().qlabStatus, QStringLiteral("QLab monitor unavailable") + lost);
    // An answer that succeeds but is not a record is handled as a failure too.
    shell.answers["getSelectedCue"] = MethodResult::success("not a record");
    shell.answers["getActiveCues"] = MethodResult::success(Value::array());
    // Overwriting the status by hand makes the following failure a change again, although its text
    // was already published. That refresh is the seventh publication; without this line the count
    // below would stay at six.
    qlab().qlabStatus = QStringLiteral("x");
    vtest::await(qlab().refreshActiveCues());
    EXPECT_EQ(qlab().qlabStatus, QStringLiteral("QLab monitor unavailable") + lost);
    vtest::pumpFor(20);
    ASSERT_EQ(shell.publications.size(), 7u) << "the same failure again publishes nothing";
    EXPECT_EQ(shell.publications[5]["status"], "QLab monitor unavailable");
    // The flag has to be cleared after failed refreshes as well, since a refresh that finds it set
    // is dropped and the monitor would stop updating.
    EXPECT_FALSE(qlab().isRefreshingActiveCues);
}

// Covers two ways a refresh does less work: one started while another is waiting is dropped, and
// repeated ones without a workspace change the status just once.
TEST_F(QLabControlTest, oneRefreshInFlightAndNoWorkspaceSetsTheStatusOnce)
{
    // Holds the shell's answers back so that the first refresh is still waiting when the second
    // one starts.
    shell.delayMs = 30;
    bool firstDone = false;
    // The coroutine runs up to its first wait as soon as it is called, so the in-flight flag is
    // already set on the next line.
    QCoro::connect(qlab().refreshActiveCues(), &home(), [&] { firstDone = true; });
    EXPECT_TRUE(qlab().isRefreshingActiveCues);
    vtest::await(qlab().refreshActiveCues());  // dropped: returns at once
    // The second refresh came back while the first was still waiting, so it neither joined nor
    // replaced it.
    EXPECT_FALSE(firstDone);
    ASSERT_TRUE(vtest::pumpUntil([&] { return firstDone; }));
    EXPECT_EQ(shell.callsOf("getActiveCues").size(), 1u);
    shell.delayMs = 0;

    home().setQLabWorkspaceID(QString());
    shell.calls.clear();
    // The finished refresh left a connected status. The first of the three calls replaces it and
    // signals once; the other two find the same text and stay silent.
    const int before = rebuilds;
    for (int i = 0; i < 3; ++i)
        vtest::await(qlab().refreshActiveCues());
    EXPECT_EQ(qlab().qlabStatus, QStringLiteral("Select a QLab workspace in Administration."));
    EXPECT_EQ(rebuilds, before + 1);
    EXPECT_TRUE(shell.calls.empty());
}

// Checks the status that each combination of saved workspace ID and getWorkspaces answer produces.
TEST_F(QLabControlTest, connectionCheckStatuses)
{
    const Value two = Value::array(
        {Value{{"uniqueID", "W1"}, {"displayName", "Show"}}, Value{{"uniqueID", "W2"}, {"displayName", "B"}}});
    struct Case {
        QString saved;
        MethodResult answer;
        QString status;
    };
    // A saved ID among the open workspaces is connected; W9 is not in the list and gets the
    // platform's own wording. With no ID saved, the text depends on whether anything is open, and
    // a null answer counts as an empty list. Errors show their text, or their code when they have
    // none.
    const Case cases[] = {
        {QStringLiteral("W1"), MethodResult::success(two), QStringLiteral("Connected • No active cues")},
        {QStringLiteral("W9"), MethodResult::success(two),
         QString::fromUtf8(vantorel::platform::kWords.workspaceNotOpenStatus)},
        {QString(), MethodResult::success(two), QStringLiteral("Select a QLab workspace in Administration.")},
        {QString(), MethodResult::success(Value::array()), QStringLiteral("Open QLab to connect.")},
        {QString(), MethodResult::success(nullptr), QStringLiteral("Open QLab to connect.")},
        {QStringLiteral("W1"),
         MethodResult::error("QLAB_DIRECT_ERROR",
                             std::string("QLab 5 is not currently running. Open QLab and try again.")),
         QStringLiteral("QLab connection unavailable: QLab 5 is not currently running. Open QLab and try again.")},
        {QStringLiteral("W1"), MethodResult::error("APP_UNAVAILABLE"),
         QStringLiteral("QLab connection unavailable: APP_UNAVAILABLE")},
    };
    for (const auto& c : cases) {
        // Puts a cue in the monitor before every row, so the emptiness check below proves that the
        // connection check clears it whatever the outcome.
        qlab().activeCues = {cueRecord("9", 1)};
        home().setQLabWorkspaceID(c.saved);
        shell.answers["getWorkspaces"] = c.answer;
        vtest::await(qlab().checkDirectQLabConnection());
        EXPECT_EQ(qlab().qlabStatus, c.status) << c.saved.toStdString();
        EXPECT_TRUE(qlab().activeCues.empty());
    }
}

// Covers the connection test's message and then saving the selected workspace, with and without a
// usable ID.
TEST_F(QLabControlTest, connectionTestAndSavingTheSelection)
{
    shell.answers["testConnection"] = MethodResult::success(Value{{"connected", true}, {"version", "5.4"}});
    shell.answers["getWorkspaces"]
        = MethodResult::success(Value::array({Value{{"uniqueID", "W1"}}, Value{{"uniqueID", "W2"}}}));
    vtest::await(qlab().testDirectQLabConnection());
    EXPECT_EQ(lastMessage(), QStringLiteral("Direct QLab connection successful. 5.4 • 2 open workspace(s)."));
    // With no version in the answer, the message says "QLab 5" in its place. The count of two
    // still comes from getWorkspaces.
    shell.answers["testConnection"] = MethodResult::success(Value{{"connected", true}});
    vtest::await(qlab().testDirectQLabConnection());
    EXPECT_EQ(lastMessage(), QStringLiteral("Direct QLab connection successful. QLab 5 • 2 open workspace(s)."));
    shell.answers["testConnection"]
        = MethodResult::error("QLAB_DIRECT_ERROR", std::string("QLab Apple Events request failed."));
    vtest::await(qlab().testDirectQLabConnection());
    EXPECT_EQ(lastMessage(), QStringLiteral("QLab connection test failed: QLab Apple Events request failed."));

    // An ID of only spaces counts as no selection: the save is refused before the setting is
    // written.
    home().setQLabWorkspaceID(QStringLiteral(" "));
    vtest::await(qlab().saveQLabWorkspace());
    EXPECT_EQ(lastMessage(), QStringLiteral("Select an open QLab workspace first."));
    EXPECT_FALSE(fixture.settings->contains(QStringLiteral("qlab_selected_workspace_id")));

    home().setQLabWorkspaceID(QStringLiteral(" W2 "));
    shell.calls.clear();
    vtest::await(qlab().saveQLabWorkspace());
    // The trimmed ID reaches the settings before the copy into the show document is tried, so it
    // stays saved although the message reports a failure.
    EXPECT_EQ(fixture.settings->getString(QStringLiteral("qlab_selected_workspace_id")), QStringLiteral("W2"));
    // With no show document open, copying the configuration into it fails.
    EXPECT_EQ(lastMessage(),
              QStringLiteral("Could not save QLab workspace selection: No native workspace is currently open."));
    EXPECT_TRUE(shell.calls.empty());
}

// Destroys the controller while five of its coroutines wait for the shell, and checks that none of
// them carries on afterwards.
TEST_F(QLabControlTest, aControllerGoneMidCallIsLeftAlone)
{
    shell.delayMs = 20;
    // The callbacks hang on qApp, which outlives the controller, so the connections themselves do
    // not depend on the object being destroyed.
    QCoro::connect(qlab().refreshActiveCues(), qApp, [] {});
    QCoro::connect(qlab().triggerMainCue(button(QStringLiteral("L"), QStringLiteral("1"))), qApp, [] {});
    QCoro::connect(qlab().checkDirectQLabConnection(), qApp, [] {});
    QCoro::connect(qlab().testDirectQLabConnection(), qApp, [] {});
    QCoro::connect(qlab().runWorkspaceTransport(QStringLiteral("go"), QStringLiteral("GO")), qApp, [] {});
    fixture.state.reset();
    // Runs well past the 20 ms delay, so the answers arrive after the controller is gone, and the
    // shell's own waiting coroutines finish before the shell is destroyed.
    vtest::pumpFor(100);
    // One call from each of the five. A refresh that carried on would add getSelectedCue as a
    // sixth.
    EXPECT_EQ(shell.calls.size(), 5u);
}

TEST(QLabCueElapsed, formats)
{
    struct Case {
        Value value;
        const char* text;
    };
    // Fractions are cut off, not rounded: 75.9 becomes 75 s, or 01:15, and 3599.999 stays 59:59.
    // Hours appear from 3600 s. Values are capped at 999999 s, which is 277 h, 46 min and 39 s, so
    // 5000000 gives the same text. Numeric text is trimmed and parsed, so " 61.5 " gives 01:01;
    // other text, null, booleans and negative numbers give 00:00.
    const Case cases[] = {
        {75.9, "01:15"},    {3725, "01:02:05"},  {999999, "277:46:39"}, {5000000, "277:46:39"}, {-3, "00:00"},
        {"abc", "00:00"},   {59.99, "00:59"},    {" 61.5 ", "01:01"},   {nullptr, "00:00"},     {0, "00:00"},
        {3600, "01:00:00"}, {3599.999, "59:59"}, {true, "00:00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QLabControl::formatCueElapsed(c.value), QString::fromLatin1(c.text)) << c.value.dump();
}
