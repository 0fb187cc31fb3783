#include "console/qlab/qlab_control.h"
#include "console/screens/cue_monitor_panel.h"
#include "console/screens/home_screen.h"
#include "console/screens/qlab_page.h"
#include "console/screens/text_line.h"
#include "shell/app_delegate.h"
#include "shell/qlab/qlab_direct_bridge.h"
#include "shell/qlab/standin_process.h"
#include "support/controller_fixture.h"

#include <QElapsedTimer>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <ostream>

#include <signal.h>

// Readable failures for texts.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

using namespace vantorel;
using console::MainCueButton;
using vtest::kAnnouncementsID;
using vtest::kEveningID;

namespace {

// The poll shows this text bare as the status; most other paths put their own prefix before it.
const QString kNotRunning = QStringLiteral("QLab 5 is not currently running. Open QLab and try again.");
// Keeps the tests short, and the wait limits below are multiples of it.
constexpr int kPollMs = 50;

// The real shell (delegate, channel, bridge, queue, OSC connection) and the real controller on
// one messenger, with the stand-in playing QLab at ten times show speed on its own port.
struct EndToEnd : ::testing::Test {
    EndToEnd()
        : standIn(10.0)
    {
        delegate = std::make_unique<shell::AppDelegate>();
        shell::QLabOscTiming timing;
        timing.answerWait = std::chrono::milliseconds(400);
        timing.thumpInterval = std::chrono::milliseconds(200);
        timing.firstRetry = std::chrono::milliseconds(100);
        timing.longestRetry = std::chrono::milliseconds(400);
        delegate->qlabBridge->setOscTiming(timing);
        delegate->registerQLabDirectChannel(&fixture.messenger);
        fixture.timing.activeCuePollMs = kPollMs;
        fixture.settings->setString(QStringLiteral("qlab_selected_workspace_id"), QString::fromStdString(kEveningID));
        fixture.settings->setInt(QStringLiteral("qlab_port"), standIn.oscPort);
    }
    console::VantorelHomeState& start()
    {
        auto& home = fixture.start();
        messages = std::make_unique<vtest::MessageLog>(home);
        return home;
    }
    // The console as it is set up for the Announcements workspace, which wants a passcode.
    void useAnnouncements(const QString& passcode)
    {
        fixture.settings->setString(QStringLiteral("qlab_selected_workspace_id"),
                                    QString::fromStdString(kAnnouncementsID));
        // As an older console left it: in the settings file, moved to the secure store at start.
        fixture.secure->entries.erase(QStringLiteral("qlab_passcode"));
        fixture.settings->setString(QStringLiteral("qlab_passcode"), passcode);
    }
    console::QLabControl& qlab() { return *fixture.state->qlab; }
    QString lastMessage() const { return messages->messages.isEmpty() ? QString() : messages->messages.last(); }
    static MainCueButton button(const QString& label, const QString& cue, std::optional<QString> action = {})
    {
        MainCueButton b;
        b.label = label;
        b.cue = cue;
        b.action = std::move(action);
        return b;
    }

    vtest::LogCapture logs;
    vtest::StandInProcess standIn;
    vtest::ControllerFixture fixture;
    // Declared after the fixture and so destroyed before it, because its channel is registered on
    // the fixture's messenger.
    std::unique_ptr<shell::AppDelegate> delegate;
    std::unique_ptr<vtest::MessageLog> messages;
};

}  // namespace

