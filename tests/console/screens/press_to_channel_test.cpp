#include "channels/method_channel.h"
#include "console/screens/announcements_page.h"
#include "console/screens/qlab_page.h"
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

}  // namespace
}  // namespace vantorel::console
