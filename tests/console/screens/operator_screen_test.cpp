// The home screen under an operator's hands: presses under the message bar, what the monitor
// says when it cannot see QLab, readable notes, keys that must press nothing, paused rows and
// touch scrolling, and a PIN dialog that keeps its field whatever is pressed behind it.
#include "channels/method_channel.h"
#include "console/admin/admin_access.h"
#include "console/admin/admin_pin.h"
#include "console/admin/admin_pin_dialog.h"
#include "console/qlab/qlab_control.h"
#include "console/screens/action_message_bar.h"
#include "console/screens/active_cue_row.h"
#include "console/screens/category_tab.h"
#include "console/screens/cue_monitor_panel.h"
#include "console/screens/cue_progress_bar.h"
#include "console/screens/horizontal_scroll_area.h"
#include "console/screens/navigation_bar.h"
#include "console/screens/qlab_page.h"
#include "console/screens/text_line.h"
#include "console/screens/transport_button.h"
#include "console/widgets/control_button.h"
#include "console/widgets/modal_backdrop.h"
#include "console/wiring/vantorel_home.h"
#include "screens_test_support.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QImage>
#include <QLineEdit>
#include <QPointingDevice>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTextEdit>
#include <QWheelEvent>

namespace vantorel::console {
namespace {

using channels::MethodCall;
using channels::MethodResult;

// Everything that identifies the cue is derived from `i`: `cueRecord(7)` gives number "7", name
// "Cue 7" and uniqueID "U7", so cues made with different `i` never share an ID. `percent` is a
// fraction, not a percentage: 0.6 is shown as "60% elapsed".
Json cueRecord(int i, bool paused = false, double percent = 0.5)
{
    return Json{{"number", std::to_string(i)},
                {"name", "Cue " + std::to_string(i)},
                {"type", "Audio"},
                {"elapsed", 4.0},
                {"percent", percent},
                {"paused", paused},
                {"uniqueID", "U" + std::to_string(i)},
                {"listName", ""}};
}

// One category with three buttons and the whole transport bar: the tightest monitor panel.
void fillShow(VantorelHomeState& s, int categories = 1)
{
    // Starting from an empty list puts MAIN SHOW at index 0 and makes the number of tabs exactly
    // `categories`, whatever the state held before.
    s.editMainCueLists([&](MainCueLists l) { l.categories.clear(); });
    for (int i = 0; i < categories; ++i)
        s.editMainCueLists([&](MainCueLists l) {
            // With `categories` at 3 the list becomes MAIN SHOW, CATEGORY NUMBER 1 and CATEGORY
            // NUMBER 2. The long names matter to the touch test, where twelve of them must be
            // wider than the tab bar.
            l.categories << (i == 0 ? QStringLiteral("MAIN SHOW") : QStringLiteral("CATEGORY NUMBER %1").arg(i));
        });
    // The category is selected only once it is in the list, and every button below carries the
    // same name, so all three belong to the category on show.
    s.selectCategory(QStringLiteral("MAIN SHOW"));
    s.editMainCueLists([&](MainCueLists l) { l.buttons.clear(); });
    for (int i = 0; i < 3; ++i)
        s.editMainCueLists([&](MainCueLists l) {
            l.buttons.push_back({QStringLiteral("CUE %1").arg(i + 1), QString::number(i + 1), std::nullopt,
                                 QStringLiteral("MAIN SHOW"), std::nullopt});
        });
    s.editMainCueLists([&](MainCueLists l) {
        l.transport[QStringLiteral("MAIN SHOW")]
            = {QStringLiteral("go"), QStringLiteral("pause"), QStringLiteral("resume"), QStringLiteral("fadeAndStop"),
               QStringLiteral("hardStop")};
    });
}

QPointingDevice* touchScreen()
{
    // One touch device is made on first use and shared by every drag and tap in this program, so a
    // press and its release always come from the same device.
    static QPointingDevice* device = QTest::createTouchDevice();
    return device;
}

// A finger put down at `from`, dragged to `to` in small steps and lifted.
void drag(QWidget* widget, QPoint from, QPoint to)
{
    // The sequence returned by `touchEvent` sends its event when it is destroyed at the end of the
    // statement. Press, moves and release are therefore separate events, in the order written.
    QTest::touchEvent(widget, touchScreen()).press(0, from, widget);
    constexpr int steps = 12;
    for (int i = 1; i <= steps; ++i) {
        // The wait runs the event loop between moves, so the finger travels for about 180 ms (12
        // steps of 15 ms) instead of jumping to the end in one go.
        QTest::qWait(15);
        // Multiplying before dividing keeps the rounding error from adding up, and the last step
        // lands exactly on `to`. For a drag from y = 100 to y = 4 the moves are 8 px each: 92, 84
        // and so on down to 4.
        QTest::touchEvent(widget, touchScreen()).move(0, from + (to - from) * i / steps, widget);
    }
    QTest::touchEvent(widget, touchScreen()).release(0, to, widget);
    QTest::qWait(50);
}

// Fault: for the two seconds after every press, the message bar swallowed presses on the bottom
// strip of the lowest row of buttons, so a second cue pressed there did not fire.
TEST(MessageBar, APressUnderTheBarReachesTheButtonBelow)
{
    vtest::ControllerFixture f;
    VantorelHome home(f.messenger);
    home.setPlatformServices(f.services());
    home.resize(1280, 800);
    home.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&home));
    home.start();
    // Start-up finishes through the event loop, so the show may be filled only after
    // `initialised()` turns true.
    ASSERT_TRUE(vtest::pumpUntil([&] { return home.state()->initialised(); }));
    home.state()->leaveLaunchScreen();
    fillShow(*home.state());
    QApplication::processEvents();
    auto* page = home.findChild<QLabPage*>();
    ASSERT_NE(page, nullptr);
    int presses = 0;
    // Replacing the page's hook makes a press count here instead of starting a cue, so the test
    // needs no QLab answer.
    page->triggerMainCue = [&](const MainCueButton&) { ++presses; };