TEST_F(EndToEnd, aGoAppearsWithinOnePollElapsedMovesAndHardStopEmptiesTheList)
{
    ASSERT_TRUE(standIn.start());
    start();
    ASSERT_TRUE(vtest::pumpUntil([&] { return qlab().qlabStatus == QStringLiteral("Connected • No active cues"); }))
        << qlab().qlabStatus.toStdString();

    vtest::await(qlab().triggerMainCue(button(QStringLiteral("OVERTURE"), QStringLiteral("3"))));
    EXPECT_EQ(lastMessage(), QStringLiteral("OVERTURE – QLab cue 3 started."));
    // One poll period plus the two round trips of the refresh.
    ASSERT_TRUE(vtest::pumpUntil([&] { return qlab().activeCues.size() == 1; }, 3 * kPollMs + 500));
    EXPECT_EQ(qlab().qlabStatus, QStringLiteral("Connected • 1 active cue"));
    EXPECT_EQ(qlab().activeCues[0]["number"], "3");
    EXPECT_EQ(qlab().activeCues[0]["name"], "Overture");
    const double first = qlab().activeCues[0]["elapsed"].get<double>();
    ASSERT_TRUE(vtest::pumpUntil([&] { return qlab().activeCues[0]["elapsed"].get<double>() > first; }, 2000));

    vtest::await(
        qlab().triggerMainCue(button(QStringLiteral("OVERTURE"), QStringLiteral("3"), QStringLiteral("PAUSE"))));
    EXPECT_EQ(lastMessage(), QStringLiteral("OVERTURE – PAUSE sent to cue 3."));
    ASSERT_TRUE(vtest::pumpUntil([&] { return qlab().activeCues[0]["paused"] == true; }, 2000));

    vtest::await(qlab().runWorkspaceTransport(QStringLiteral("hardStop"), QStringLiteral("HARD STOP")));
    EXPECT_EQ(lastMessage(), QStringLiteral("QLab HARD STOP command sent."));
    EXPECT_TRUE(qlab().activeCues.empty()) << "the transport refreshes the monitor before it returns";
    EXPECT_EQ(qlab().qlabStatus, QStringLiteral("Connected • No active cues"));

    // The selected cue follows the playhead.
    vtest::await(
        qlab().triggerMainCue(button(QStringLiteral("SKYLINE"), QStringLiteral("6"), QStringLiteral("GO TO"))));
    EXPECT_EQ(lastMessage(), QStringLiteral("SKYLINE – playhead moved to cue 6."));
    ASSERT_TRUE(vtest::pumpUntil([&] { return qlab().selectedCue && (*qlab().selectedCue)["number"] == "6"; }, 2000));
    EXPECT_EQ((*qlab().selectedCue)["notes"], "Loops until cue 7.");

    // A bad cue number is refused by the bridge, an unknown one by QLab.
    vtest::await(qlab().triggerMainCue(button(QStringLiteral("BAD"), QStringLiteral("1 2"))));
    EXPECT_EQ(lastMessage(),
              QStringLiteral("BAD – QLab command failed: The cue number contains unsupported characters."));
    vtest::await(qlab().triggerMainCue(button(QStringLiteral("MISSING"), QStringLiteral("99"))));
    EXPECT_EQ(lastMessage(), QStringLiteral("MISSING – QLab command failed: QLab has no cue 99 in this workspace."));

    vtest::await(qlab().testDirectQLabConnection());
    EXPECT_EQ(lastMessage(),
              QStringLiteral("Direct QLab connection successful. 5.5.3 • 2 open workspace(s) • this "
                             "computer • rights: view, edit, control."));
}

TEST_F(EndToEnd, fadeAndStopIsAPanicInThreeSecondsAndTheCuesStop)
{
    ASSERT_TRUE(standIn.start());
    start();
    vtest::await(qlab().triggerMainCue(button(QStringLiteral("A"), QStringLiteral("3"))));
    vtest::await(qlab().triggerMainCue(button(QStringLiteral("B"), QStringLiteral("6"))));
    ASSERT_TRUE(vtest::pumpUntil([&] { return qlab().activeCues.size() == 2; }, 2000));

    vtest::await(qlab().runWorkspaceTransport(QStringLiteral("fadeAndStop"), QStringLiteral("FADE & STOP")));
    EXPECT_EQ(lastMessage(), QStringLiteral("QLab FADE & STOP command sent."));
    ASSERT_TRUE(standIn.waitForLine("panicInTime " + QByteArray::fromStdString(kEveningID) + " 3.000"))
        << standIn.output().toStdString();
    // Three seconds of show time are 300 ms here.
    ASSERT_TRUE(vtest::pumpUntil([&] { return qlab().activeCues.empty(); }, 2000));
    EXPECT_EQ(qlab().qlabStatus, QStringLiteral("Connected • No active cues"));
}

