/*
 * Clicks real buttons on the home screen and checks what comes out at the other end of the QLab
 * channel, where a handler registered by the test plays the shell's part. Calls travel through the
 * event loop, so a test clicks, pumps until the log or the screen shows the result, and only then
 * compares. The later tests turn this round: they send Alt with a letter or a space and require
 * that no button is clicked and no command logged. Show data is set before the screen is built,
 * and after a page change the screen is redrawn before its buttons are used.
 */
#include "channels/method_channel.h"
#include "console/admin/admin_button.h"
#include "console/admin/admin_check_box.h"
#include "console/admin/admin_tab_button.h"
#include "console/screens/announcements_page.h"
#include "console/screens/cue_monitor_panel.h"
#include "console/screens/header_bar.h"
#include "console/screens/logo_button.h"
#include "console/screens/navigation_bar.h"
#include "console/screens/qlab_page.h"
#include "console/screens/text_line.h"
#include "console/widgets/control_button.h"
#include "screens_test_support.h"

#include <gtest/gtest.h>

#include <QTest>

namespace vantorel::console {
namespace {

using channels::MethodCall;
using channels::MethodResult;

// The coroutine writes through `log`, so the list must outlive every call still in progress.
// Arguments are logged as dumped JSON after the method name, which lets a test compare a whole
// command as one string.
QCoro::Task<MethodResult> recordCall(QStringList* log, MethodCall call)
{
    // The monitor's polls are answered but left out of the log. They come at times a test does not
    // control, and would spoil checks such as `calls.size() == 1`.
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
    f.state->setQLabWorkspaceID(QStringLiteral("WS-1"));
    f.state->editMainCueLists([&](MainCueLists l) {
        // The last field is the button's action. With "stop" the press must become a `cueCommand`
        // that carries the action; the buttons further down leave it unset.
        l.buttons = {{QStringLiteral("HAZE OFF"), QStringLiteral("2.5"), std::nullopt, QStringLiteral("MAIN SHOW"),
                      QStringLiteral("stop")}};
    });
    f.state->editMainCueLists(
        [&](MainCueLists l) { l.transport[QStringLiteral("MAIN SHOW")] = {QStringLiteral("go")}; });
    f.state->editAnnouncementLists([&](AnnouncementLists l) {
        *l.buttonsFor(QStringLiteral("SHOW STOPS")) = {{QStringLiteral("WEATHER"), QStringLiteral("31"), QString()}};
    });

    HomeScreen& s = f.screen(1280, 800);
    QTest::mouseClick(s.qlabPage()->gridButtons()[0], Qt::LeftButton);
    // The command arrives some turns of the event loop after the click, so the size is awaited
    // first; indexing the log straight away could read past its end.
    ASSERT_TRUE(vtest::pumpUntil([&] { return calls.size() == 1; }));
    // The dumped text is compared as it stands, so the order of the keys is part of the
    // expectation as well as their values.
    EXPECT_EQ(calls[0], QStringLiteral(R"(cueCommand {"workspaceID":"WS-1","cue":"2.5","action":"stop"})"));

    QTest::mouseClick(s.qlabPage()->transportButtons()[0], Qt::LeftButton);
    ASSERT_TRUE(vtest::pumpUntil([&] { return calls.size() == 2; }));
    // A transport button acts on the whole workspace, so its command has an action but no cue.
    EXPECT_EQ(calls[1], QStringLiteral(R"(workspaceCommand {"workspaceID":"WS-1","action":"go"})"));

    f.state->selectPage(2);
    f.redraw();
    QTest::mouseClick(s.announcementsPage()->buttons()[0], Qt::LeftButton);
    ASSERT_TRUE(vtest::pumpUntil([&] { return calls.size() == 3; }));
    EXPECT_EQ(calls[2], QStringLiteral(R"(startCue {"workspaceID":"WS-1","cue":"31"})"));
}

// Unlike `recordCall`, this logs the polls too, and only their method names, because here the
// polls and their order are what is being tested.
QCoro::Task<MethodResult> countCall(QStringList* log, MethodCall call)
{
    log->append(QString::fromStdString(call.method));
    if (call.method == "getActiveCues")
        co_return MethodResult::success(Json::array({Json{{"number", "1"},
                                                          {"name", "Fog"},
                                                          {"type", "Audio"},
                                                          {"elapsed", 2.0},
                                                          {"percent", 0.5},
                                                          {"paused", false},
                                                          {"uniqueID", "F"},
                                                          {"listName", ""}}}));
    co_return MethodResult::success(Json{{"selected", false}});
}

// Tapping the QLab tab refreshes the monitor at once instead of waiting for the next poll.
TEST(PressToChannel, QLabTabRefreshesTheMonitor)
{
    vtest::ScreenFixture f;
    QStringList calls;
    channels::MethodChannel shell(f.fixture.messenger, channels::End::Shell, "vantorel/qlab_direct");
    shell.setMethodCallHandler([&calls](MethodCall c) { return countCall(&calls, std::move(c)); });
    f.state->setQLabWorkspaceID(QStringLiteral("WS-1"));
    // Starting on another page makes the tap on tab 0 a real change of page.
    f.state->selectPage(2);
    HomeScreen& s = f.screen(1280, 800);
    QTest::mouseClick(s.navigation()->tabs()[0], Qt::LeftButton);
    // Waiting for the second question and then looking at the first entry shows the order: active
    // cues are asked for before the selected cue.
    ASSERT_TRUE(vtest::pumpUntil([&] { return calls.contains(QStringLiteral("getSelectedCue")); }));
    EXPECT_EQ(calls.first(), QStringLiteral("getActiveCues"));
    // The answer still has to travel back and be drawn after the question was logged, so the row
    // is awaited separately. The single cue also checks the singular "1 active cue".
    ASSERT_TRUE(vtest::pumpUntil([&] { return s.qlabPage()->monitor()->activeCuesView()->rows().size() == 1; }));
    EXPECT_EQ(s.qlabPage()->monitor()->status()->text(), QStringLiteral("Connected • 1 active cue"));
}

// A screen whose QLab channel records every command, with a workspace selected.
struct RecordingScreen : vtest::ScreenFixture {
    RecordingScreen()
        : shell(fixture.messenger, channels::End::Shell, "vantorel/qlab_direct")
    {
        // The handler captures `this`, so the object must stay where it was built; a copy or a
        // move would leave the handler writing to the old one.
        shell.setMethodCallHandler([this](MethodCall c) { return recordCall(&calls, std::move(c)); });
        state->setQLabWorkspaceID(QStringLiteral("WS-1"));
    }
    // `calls` is declared before `shell`, so it is destroyed after it and the log is still there
    // for as long as the channel and its handler exist.
    QStringList calls;
    channels::MethodChannel shell;
};

// Fault: an "&" in show text reached QAbstractButton as a mnemonic, so Alt+D fired "R&D" and
// Alt+Space ran FADE & STOP on the whole workspace.
TEST(ShowTextShortcuts, AmpersandsInLabelsAreShownAndNeverBecomeKeys)
{
    RecordingScreen f;
    f.state->editMainCueLists([&](MainCueLists l) {
        l.categories = {QStringLiteral("MAIN SHOW"), QStringLiteral("A&B")};
    });
    f.state->editMainCueLists([&](MainCueLists l) {
        l.buttons
            = {{QStringLiteral("R&D"), QStringLiteral("7"), std::nullopt, QStringLiteral("MAIN SHOW"), std::nullopt}};
    });
    f.state->editMainCueLists([&](MainCueLists l) {
        l.transport[QStringLiteral("MAIN SHOW")] = {QStringLiteral("fadeAndStop"), QStringLiteral("hardStop")};
    });
    f.state->editAnnouncementLists([&](AnnouncementLists l) {
        // SHOW STOPS and SHOW DELAYS keep the first two places, so the category with the ampersand
        // is tab 2 in the table below.
        l.categories = {QStringLiteral("SHOW STOPS"), QStringLiteral("SHOW DELAYS"), QStringLiteral("C&Y")};
    });
    f.state->editAnnouncementLists([&](AnnouncementLists l) {
        *l.buttonsFor(QStringLiteral("SHOW STOPS")) = {{QStringLiteral("W&X"), QStringLiteral("31"), QString()}};
    });

    HomeScreen& s = f.screen(1280, 800);
    s.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&s));