    home.state()->showActionMessage(QStringLiteral("CUE 1 – QLab cue 1 started."));
    ActionMessageBar* bar = home.messageBar();
    ASSERT_TRUE(bar->isVisible());
    const QRect barRect = bar->geometry();
    ControlButton* below = page->gridButtons()[1];
    // The button's position is relative to its own parent, so it is mapped into the home window
    // before being intersected with the bar's rectangle. Without the mapping the two rectangles
    // would not be comparable.
    const QRect buttonRect(below->mapTo(&home, QPoint(0, 0)), below->size());
    const QRect strip = barRect.intersected(buttonRect);
    ASSERT_FALSE(strip.isEmpty()) << "the bar must overlap the lowest buttons for this test";

    // The click goes to the window, not to the button, so Qt itself decides which widget lies
    // under the point. Sent straight to the button it would arrive even with the bar in the way,
    // and the test would prove nothing.
    QTest::mouseClick(home.windowHandle(), Qt::LeftButton, {}, strip.center());
    EXPECT_EQ(presses, 1);
    EXPECT_TRUE(bar->isVisible()) << "the message stays up";
}

// Each text is judged twice, by the static classifier and by a bar that was given it, so the two
// cannot drift apart. A new wording for a message that operators see belongs in this table with
// its expected colour.
TEST(MessageBar, FailuresShowInRedAndSuccessesInTheNormalBar)
{
    struct Case {
        const char* text;
        bool failure;
    };
    // The near misses are the valuable rows: labels and document names that hold words such as
    // STOP or "Could not fail" while the action succeeded, and failures that follow a label with a
    // dash of its own.
    const Case cases[] = {
        {"CUE 1 – QLab cue 12 started.", false},
        {"CUE 1 – playhead moved to cue 3.", false},
        {"HAZE – HARD STOP sent to cue 2.5.", false},
        {"SHOW STOP – WEATHER – QLab cue 101 started.", false},  // a label with its own dash
        // what a companion device did, under its name
        {"FOH iPad – system volume set to 48%.", false},
        {"FOH iPad – QLab PAUSE sent.", false},
        {"FOH iPad – STOP sent to cue 101.", false},
        {"QLab GO command sent.", false},
        {"Workspace saved.", false},
        {"Workspace saved successfully.", false},
        {"Opened workspace: Could not fail", false},  // a document name decides nothing
        {"Recovered \"Gala\".", false},
        {"Mixer settings saved; attempting mixer connection.", false},
        {"Direct QLab connection successful. QLab 5.4.1 • 2 open workspace(s).", false},
        {"Default logo restored.", false},
        {"CUE 1 – QLab command failed: QLab 5 is not currently running. Open QLab and try again.", true},
        {"CUE 1 – Command failed: timeout", true},
        {"CUE 1 – No QLab cue number configured.", true},
        {"SHOW STOP - WEATHER – The cue number contains unsupported characters.", true},  // mapped cue, bridge text
        {"QLab GO failed: QLab 5 is not currently running. Open QLab and try again.", true},
        {"Select a QLab workspace in Administration first.", true},
        {"Could not save workspace: No native workspace is currently open.", true},
        {"Could not open show file: This is not a supported Show Control file.", true},
        {"Could not create show: disk full", true},
        {"Could not check unsaved changes: x", true},
        {"QLab connection test failed: Application unavailable.", true},
        {"Mixer connection failed: refused", true},
        {"Mixer port must be between 1 and 65535.", true},
        {"Project or show name cannot be empty.", true},
        {"At least one QLab control button is required.", true},
        {"SHOW STOPS and SHOW DELAYS must remain available.", true},
        {"The selected image could not be found.", true},
        {"Enter the mixer IP address first.", true},
        {"Fader added, but could not save or read its mixer level: x", true},
        {"System volume could not be changed: x", true},
    };
    QWidget host;
    host.resize(1280, 800);
    ActionMessageBar bar(&host);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ActionMessageBar::isFailureMessage(QString::fromUtf8(c.text)), c.failure);
        bar.showMessage(QString::fromUtf8(c.text), 2000);
        EXPECT_EQ(bar.showsFailure(), c.failure);
        EXPECT_EQ(bar.currentMessage(), QString::fromUtf8(c.text)) << "the text stays exactly as given";
    }
    // What the two bars look like: red with the warning sign's white at its left, or grey.
    host.show();
    // The failure is shown first and the success after it on the same bar, so the grey check
    // further down also proves that red does not stick from one message to the next.
    bar.showMessage(QStringLiteral("Could not save workspace: x"), 2000);
    QImage red = bar.grab().toImage();
    // The sample is taken 30 px from the right edge at mid-height, which a short message leaves
    // bare, so it reads the background and not a letter.
    EXPECT_EQ(red.pixelColor(red.width() - 30, red.height() / 2), QColor(0xB3, 0x26, 0x1E));
    bool glyph = false;
    // One row, 5 px below the middle, is scanned from x = 24 to x = 45. A single pixel of pure
    // white is enough; blended edge pixels do not count.
    for (int x = 24; x < 46; ++x)
        glyph |= red.pixelColor(x, red.height() / 2 + 5) == QColor(Qt::white);
    EXPECT_TRUE(glyph);
    bar.showMessage(QStringLiteral("Workspace saved."), 2000);
    QImage grey = bar.grab().toImage();
    EXPECT_EQ(grey.pixelColor(grey.width() - 30, grey.height() / 2), QColor(0x32, 0x32, 0x32));
}

