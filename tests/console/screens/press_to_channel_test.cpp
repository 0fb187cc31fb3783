#include "channels/method_channel.h"
#include "console/screens/announcements_page.h"
#include "console/screens/qlab_page.h"
#include "console/screens/cue_monitor_panel.h"
#include "console/screens/header_bar.h"
#include "console/screens/logo_button.h"
#include "console/screens/navigation_bar.h"
#include "console/screens/text_line.h"
#include "console/widgets/control_button.h"
#include "screens_test_support.h"

#include <gtest/gtest.h>

#include <QTest>

namespace vantorel::console {
namespace {

using channels::MethodCall;
using channels::MethodResult;

QCoro::Task<MethodResult> recordCall(QStringList* log, MethodCall call)
{
    if (call.method != "getActiveCues" && call.method != "getSelectedCue")
        log->append(QString::fromStdString(call.method + " " + call.arguments.dump()));
    if (call.method == "getActiveCues")
        co_return MethodResult::success(Json::array());
    if (call.method == "getSelectedCue")
        co_return MethodResult::success(Json{{"selected", false}});
    co_return MethodResult::success(Json{{"status", "executed"}});
}

// A press on each kind of button reaches the QLab channel with the right method and arguments.
TEST(PressToChannel, ButtonsReachTheQLabChannel)
{
    vtest::ScreenFixture f;
    QStringList calls;
    channels::MethodChannel shell(f.fixture.messenger, channels::End::Shell, "vantorel/qlab_direct");
    shell.setMethodCallHandler([&calls](MethodCall c) { return recordCall(&calls, std::move(c)); });
    f.state->qlabSettings[QStringLiteral("workspaceID")] = QStringLiteral("WS-1");
    f.state->mainCueButtons = {{QStringLiteral("HAZE OFF"), QStringLiteral("2.5"), std::nullopt, QStringLiteral("MAIN SHOW"),
                                QStringLiteral("stop")}};
    f.state->categoryTransportControls[QStringLiteral("MAIN SHOW")] = {QStringLiteral("go")};
    *f.state->announcementButtonsFor(QStringLiteral("SHOW STOPS")) = {
        {QStringLiteral("WEATHER"), QStringLiteral("31"), QString()}};

    HomeScreen& s = f.screen(1280, 800);
    QTest::mouseClick(s.qlabPage()->gridButtons()[0], Qt::LeftButton);
    ASSERT_TRUE(vtest::pumpUntil([&] { return calls.size() == 1; }));
    EXPECT_EQ(calls[0], QStringLiteral(R"(cueCommand {"workspaceID":"WS-1","cue":"2.5","action":"stop"})"));

    QTest::mouseClick(s.qlabPage()->transportButtons()[0], Qt::LeftButton);
    ASSERT_TRUE(vtest::pumpUntil([&] { return calls.size() == 2; }));
    EXPECT_EQ(calls[1], QStringLiteral(R"(workspaceCommand {"workspaceID":"WS-1","action":"go"})"));

    f.state->selectedPage = 2;
    f.rebuild();
    QTest::mouseClick(s.announcementsPage()->buttons()[0], Qt::LeftButton);
    ASSERT_TRUE(vtest::pumpUntil([&] { return calls.size() == 3; }));
    EXPECT_EQ(calls[2], QStringLiteral(R"(startCue {"workspaceID":"WS-1","cue":"31"})"));
}

QCoro::Task<MethodResult> countCall(QStringList* log, MethodCall call)
{
    log->append(QString::fromStdString(call.method));
    if (call.method == "getActiveCues")
        co_return MethodResult::success(Json::array({Json{{"number", "1"}, {"name", "Fog"}, {"type", "Audio"},
                                                          {"elapsed", 2.0}, {"percent", 0.5}, {"paused", false},
                                                          {"uniqueID", "F"}, {"listName", ""}}}));
    co_return MethodResult::success(Json{{"selected", false}});
}

// Tapping the QLab tab refreshes the monitor at once instead of waiting for the next poll.
TEST(PressToChannel, QLabTabRefreshesTheMonitor)
{
    vtest::ScreenFixture f;
    QStringList calls;
    channels::MethodChannel shell(f.fixture.messenger, channels::End::Shell, "vantorel/qlab_direct");
    shell.setMethodCallHandler([&calls](MethodCall c) { return countCall(&calls, std::move(c)); });
    f.state->qlabSettings[QStringLiteral("workspaceID")] = QStringLiteral("WS-1");
    f.state->selectedPage = 2;
    HomeScreen& s = f.screen(1280, 800);
    QTest::mouseClick(s.navigation()->tabs()[0], Qt::LeftButton);
    ASSERT_TRUE(vtest::pumpUntil([&] { return calls.contains(QStringLiteral("getSelectedCue")); }));
    EXPECT_EQ(calls.first(), QStringLiteral("getActiveCues"));
    ASSERT_TRUE(vtest::pumpUntil([&] { return s.qlabPage()->monitor()->activeCuesView()->rows().size() == 1; }));
    EXPECT_EQ(s.qlabPage()->monitor()->status()->text(), QStringLiteral("Connected • 1 active cue"));
}

}  // namespace
}  // namespace vantorel::console