    struct Row {
        int page;
        // The button is looked up when its row runs, not when the table is built, because changing
        // the page and redrawing may replace the widgets.
        std::function<QAbstractButton*()> button;
        QString shown;
        Qt::Key key;
    };
    // Each key is the character right after the ampersand, the one Qt would take as the mnemonic:
    // D in "R&D", and the space in "FADE & STOP".
    const Row rows[] = {
        {0, [&]() -> QAbstractButton* { return s.qlabPage()->gridButtons()[0]; }, QStringLiteral("R&D"), Qt::Key_D},
        {0, [&]() -> QAbstractButton* { return s.qlabPage()->transportButtons()[0]; }, QStringLiteral("FADE & STOP"),
         Qt::Key_Space},
        {0, [&]() -> QAbstractButton* { return s.qlabPage()->categoryTabs()[1]; }, QStringLiteral("A&B"), Qt::Key_B},
        {2, [&]() -> QAbstractButton* { return s.announcementsPage()->buttons()[0]; }, QStringLiteral("W&X"),
         Qt::Key_X},
        {2, [&]() -> QAbstractButton* { return s.announcementsPage()->categoryTabs()[2]; }, QStringLiteral("C&Y"),
         Qt::Key_Y},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.shown.toStdString());
        f.state->selectPage(r.page);
        f.redraw();
        QAbstractButton* button = r.button();
        ASSERT_TRUE(button && button->isVisible());
        EXPECT_EQ(button->text(), r.shown);
        // `QAbstractButton` derives a shortcut from the text it is given, so the text must still
        // read with its single ampersand while the shortcut stays empty.
        EXPECT_TRUE(button->shortcut().isEmpty()) << button->shortcut().toString().toStdString();
        int clicks = 0;
        const auto counter = QObject::connect(button, &QAbstractButton::clicked, [&clicks] { ++clicks; });
        // As an operator types it: to the window, where Qt looks for shortcuts first.
        QTest::keyClick(&s, r.key, Qt::AltModifier);
        QTest::qWait(200);  // a mnemonic clicks through animateClick, 100 ms later
        // The lambda refers to `clicks`, which ends with this pass of the loop, so the connection
        // must not outlive it.
        QObject::disconnect(counter);
        EXPECT_EQ(clicks, 0);
    }
    // The counter watches one button at a time; the empty log covers all the others. Category tabs
    // send no command, so the selected categories are checked as well.
    EXPECT_TRUE(f.calls.isEmpty()) << f.calls.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(f.state->selectedCategory(), QStringLiteral("MAIN SHOW"));
    EXPECT_EQ(f.state->selectedAnnouncementCategory(), QStringLiteral("SHOW STOPS"));
}

