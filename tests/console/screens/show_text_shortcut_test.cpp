/*
 * Checks that show text containing "&" stays plain text on the console's buttons and that a press
 * reports the label shown. The first two tests put a recording handler on the shell end of the
 * QLab channel, fill the state, build the screen through ScreenFixture, then send keys or clicks
 * and look at what was logged or announced. The last test needs no state: it puts the
 * administration controls in a bare window.
 */
#include "channels/method_channel.h"
#include "console/admin/admin_button.h"
#include "console/admin/admin_check_box.h"
#include "console/admin/admin_tab_button.h"
#include "console/screens/announcements_page.h"
#include "console/screens/qlab_page.h"
#include "console/widgets/control_button.h"
#include "screens_test_support.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QTest>

namespace vantorel::console {
namespace {

using channels::MethodCall;
using channels::MethodResult;

// Plays the shell's side of the channel. The two monitor queries are answered but not logged, so
// polling can't fill the log and an empty log means that no command was sent. The call is taken by
// value, so the coroutine keeps its own copy; the log must outlive the handler.
QCoro::Task<MethodResult> recordCommand(QStringList* log, MethodCall call)
{
    if (call.method == "getActiveCues")
        co_return MethodResult::success(Json::array());
    if (call.method == "getSelectedCue")
        co_return MethodResult::success(Json{{"selected", false}});
    log->append(QString::fromStdString(call.method + " " + call.arguments.dump()));
    co_return MethodResult::success(Json{{"status", "executed"}});
}

// Fault: an "&" in show text reached QAbstractButton as a mnemonic, so Alt+D fired "R&D" and
// Alt+Space ran FADE & STOP on the whole workspace.
TEST(ShowTextShortcuts, AmpersandsInLabelsAreShownAndNeverBecomeKeys)
{
    vtest::ScreenFixture f;
    QStringList commands;
    channels::MethodChannel shell(f.fixture.messenger, channels::End::Shell, "vantorel/qlab_direct");
    shell.setMethodCallHandler([&commands](MethodCall c) { return recordCommand(&commands, std::move(c)); });
    // The state is filled before f.screen() builds the screen from it.
    f.state->qlabSettings[QStringLiteral("workspaceID")] = QStringLiteral("WS-1");
    f.state->mainCueCategories = {QStringLiteral("MAIN SHOW"), QStringLiteral("A&B")};
    f.state->mainCueButtons = {{QStringLiteral("R&D"), QStringLiteral("7"), std::nullopt, QStringLiteral("MAIN SHOW"), std::nullopt}};
    f.state->categoryTransportControls[QStringLiteral("MAIN SHOW")] = {QStringLiteral("fadeAndStop"), QStringLiteral("hardStop")};
    f.state->announcementCategories = {QStringLiteral("SHOW STOPS"), QStringLiteral("SHOW DELAYS"), QStringLiteral("C&Y")};
    *f.state->announcementButtonsFor(QStringLiteral("SHOW STOPS")) = {{QStringLiteral("W&X"), QStringLiteral("31"), QString()}};

    HomeScreen& s = f.screen(1280, 800);
    s.activateWindow();
    // Qt matches shortcuts only in the active window. Without this wait the Alt keys could go
    // nowhere and the test would pass for nothing.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&s));

    struct Row {
        int page;
        // A function, not a pointer: the button is looked up after the page is switched and
        // rebuilt, when the lists hold the widgets now in use.
        std::function<QAbstractButton*()> button;
        QString shown;
        Qt::Key key;
    };
    // The key is the character after the "&", the one Qt would take as mnemonic: D in "R&D", and
    // the space in "FADE & STOP".
    const Row rows[] = {
        {0, [&]() -> QAbstractButton* { return s.qlabPage()->gridButtons()[0]; }, QStringLiteral("R&D"), Qt::Key_D},
        {0, [&]() -> QAbstractButton* { return s.qlabPage()->transportButtons()[0]; }, QStringLiteral("FADE & STOP"), Qt::Key_Space},
        {0, [&]() -> QAbstractButton* { return s.qlabPage()->categoryTabs()[1]; }, QStringLiteral("A&B"), Qt::Key_B},
        {2, [&]() -> QAbstractButton* { return s.announcementsPage()->buttons()[0]; }, QStringLiteral("W&X"), Qt::Key_X},
        {2, [&]() -> QAbstractButton* { return s.announcementsPage()->categoryTabs()[2]; }, QStringLiteral("C&Y"), Qt::Key_Y},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.shown.toStdString());
        f.state->selectedPage = r.page;
        f.rebuild();
        QAbstractButton* button = r.button();
        ASSERT_TRUE(button && button->isVisible());
        // The text must read back with a single "&"; escaping it as "R&&D" would stop the shortcut
        // but fail here.
        EXPECT_EQ(button->text(), r.shown);
        EXPECT_TRUE(button->shortcut().isEmpty()) << button->shortcut().toString().toStdString();
        int clicks = 0;
        const auto counter = QObject::connect(button, &QAbstractButton::clicked, [&clicks] { ++clicks; });
        // As an operator types it: to the window, where Qt looks for shortcuts first.
        QTest::keyClick(&s, r.key, Qt::AltModifier);
        QTest::qWait(200);  // a mnemonic clicks through animateClick, 100 ms later
        // The handler refers to this round's clicks, while the button lives on after the round.
        QObject::disconnect(counter);
        EXPECT_EQ(clicks, 0);
    }
    // Looks past the clicks at their effects: no command reached the shell, and neither tab
    // selection moved.
    EXPECT_TRUE(commands.isEmpty()) << commands.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(f.state->selectedCategory, QStringLiteral("MAIN SHOW"));
    EXPECT_EQ(f.state->selectedAnnouncementCategory, QStringLiteral("SHOW STOPS"));
}

// Fault: a button with an empty label showed "QLAB BUTTON" but its press reported an empty label.
TEST(ShowTextShortcuts, EmptyLabelPressReportsTheShownLabel)
{
    vtest::ScreenFixture f;
    QStringList commands;
    channels::MethodChannel shell(f.fixture.messenger, channels::End::Shell, "vantorel/qlab_direct");
    shell.setMethodCallHandler([&commands](MethodCall c) { return recordCommand(&commands, std::move(c)); });
    f.state->qlabSettings[QStringLiteral("workspaceID")] = QStringLiteral("WS-1");
    f.state->mainCueButtons = {{QString(), QStringLiteral("4"), std::nullopt, QStringLiteral("MAIN SHOW"), std::nullopt}};
    QStringList messages;
    // Collects the messages for the operator; the second argument isn't needed here.
    QObject::connect(f.state, &VantorelHomeState::actionMessageRequested, [&messages](const QString& m, int) { messages << m; });

    HomeScreen& s = f.screen(1280, 800);
    ControlButton* button = s.qlabPage()->gridButtons()[0];
    EXPECT_EQ(button->label(), QStringLiteral("QLAB BUTTON"));
    QTest::mouseClick(button, Qt::LeftButton);
    // The message comes only after the command has gone over the channel and been answered. The
    // check is fatal, because last() needs a list that isn't empty.
    ASSERT_TRUE(vtest::pumpUntil([&] { return !messages.isEmpty(); }));
    EXPECT_EQ(messages.last(), QStringLiteral("QLAB BUTTON \u2013 QLab cue 4 started."));
}

}  // namespace
}  // namespace vantorel::console