// Every message is told to listeners as it is given: a second refusal of the same save, its
// text unchanged on the bar, reached nobody.
TEST(MessageBar, EachMessageIsGivenEvenWhenItRepeatsTheOneUp)
{
    QWidget host;
    host.resize(1280, 800);
    ActionMessageBar bar(&host);
    QStringList given;
    QObject::connect(&bar, &ActionMessageBar::messageGiven, [&given](const QString& text) { given << text; });
    const QString refused = QStringLiteral("Could not save \"gala\": Read-only file system");
    // The repeat comes at once, while the first message still has its 2000 ms to run, so the text
    // on the bar does not change between the two calls.
    bar.showMessage(refused, 2000);
    bar.showMessage(refused, 2000);
    bar.showMessage(QStringLiteral("Saved \"gala\"."), 2000);
    // The whole list is compared, so a dropped repeat, an extra signal or a changed order would
    // each fail.
    EXPECT_EQ(given, (QStringList{refused, refused, QStringLiteral("Saved \"gala\".")}));
}

// Both parameters are taken by value because a coroutine may run on after its caller has returned;
// a reference to the caller's answer could dangle by then. The call itself is ignored.
QCoro::Task<MethodResult> answerPoll(MethodResult active, MethodCall) { co_return active; }

// Fault: with QLab gone the panel read "No cues are currently running or paused." while cues may
// well have been running.
TEST(CueMonitor, TheListSaysWhyItCannotSeeQLabInsteadOfNothingRunning)
{
    const QString none = QStringLiteral("No cues are currently running or paused.");
    struct Case {
        MethodResult answer;
        bool workspaceSelected;
        QString shown;
    };
    // An error with its own message shows that message. An error without one, and a method that is
    // not implemented, both fall back to "QLab monitor unavailable". Only a successful empty
    // answer, or no workspace at all, may say that nothing is running.
    const Case cases[] = {
        {MethodResult::error("QLAB_DIRECT_ERROR", "QLab 5 is not currently running. Open QLab and try again."), true,
         QStringLiteral("QLab 5 is not currently running. Open QLab and try again.")},
        {MethodResult::error("QLAB_DIRECT_ERROR", std::nullopt), true, QStringLiteral("QLab monitor unavailable")},
        {MethodResult::notImplemented(), true, QStringLiteral("QLab monitor unavailable")},
        {MethodResult::success(Json::array()), true, none},
        {MethodResult::success(Json::array()), false, none},  // no workspace: nothing was looked at
    };
    for (const Case& c : cases) {
        vtest::ScreenFixture f;
        channels::MethodChannel shell(f.fixture.messenger, channels::End::Shell, "vantorel/qlab_direct");
        const MethodResult answer = c.answer;
        shell.setMethodCallHandler([answer](MethodCall call) {
            // The selected-cue question always succeeds with null, so the answer about active cues
            // is the only thing that differs between the cases.
            return call.method == "getSelectedCue" ? answerPoll(MethodResult::success(nullptr), std::move(call))
                                                   : answerPoll(answer, std::move(call));
        });
        if (c.workspaceSelected)
            f.state->setQLabWorkspaceID(QStringLiteral("WS-1"));
        CueMonitorPanel* monitor = f.screen(1280, 800).qlabPage()->monitor();
        // Waiting for one whole refresh, then redrawing, makes the check independent of when the
        // panel would next have polled.
        vtest::await(f.state->qlab->refreshActiveCues());
        f.redraw();
        SCOPED_TRACE(c.shown.toStdString());
        EXPECT_TRUE(monitor->activeCuesView()->emptyText()->isVisible());
        EXPECT_EQ(monitor->activeCuesView()->emptyText()->text(), c.shown);
        // The status line and its dot keep saying what they said.
        EXPECT_EQ(monitor->status()->text(), f.state->qlab->qlabStatus);
    }
}

