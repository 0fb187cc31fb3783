#include "console/qlab/qlab_control.h"
#include "shell/app_delegate.h"
#include "shell/qlab/local_socket_qlab_automation.h"
#include "shell/qlab/qlab_direct_bridge.h"
#include "shell/qlab/qlab_scripts.h"
#include "shell/qlab/standin_process.h"
#include "support/controller_fixture.h"

#include <gtest/gtest.h>

#include <ostream>

// Readable failures for texts.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

using namespace vantorel;
using console::MainCueButton;
using vtest::kEveningID;

namespace {

const QString kNotRunning = QStringLiteral("QLab 5 is not currently running. Open QLab and try again.");
constexpr int kPollMs = 50;

// The real shell (delegate, channel, bridge, queue, Linux client) and the real controller on
// one messenger, with the stand-in playing QLab at ten times show speed.
struct EndToEnd : ::testing::Test {
    EndToEnd()
        : standIn(10.0)
    {
        delegate = std::make_unique<shell::AppDelegate>();
        delegate->qlabBridge->setAutomation(std::make_unique<shell::LocalSocketQLabAutomation>(standIn.socketPath));
        delegate->qlabBridge->setOscPort(standIn.oscPort);
        delegate->registerQLabDirectChannel(&fixture.messenger);
        fixture.timing.activeCuePollMs = kPollMs;
        fixture.settings->setString(QStringLiteral("qlab_selected_workspace_id"), QString::fromStdString(kEveningID));
    }
    console::VantorelHomeState& start()
    {
        auto& home = fixture.start();
        messages = std::make_unique<vtest::MessageLog>(home);
        return home;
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
    EXPECT_EQ(lastMessage(),
              QStringLiteral("MISSING – QLab command failed: QLab got an error: Can’t get cue \"99\" of "
                             "workspace id \"8C1F3A52-6D1E-4B8A-9E27-0F5D2C9B7A11\"."));

    vtest::await(qlab().testDirectQLabConnection());
    EXPECT_EQ(lastMessage(), QStringLiteral("Direct QLab connection successful. 5.4.1 • 2 open workspace(s)."));
}

TEST_F(EndToEnd, fadeAndStopSendsTheDatagramAndTheCuesStopAfterThreeSeconds)
{
    ASSERT_TRUE(standIn.start());
    start();
    vtest::await(qlab().triggerMainCue(button(QStringLiteral("A"), QStringLiteral("3"))));
    vtest::await(qlab().triggerMainCue(button(QStringLiteral("B"), QStringLiteral("6"))));
    ASSERT_TRUE(vtest::pumpUntil([&] { return qlab().activeCues.size() == 2; }, 2000));

    vtest::await(qlab().runWorkspaceTransport(QStringLiteral("fadeAndStop"), QStringLiteral("FADE & STOP")));
    EXPECT_EQ(lastMessage(), QStringLiteral("QLab FADE & STOP command sent."));
    const QByteArray packet = shell::qlabscripts::panicInTimePacket(kEveningID, 3.0f)->toHex();
    ASSERT_TRUE(standIn.waitForLine("osc " + packet)) << standIn.output().toStdString();
    // Three seconds of show time are 300 ms here.
    ASSERT_TRUE(standIn.waitForLine("panic finished " + QByteArray::fromStdString(kEveningID), 2000));
    ASSERT_TRUE(vtest::pumpUntil([&] { return qlab().activeCues.empty(); }, 3 * kPollMs + 500));
    EXPECT_EQ(qlab().qlabStatus, QStringLiteral("Connected • No active cues"));
}

TEST_F(EndToEnd, withoutQLabTheStatusAndEveryPressSayItIsNotRunning)
{
    auto& home = start();
    ASSERT_TRUE(vtest::pumpUntil([&] { return qlab().qlabStatus == kNotRunning; }, 2000))
        << qlab().qlabStatus.toStdString();
    EXPECT_TRUE(qlab().activeCues.empty());

    home.cueMappings.insertOrAssign(QStringLiteral("START SHOW"), QStringLiteral("1"));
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
    // The fade is a datagram: nobody can tell that nothing listened.
    vtest::await(qlab().runWorkspaceTransport(QStringLiteral("fadeAndStop"), QStringLiteral("FADE & STOP")));
    EXPECT_EQ(lastMessage(), QStringLiteral("QLab FADE & STOP command sent."));

    // QLab opening later is picked up by the next poll.
    ASSERT_TRUE(standIn.start());
    ASSERT_TRUE(
        vtest::pumpUntil([&] { return qlab().qlabStatus == QStringLiteral("Connected • No active cues"); }, 2000));
}

TEST_F(EndToEnd, thePollRunsOnlyWhileTheQLabPageIsOnScreen)
{
    ASSERT_TRUE(standIn.start());
    auto& home = start();
    home.selectedPage = 1;  // the Sound page
    vtest::pumpFor(2 * kPollMs);
    vtest::await(qlab().triggerMainCue(button(QStringLiteral("A"), QStringLiteral("3"))));
    vtest::pumpFor(4 * kPollMs);
    EXPECT_TRUE(qlab().activeCues.empty());
    home.selectedPage = 0;
    ASSERT_TRUE(vtest::pumpUntil([&] { return qlab().activeCues.size() == 1; }, 3 * kPollMs + 500));
}