TEST_F(EndToEnd, withoutQLabTheStatusAndEveryPressSayItIsNotRunning)
{
    auto& home = start();
    ASSERT_TRUE(vtest::pumpUntil([&] { return qlab().qlabStatus == kNotRunning; }, 2000))
        << qlab().qlabStatus.toStdString();
    EXPECT_TRUE(qlab().activeCues.empty());

    home.setCueMapping(QStringLiteral("START SHOW"), QStringLiteral("1"));
    vtest::await(qlab().triggerMainCue(button(QStringLiteral("INTRO"), QStringLiteral("1"))));
    EXPECT_EQ(lastMessage(), QStringLiteral("INTRO – QLab command failed: ") + kNotRunning);
    vtest::await(qlab().triggerCue(QStringLiteral("START SHOW")));
    EXPECT_EQ(lastMessage(), QStringLiteral("START SHOW – ") + kNotRunning);
    vtest::await(qlab().triggerAnnouncementButton({QStringLiteral("WEATHER"), QStringLiteral("101"), QString()}));
    EXPECT_EQ(lastMessage(), QStringLiteral("WEATHER – QLab command failed: ") + kNotRunning);
    vtest::await(qlab().runWorkspaceTransport(QStringLiteral("go"), QStringLiteral("GO")));
    EXPECT_EQ(lastMessage(), QStringLiteral("QLab GO failed: ") + kNotRunning);
    vtest::await(qlab().testDirectQLabConnection());
    EXPECT_EQ(lastMessage(), QStringLiteral("QLab connection test failed: ") + kNotRunning);
    vtest::await(qlab().checkDirectQLabConnection());
    EXPECT_EQ(qlab().qlabStatus, QStringLiteral("QLab connection unavailable: ") + kNotRunning);
    // The fade waits for QLab's acknowledgement like every other command.
    vtest::await(qlab().runWorkspaceTransport(QStringLiteral("fadeAndStop"), QStringLiteral("FADE & STOP")));
    EXPECT_EQ(lastMessage(), QStringLiteral("QLab FADE & STOP failed: ") + kNotRunning);

    // QLab opening later is picked up by the next poll.
    ASSERT_TRUE(standIn.start());
    ASSERT_TRUE(
        vtest::pumpUntil([&] { return qlab().qlabStatus == QStringLiteral("Connected • No active cues"); }, 2000));
}

TEST_F(EndToEnd, thePollRunsOnlyWhileTheQLabPageIsOnScreen)
{
    ASSERT_TRUE(standIn.start());
    auto& home = start();
    home.selectPage(1);  // the Sound page
    vtest::pumpFor(2 * kPollMs);
    vtest::await(qlab().triggerMainCue(button(QStringLiteral("A"), QStringLiteral("3"))));
    vtest::pumpFor(4 * kPollMs);
    EXPECT_TRUE(qlab().activeCues.empty());
    home.selectPage(0);
    ASSERT_TRUE(vtest::pumpUntil([&] { return qlab().activeCues.size() == 1; }, 3 * kPollMs + 500));
}