// Fault: the selected-cue view scaled its content down without limit, so the notes were about
// 4 px tall at 1280×800 and 700×900.
TEST(SelectedCue, LongNotesStayReadableAndScroll)
{
    // Forty lines are far more than the panel can hold at the smallest readable size, which forces
    // the view to scroll; the assertion on `maximumScrollOffset` below confirms it.
    QStringList lines;
    for (int i = 0; i < 40; ++i)
        lines << QStringLiteral("Line %1 of the stage manager's notes for this cue.").arg(i + 1);
    const Json cue{
        {"number", "4"}, {"name", "Storm rumble"}, {"type", "Audio"}, {"notes", lines.join('\n').toStdString()}};
    for (const QSize size : {QSize(1280, 800), QSize(700, 900)}) {
        SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height());
        vtest::ScreenFixture f;
        fillShow(*f.state);
        // View 1 is the selected cue and view 0 the list of active cues. The choice and the cue
        // are set before the screen is built, so its first layout already has the long notes.
        f.state->selectCueMonitorView(1);
        f.state->qlab->selectedCue = cue;
        SelectedCueView* view = f.screen(size.width(), size.height()).qlabPage()->monitor()->selectedCueView();
        ASSERT_TRUE(view->isVisible());
        // The small tolerance lets a size that lands on the minimum pass in spite of
        // floating-point rounding. Together with the check below it pins the size between the
        // minimum and 16 px.
        EXPECT_GE(view->notesPixelSize(), SelectedCueView::kMinimumNotesPixelSize - 1e-9);
        EXPECT_LT(view->notesPixelSize(), 16) << "still scaled down as far as it may";
        ASSERT_GT(view->maximumScrollOffset(), 0);

        // This is one notch of an ordinary wheel turned towards the user: an angle delta of -120
        // and no pixel delta. The view must therefore scroll from the angle alone.
        QWheelEvent wheel(QPointF(20, 20), view->mapToGlobal(QPointF(20, 20)), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view, &wheel);
        EXPECT_GT(view->scrollOffset(), 0);
        const double afterWheel = view->scrollOffset();
        // The finger moves from near the bottom edge to near the top, which pulls the content up,
        // so the offset must grow beyond what the wheel reached without passing the maximum.
        drag(view, QPoint(view->width() / 2, view->height() - 10), QPoint(view->width() / 2, 5));
        EXPECT_GT(view->scrollOffset(), afterWheel) << "a finger drags the notes up";
        EXPECT_LE(view->scrollOffset(), view->maximumScrollOffset());

        // Short notes fit without scrolling, and a new cue opens at its title.
        f.state->qlab->selectedCue
            = Json{{"number", "5"}, {"name", "Storm out"}, {"type", "Fade"}, {"notes", "Short."}};
        f.redraw();
        // The offset was above zero a moment ago, so zero here shows that changing the cue resets
        // it.
        EXPECT_EQ(view->scrollOffset(), 0);
    }
}