// Fault: a button with an empty label showed "QLAB BUTTON" but its press reported an empty label.
TEST(ShowTextShortcuts, EmptyLabelPressReportsTheShownLabel)
{
    RecordingScreen f;
    f.state->editMainCueLists([&](MainCueLists l) {
        l.buttons = {{QString(), QStringLiteral("4"), std::nullopt, QStringLiteral("MAIN SHOW"), std::nullopt}};
    });
    QStringList messages;
    // Listening starts before the click so that no message is missed, and the last one is compared
    // because others may come first.
    QObject::connect(f.state, &VantorelHomeState::actionMessageRequested,
                     [&messages](const QString& m, int) { messages << m; });

    HomeScreen& s = f.screen(1280, 800);
    ControlButton* button = s.qlabPage()->gridButtons()[0];
    EXPECT_EQ(button->label(), QStringLiteral("QLAB BUTTON"));
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(vtest::pumpUntil([&] { return !messages.isEmpty(); }));
    EXPECT_EQ(messages.last(), QStringLiteral("QLAB BUTTON \u2013 QLab cue 4 started."));
}

// The administration editors show the same captions ("FADE & STOP" beside its check box).
TEST(ShowTextShortcuts, AdministrationControlsTakeNoMnemonicEither)
{
    QWidget window;
    auto* check = new AdminCheckBox(QStringLiteral("FADE & STOP"), &window);
    auto* button = new AdminButton(QStringLiteral("R&D"), 40, &window);
    auto* tab = new AdminTabButton(QStringLiteral("A&B"), 0, &window);
    // The check box stays at the top left and the other two are moved down, so the three controls
    // do not lie on one another.
    button->move(0, 50);
    tab->move(0, 100);
    window.resize(300, 200);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    int clicks = 0;
    // All three controls share one counter and are connected before any key is sent, so a key that
    // sets off the wrong control is counted too.
    for (QAbstractButton* b : std::initializer_list<QAbstractButton*>{check, button, tab}) {
        EXPECT_TRUE(b->shortcut().isEmpty()) << b->text().toStdString();
        QObject::connect(b, &QAbstractButton::clicked, [&clicks] { ++clicks; });
    }
    for (Qt::Key key : {Qt::Key_Space, Qt::Key_D, Qt::Key_B})
        QTest::keyClick(&window, key, Qt::AltModifier);
    // A mnemonic would click after a short animation, so the count is read only once that time has
    // passed.
    QTest::qWait(200);
    EXPECT_EQ(clicks, 0);
    EXPECT_FALSE(check->isChecked());
    EXPECT_EQ(check->text(), QStringLiteral("FADE & STOP"));
}

}  // namespace
}  // namespace vantorel::console