// A workspace that wants a passcode: a wrong one is said in the status and every press, and is not
// tried again by itself; one that may only watch shows the cues and refuses the presses.
TEST_F(EndToEnd, passcodesDecideWhatTheConsoleMayDo)
{
    const QString wrong = QStringLiteral("QLab refused the passcode. Enter the workspace's QLab passcode in "
                                         "Administration.");
    const QString viewOnly = QStringLiteral("The QLab passcode may watch but not run cues. Enter a passcode with "
                                            "control rights in Administration.");
    struct Case {
        const char* passcode;
        QString status;
        QString press;
    };
    const Case cases[] = {
        {"0000", wrong, QStringLiteral("A – QLab command failed: ") + wrong},
        {vtest::kAnnouncementsViewOnly, QStringLiteral("Connected • No active cues"),
         QStringLiteral("A – QLab command failed: ") + viewOnly},
        {vtest::kAnnouncementsControl, QStringLiteral("Connected • 1 active cue"),
         QStringLiteral("A – QLab cue 101 started.")},
    };
    ASSERT_TRUE(standIn.start());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.passcode);
        useAnnouncements(QString::fromLatin1(c.passcode));
        start();
        // The start-up moved the passcode out of the settings file.
        EXPECT_FALSE(fixture.settings->contains(QStringLiteral("qlab_passcode")));
        EXPECT_EQ(fixture.secure->entries[QStringLiteral("qlab_passcode")], QString::fromLatin1(c.passcode));
        vtest::await(qlab().triggerMainCue(button(QStringLiteral("A"), QStringLiteral("101"))));
        EXPECT_EQ(lastMessage(), c.press);
        ASSERT_TRUE(vtest::pumpUntil([&] { return qlab().qlabStatus == c.status; }, 2000))
            << qlab().qlabStatus.toStdString();
        if (c.status == wrong) {
            // Never "No cues are currently running or paused." while QLab cannot be seen.
            EXPECT_FALSE(qlab().qlabStatus.startsWith(QStringLiteral("Connected")));
        }
        vtest::await(qlab().runWorkspaceTransport(QStringLiteral("hardStop"), QStringLiteral("HARD STOP")));
        fixture.state.reset();
    }
}

// QLab killed mid-show: the status says so at once; started again, the console joins again and
// shows what runs without anyone pressing anything.
TEST_F(EndToEnd, aQLabThatQuitsAndComesBackIsFoundAgain)
{
    ASSERT_TRUE(standIn.start());
    start();
    vtest::await(qlab().triggerMainCue(button(QStringLiteral("A"), QStringLiteral("3"))));
    ASSERT_TRUE(vtest::pumpUntil([&] { return qlab().activeCues.size() == 1; }, 2000));

    standIn.stop();
    ASSERT_TRUE(vtest::pumpUntil([&] { return qlab().qlabStatus == kNotRunning; }, 6000))
        << qlab().qlabStatus.toStdString();
    EXPECT_TRUE(qlab().activeCues.empty());

    ASSERT_TRUE(standIn.start());
    ASSERT_TRUE(standIn.command(QByteArray("cue ") + QByteArray::fromStdString(kEveningID) + " 6 start"));
    ASSERT_TRUE(vtest::pumpUntil([&] { return qlab().activeCues.size() == 1; }, 5000))
        << qlab().qlabStatus.toStdString();
    EXPECT_EQ(qlab().activeCues[0]["number"], "6");
}

// A hung QLab (stopped, its socket still open): a press fails within the answer wait with a clear
// reason, and the window goes on answering meanwhile.
TEST_F(EndToEnd, aQLabThatStopsAnsweringFailsThePressInTime)
{
    ASSERT_TRUE(standIn.start());
    start();
    ASSERT_TRUE(vtest::pumpUntil([&] { return qlab().qlabStatus == QStringLiteral("Connected • No active cues"); }));
    standIn.signal(SIGSTOP);
    QElapsedTimer took;
    took.start();
    vtest::await(qlab().triggerMainCue(button(QStringLiteral("A"), QStringLiteral("3"))));
    EXPECT_LT(took.elapsed(), 2 * 400 + 200) << "answer wait 400 ms here";
    EXPECT_EQ(lastMessage(),
              QStringLiteral("A – QLab command failed: QLab did not answer in time. Check that QLab "
                             "is running and responding."));
    // Answering again, it carries out what waited in its socket (the press too, as QLab would);
    // the console joins again by itself and shows whatever QLab now runs.
    standIn.signal(SIGCONT);
    ASSERT_TRUE(vtest::pumpUntil([&] { return qlab().qlabStatus.startsWith(QStringLiteral("Connected •")); }, 3000))
        << qlab().qlabStatus.toStdString();
}