// Fault: Tab then Space (the GO reflex) silently switched pages or fired whatever held focus.
TEST(HomeScreenKeys, TabAndSpacePressNothing)
{
    vtest::ScreenFixture f;
    fillShow(*f.state, 3);
    // An active cue puts a row in the monitor, so the rows are covered by the focus checks along
    // with the buttons and tabs.
    f.state->qlab->activeCues = {cueRecord(1)};
    HomeScreen& s = f.screen(1280, 800);
    s.activateWindow();
    // Keys follow the focus of the active window. Without this wait they might reach no widget,
    // and the test would pass for the wrong reason.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&s));
    int presses = 0;
    s.qlabPage()->triggerMainCue = [&](const MainCueButton&) { ++presses; };
    s.qlabPage()->runWorkspaceTransport = [&](const QString&, const QString&) { ++presses; };

    // Thirty rounds let Tab move on many times, with Space and Return tried after each move, so a
    // control that took focus would be pressed.
    for (int i = 0; i < 30; ++i) {
        QTest::keyClick(s.windowHandle(), Qt::Key_Tab);
        QTest::keyClick(s.windowHandle(), Qt::Key_Space);
        QTest::keyClick(s.windowHandle(), Qt::Key_Return);
    }
    QApplication::processEvents();
    // Page, category and monitor view are checked beside the counter because a tab can switch them
    // without calling either hook.
    EXPECT_EQ(f.state->selectedPage(), 0);
    EXPECT_EQ(f.state->selectedCategory(), QStringLiteral("MAIN SHOW"));
    EXPECT_EQ(f.state->cueMonitorView(), 0);
    EXPECT_EQ(presses, 0);

    // Every page, including those not on screen: no operator control takes the keyboard.
    QStringList focusable;
    for (QWidget* w : s.findChildren<QWidget*>())
        if ((w->focusPolicy() & Qt::TabFocus) && !qobject_cast<QLineEdit*>(w) && !qobject_cast<QTextEdit*>(w))
            focusable << QString::fromLatin1(w->metaObject()->className()) + QLatin1Char(' ') + w->objectName();
    // Joining the names into one string makes a failure print which widgets still accept Tab, not
    // just how many.
    EXPECT_EQ(focusable.join(QStringLiteral(", ")).toStdString(), "");
}

