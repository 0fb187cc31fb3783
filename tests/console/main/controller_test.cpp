#include "console/audio/system_audio_state.h"
#include "console/main/vantorel_home_state.h"
#include "console/wiring/vantorel_home.h"
#include "support/controller_fixture.h"

#include <QLabel>
#include <QProgressBar>
#include <QStackedLayout>

#include <gtest/gtest.h>

using namespace vantorel;
using namespace vantorel::console;
using channels::End;
using channels::MethodCall;
using channels::MethodResult;

TEST(ConsoleController, pollConditionsFollowThePageOnScreen)
{
    struct Row {
        bool qlab, sound, announcements;
        int selectedPage;
        bool dragging;
        bool activeCuePoll, macOutputPoll;
    };
    const Row rows[] = {
        {true, true, true, 0, false, true, false},
        {true, true, true, 1, false, false, true},   // Sound is the second page
        {false, true, true, 0, false, false, true},  // Sound is the first page; QLab off never polls
        {false, true, true, 1, false, false, false},
        {true, true, true, 1, true, false, false},   // the operator holds the master fader
        {true, true, false, 7, false, false, true},  // a selection past the end shows the last page
        {false, false, false, 0, false, false, false},
        // Only the QLab page enabled while the selection still points past it: QLab is on screen.
        {true, false, false, 2, false, true, false},
    };
    vtest::ControllerFixture f;
    auto& s = f.start(false);
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.qlab << r.sound << r.announcements << " page " << r.selectedPage);
        s.setOperatorPages(r.qlab, r.sound, r.announcements);
        s.selectPage(r.selectedPage);
        s.systemAudio->draggingMasterFader = r.dragging;
        EXPECT_EQ(s.activeCuePollDue(), r.activeCuePoll);
        EXPECT_EQ(s.macOutputPollDue(), r.macOutputPoll);
    }
}

// Devices were told "No active cues" while QLab played once the operator left the QLab page.
TEST(ConsoleController, theActiveCuePollRunsOffTheQLabPageWhileDevicesAreConnected)
{
    vtest::ControllerFixture f;
    auto& s = f.start();  // started, so the console answers the shell's channel
    channels::MethodChannel shell(f.messenger, End::Shell, "vantorel/remote_discovery");
    s.setOperatorPages(true, true, true);
    s.selectPage(2);
    for (const auto& [devices, due] : {std::pair{0, false}, {2, true}, {0, false}}) {
        SCOPED_TRACE(devices);
        ASSERT_TRUE(
            vtest::await(shell.invokeMethod("remoteDevicesChanged", channels::Value{{"count", devices}})).isSuccess());
        EXPECT_EQ(s.activeCuePollDue(), due);
    }
}

TEST(ConsoleController, startUpDrainsQueuedDocumentsAndAnswersShellCallsOnlyAfterTheWorkIsDone)
{
    vtest::ControllerFixture f;
    QStringList pending{"/shows/a.vtl", "/shows/b.vtl"};
    QStringList shellCalls;
    channels::MethodChannel shellDocuments(f.messenger, End::Shell, "vantorel/documents");
    struct Handler {
        static QCoro::Task<MethodResult> answer(QStringList* pending, QStringList* calls, MethodCall call)
        {
            *calls << QString::fromStdString(call.method);
            if (pending->isEmpty())
                co_return MethodResult::success(nullptr);
            co_return MethodResult::success(pending->takeFirst().toStdString());
        }
    };
    shellDocuments.setMethodCallHandler(
        [&](MethodCall c) { return Handler::answer(&pending, &shellCalls, std::move(c)); });

    auto& s = f.start();
    EXPECT_TRUE(s.initialised());
    EXPECT_EQ(shellCalls, QStringList({"getPendingDocument", "getPendingDocument", "getPendingDocument"}));

    // A file arriving later: the notice makes the console fetch until the queue is empty.
    pending << "/shows/c.vtl";
    auto answer = vtest::await(shellDocuments.invokeMethod("documentAvailable"));
    EXPECT_TRUE(answer.isSuccess());
    EXPECT_TRUE(pending.isEmpty());
    EXPECT_EQ(shellCalls.size(), 5);
    // Unknown methods are answered with nothing.
    auto unknown = vtest::await(shellDocuments.invokeMethod("somethingElse"));
    EXPECT_TRUE(unknown.isSuccess());
    EXPECT_TRUE(unknown.value().is_null());
}

TEST(ConsoleController, viewShowsStartingThenLaunchAndDropsMessagesOnceUnmounted)
{
    vtest::ControllerFixture f;
    VantorelHome home(f.messenger);
    home.setPlatformServices(f.services());
    home.resize(1280, 800);
    home.show();
    auto* stack = home.findChild<QStackedLayout*>();
    ASSERT_NE(stack, nullptr);
    home.start();
    // Still starting until the asynchronous loading has run.
    EXPECT_NE(stack->currentWidget()->findChild<QProgressBar*>("startupProgress"), nullptr);
    ASSERT_TRUE(vtest::pumpUntil([&] { return home.state()->initialised(); }));
    EXPECT_EQ(stack->currentWidget()->findChild<QProgressBar*>("startupProgress"), nullptr);

    home.state()->showActionMessage("Hello");
    EXPECT_EQ(home.currentMessage(), "Hello");

    home.state()->leaveLaunchScreen();
    home.state()->setOperatorPages(false, false, false);
    bool sawEmptyText = false;
    for (auto* label : stack->currentWidget()->findChildren<QLabel*>())
        sawEmptyText |= label->text() == "No operator pages enabled";
    EXPECT_TRUE(sawEmptyText);

    vtest::MessageLog messages(*home.state());
    home.state()->setMounted(false);
    home.state()->showActionMessage("Too late");
    EXPECT_TRUE(messages.messages.isEmpty());
}