// Stopped mid-show, QLab answers nothing: the monitor on screen turns amber with the age of what
// it shows after two polls, then red once QLab is lost, and a press says that it waits.
TEST_F(EndToEnd, aSilentQLabTurnsTheMonitorAmberThenRedWithItsAge)
{
    fixture.timing.pressWaitNoticeMs = 100;
    ASSERT_TRUE(standIn.start());
    auto& home = start();
    auto later = std::chrono::seconds(0);
    qlab().now = [&later] { return console::QLabControl::Clock::now() + later; };
    console::HomeScreen screen(home);
    screen.resize(1280, 800);
    screen.show();
    console::CueMonitorPanel* monitor = screen.qlabPage()->monitor();
    auto* status = monitor->findChild<console::TextLine*>(QStringLiteral("qlabStatus"));
    ASSERT_TRUE(status);
    const QRgb green = 0xFF00F000, amber = 0xFFFFA000, red = 0xFFF44336;
    vtest::await(qlab().triggerMainCue(button(QStringLiteral("A"), QStringLiteral("3"))));
    ASSERT_TRUE(
        vtest::pumpUntil([&] { return monitor->statusDotColor().rgba() == green && qlab().activeCues.size() == 1; }));

    standIn.signal(SIGSTOP);
    ASSERT_TRUE(vtest::pumpUntil([&] { return monitor->statusDotColor().rgba() == amber; }, 1000))
        << status->text().toStdString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^No answer for \\d+ s$")).match(status->text()).hasMatch())
        << status->text().toStdString();
    EXPECT_EQ(qlab().activeCues.size(), 1u) << "the last cues seen stay listed while only old";

    ASSERT_TRUE(vtest::pumpUntil([&] { return monitor->statusDotColor().rgba() == red; }, 1000))
        << status->text().toStdString();
    EXPECT_TRUE(qlab().activeCues.empty());
    later = std::chrono::seconds(12);
    ASSERT_TRUE(
        vtest::pumpUntil([&] { return status->text().endsWith(QStringLiteral(" • no answer for 12 s")); }, 1000))
        << status->text().toStdString();

    vtest::await(qlab().triggerMainCue(button(QStringLiteral("B"), QStringLiteral("4"))));
    ASSERT_GE(messages->messages.size(), 2);
    EXPECT_EQ(messages->messages[messages->messages.size() - 2], QStringLiteral("Waiting for QLab…"));
    EXPECT_TRUE(lastMessage().startsWith(QStringLiteral("B – QLab command failed: "))) << lastMessage().toStdString();

    standIn.signal(SIGCONT);
    ASSERT_TRUE(vtest::pumpUntil([&] { return monitor->statusDotColor().rgba() == green; }, 3000))
        << status->text().toStdString();
    EXPECT_TRUE(status->text().startsWith(QStringLiteral("Connected •"))) << status->text().toStdString();
}

// A cue started in QLab's own window is on the monitor at once, not at the next poll.
TEST_F(EndToEnd, aCueStartedInQLabShowsWithoutWaitingForThePoll)
{
    fixture.timing.activeCuePollMs = 60000;
    ASSERT_TRUE(standIn.start());
    start();
    ASSERT_TRUE(vtest::pumpUntil([&] { return qlab().qlabStatus == QStringLiteral("Connected • No active cues"); }));
    ASSERT_TRUE(standIn.command(QByteArray("cue ") + QByteArray::fromStdString(kEveningID) + " 4 start"));
    ASSERT_TRUE(vtest::pumpUntil([&] { return qlab().activeCues.size() == 1; }, 1000));
    ASSERT_TRUE(standIn.command(QByteArray("select ") + QByteArray::fromStdString(kEveningID) + " 5"));
    ASSERT_TRUE(vtest::pumpUntil([&] { return qlab().selectedCue && (*qlab().selectedCue)["number"] == "5"; }, 1000));
}