// The row is grabbed as an image and sampled at mid-height of the bar, because the colours and the
// pause sign exist only in what is painted. Text and the paused flag are read from the widgets.
TEST(ActiveCueRows, APausedCueDrawsItsBarInAmberWithAPauseSign)
{
    struct Case {
        bool paused;
        QColor fill;
        QColor atStart;  // where the pause sign sits
    };
    const Case cases[] = {
        {false, QColor::fromRgba(0xFF00F000), QColor::fromRgba(0xFF00F000)},
        {true, QColor::fromRgba(0xFFFFB300), QColor(Qt::black)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.paused ? "paused" : "running");
        ActiveCueRow row;
        row.resize(500, 80);
        row.setCue(cueRecord(7, c.paused, 0.6));
        row.show();
        QApplication::processEvents();
        EXPECT_EQ(row.title()->text(), QStringLiteral("7  •  Cue 7"));
        EXPECT_EQ(row.caption()->text(), QStringLiteral("60% elapsed"));
        EXPECT_EQ(row.progress()->isPaused(), c.paused);
        const QImage image = row.grab().toImage();
        const QPoint bar = row.progress()->mapTo(&row, QPoint(0, row.progress()->height() / 2));
        const int barWidth = row.progress()->width();
        // The cue is at 60%, so a third of the width lies inside the filled part and nine tenths
        // lies beyond it. Both fills have a green value of at least 179, well above the limit of
        // 100 used for the bare track.
        EXPECT_EQ(image.pixelColor(bar + QPoint(barWidth / 3, 0)), c.fill);
        EXPECT_EQ(image.pixelColor(bar + QPoint(6, 0)), c.atStart);
        // The bare track beyond the value is the same for both.
        EXPECT_EQ(image.pixelColor(bar + QPoint(barWidth * 9 / 10, 0)).green() < 100, true);
    }
}

// Both scroll areas must really overflow for a drag to mean anything, so twelve categories and
// twenty cues are put in a 700 px wide window and each scroll range is asserted first.
TEST(TouchScrolling, AFingerDragsTheActiveCueListAndTheCategoryTabs)
{
    vtest::ScreenFixture f;
    fillShow(*f.state, 12);
    for (int i = 0; i < 20; ++i)
        f.state->qlab->activeCues.push_back(cueRecord(i));
    QLabPage& page = *f.screen(700, 900).qlabPage();

    QScrollArea* list = page.monitor()->activeCuesView()->list();
    QWidget* viewport = list->viewport();
    ASSERT_GT(list->verticalScrollBar()->maximum(), 0);
    drag(viewport, QPoint(100, viewport->height() - 5), QPoint(100, 5));
    // The scroll bar may move only after further turns of the event loop, so the test waits up to
    // two seconds for the first change instead of reading the value once.
    ASSERT_TRUE(vtest::pumpUntil([&] { return list->verticalScrollBar()->value() > 0; }, 2000));

    HorizontalScrollArea* tabs = page.categoryBar();
    ASSERT_GT(tabs->horizontalScrollBar()->maximum(), 0);
    const int y = tabs->viewport()->height() / 2;
    drag(tabs->viewport(), QPoint(tabs->viewport()->width() - 10, y), QPoint(10, y));
    ASSERT_TRUE(vtest::pumpUntil([&] { return tabs->horizontalScrollBar()->value() > 0; }, 2000));
    vtest::pumpFor(1500);  // let the kinetic scroll come to rest

    // A tap is still a press, at once.
    CategoryTab* tab = nullptr;
    // Tabs scrolled wholly out of sight have an empty visible region and cannot be tapped, and the
    // selected one would show no change. The loop has no break, so the last tab that qualifies is
    // used.
    for (CategoryTab* t : page.categoryTabs())
        if (!t->visibleRegion().isEmpty() && t->text() != f.state->selectedCategory())
            tab = t;
    ASSERT_NE(tab, nullptr);
    const QPoint centre = tab->mapTo(tabs->viewport(), tab->rect().center());
    // The tap is sent to the viewport, like the drags, so the same touch handling has to tell a
    // tap from a scroll and pass it on to the tab.
    QTest::touchEvent(tabs->viewport(), touchScreen()).press(0, centre, tabs->viewport());
    QTest::touchEvent(tabs->viewport(), touchScreen()).release(0, centre, tabs->viewport());
    ASSERT_TRUE(vtest::pumpUntil([&] { return f.state->selectedCategory() == tab->text(); }, 1000));
}