namespace vantorel::console {
namespace {

// The administration editors show the same captions ("FADE & STOP" beside its check box).
TEST(ShowTextShortcuts, AdministrationControlsTakeNoMnemonicEither)
{
    // Owns the three controls as their parent, so none of them is deleted by hand.
    QWidget window;
    auto* check = new AdminCheckBox(QStringLiteral("FADE & STOP"), &window);
    auto* button = new AdminButton(QStringLiteral("R&D"), 40, &window);
    auto* tab = new AdminTabButton(QStringLiteral("A&B"), 0, &window);
    button->move(0, 50);
    tab->move(0, 100);
    window.resize(300, 200);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    int clicks = 0;
    // One counter for all three controls: whichever reacts, the total is no longer zero.
    for (QAbstractButton* b : std::initializer_list<QAbstractButton*>{check, button, tab}) {
        EXPECT_TRUE(b->shortcut().isEmpty()) << b->text().toStdString();
        QObject::connect(b, &QAbstractButton::clicked, [&clicks] { ++clicks; });
    }
    for (Qt::Key key : {Qt::Key_Space, Qt::Key_D, Qt::Key_B})
        QTest::keyClick(&window, key, Qt::AltModifier);
    // A mnemonic's click comes late, through animateClick, so one wait after the last key covers
    // all three.
    QTest::qWait(200);
    EXPECT_EQ(clicks, 0);
    // The box starts unchecked, so a toggle by Alt+Space would show here too.
    EXPECT_FALSE(check->isChecked());
    EXPECT_EQ(check->text(), QStringLiteral("FADE & STOP"));
}

}  // namespace
}  // namespace vantorel::console