// A click on the console behind the PIN dialog took the keyboard away from the PIN field, and
// the digits typed next went nowhere.
TEST(PinDialog, APressBesideItAndTheWindowComingBackLeaveThePinFieldTyping)
{
    // This must come before the dialog opens, since the backdrop has to be over the console while
    // the dialog is up.
    ModalBackdrop::coverBehindModalDialogs();
    vtest::ScreenFixture f;
    // With a PIN already stored the dialog asks for it, which the check on `Mode::Entry` confirms.
    // The stored 2468 differs from the 1234 typed below, so a match cannot close the dialog.
    f.fixture.secure->entries[admin_pin::kSecureKey] = admin_pin::hashPin(QStringLiteral("2468"), 1000);
    HomeScreen& s = f.screen(1280, 800);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&s));
    s.activateWindow();
    TransportButton* stop = s.qlabPage()->transportButtons().last();
    int presses = 0;
    // `pressed` fires as soon as the button goes down, so even a press that never becomes a click
    // is counted.
    QObject::connect(stop, &QAbstractButton::pressed, [&] { ++presses; });

    f.state->openAdmin();
    AdminPinDialog* dialog = nullptr;
    // The dialog is a window of its own and not handed back by `openAdmin`, so it is looked for
    // among the visible top-level widgets until it appears.
    ASSERT_TRUE(vtest::pumpUntil([&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<AdminPinDialog*>(w); d && d->isVisible())
                dialog = d;
        return dialog != nullptr;
    }));
    ASSERT_EQ(dialog->mode(), AdminPinDialog::Mode::Entry);
    ASSERT_TRUE(vtest::pumpUntil(
        [&] { return QApplication::focusWidget() == static_cast<QWidget*>(dialog->pinField()); }, 2000));
    // Half the PIN is typed before the disturbance and half after it. The final "1234" shows that
    // the first digits survived and the later ones reached the same field.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("12"));

    ModalBackdrop* backdrop = ModalBackdrop::over(&s);
    ASSERT_NE(backdrop, nullptr);
    const QPoint onStop = stop->mapTo(&s, stop->rect().center());
    // `childAt` returns the topmost child at the point, so this proves that the backdrop covers
    // the stop button before the click is made.
    EXPECT_EQ(s.childAt(onStop), backdrop);
    QTest::mouseClick(backdrop, Qt::LeftButton, {}, onStop);
    // The window manager hands the console the keyboard, as a click on it does on a desktop.
    QWidget elsewhere;
    // Activation first moves to an unrelated window, so that activating the console afterwards is
    // a real change. The dialog must then end up active, with the PIN field focused and no further
    // click.
    elsewhere.show();
    elsewhere.activateWindow();
    ASSERT_TRUE(
        vtest::pumpUntil([&] { return QApplication::activeWindow() == static_cast<QWidget*>(&elsewhere); }, 2000));
    s.activateWindow();
    ASSERT_TRUE(vtest::pumpUntil([&] { return QApplication::activeWindow() == static_cast<QWidget*>(dialog); }, 2000));
    EXPECT_EQ(QApplication::focusWidget(), dialog->pinField());
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("34"));
    EXPECT_EQ(dialog->pin(), QStringLiteral("1234"));
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(presses, 0);
    // The modal dialog is closed here, before the fixture and the console screen behind it are
    // destroyed.
    dialog->reject();
}

}  // namespace
}  // namespace vantorel::console
