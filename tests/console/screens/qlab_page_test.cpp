/*
 * Checks how the QLab page and its cue monitor turn application state into widgets, and clicks
 * back into state changes or callbacks. Most tests fill the fixture's state, open the page at a
 * chosen window size and read back text, colours and geometry. A later change to the state is
 * followed by a redraw, a change signal or a turn of the event loop before the widgets are read
 * again. Widget pointers fetched once are often used after such updates, so the tests also rely on
 * widgets being updated in place. Two tests compare screen pixels with a full render.
 */
#include "console/qlab/qlab_control.h"
#include "console/screens/cue_monitor_panel.h"
#include "console/screens/cue_progress_bar.h"
#include "console/screens/home_screen.h"
#include "console/screens/horizontal_scroll_area.h"
#include "console/screens/qlab_page.h"
#include "console/screens/screen_painting.h"
#include "console/screens/text_line.h"
#include "console/widgets/control_button.h"
#include "screens_test_support.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

namespace vantorel::console {
namespace {

// The parameters are ordered by how often tests vary them, not as the struct's fields are: the
// returned initialiser puts the cue second and the colour before the category. Leaving out the
// colour gives nullopt, which differs from passing an empty QString; the colour test covers both.
MainCueButton button(const QString& label, const QString& category, std::optional<QString> color = std::nullopt,
                     const QString& cue = QStringLiteral("1"))
{
    return {label, cue, std::move(color), category, std::nullopt};
}

// Labels count from one, so buttons(3) gives CUE 1, CUE 2 and CUE 3. They all share cue number 1
// and have no colour, which is enough for layout tests but not for telling apart which cue was
// fired. Zero gives an empty list.
MainCueButtonList buttons(int n, const QString& category = QStringLiteral("MAIN SHOW"))
{
    MainCueButtonList list;
    for (int i = 0; i < n; ++i)
        list.push_back(button(QStringLiteral("CUE %1").arg(i + 1), category));
    return list;
}

// Builds the JSON for one running cue. Percent is a Json rather than a double so that a test can
// pass text, or leave the key out altogether by passing a discarded value.
Json activeCue(const QString& number, const QString& name, Json percent, double elapsed = 75.9)
{
    Json cue{{"number", number.toStdString()}, {"name", name.toStdString()}, {"type", "Audio"}, {"elapsed", elapsed}};
    // A discarded value is nlohmann's marker for "no value". Testing for it here makes the key
    // absent, which is a different case from a key that holds null or text.
    if (!percent.is_discarded())
        cue["percent"] = percent;
    cue["paused"] = false;
    // The ID is the number followed by the name, so two cues in one test need a different number
    // or name to count as different cues. Changing elapsed, percent or paused leaves the ID as it
    // was, as a tick of the same cue should.
    cue["uniqueID"] = (number + name).toStdString();
    cue["listName"] = "";
    return cue;
}

// Adds a shortcut from the general screen fixture to the QLab page. State set before the first
// page() call is there when the page opens; later edits need a redraw to be seen.
struct QLabPageFixture : vtest::ScreenFixture {
    QLabPage& page(int w, int h) { return *screen(w, h).qlabPage(); }
};

// Derives the column and row counts from the buttons' positions instead of asking the page:
// distinct x values give the columns, distinct y values the rows. This also fails if buttons of
// one row are a pixel out of line.
TEST(QLabPage, GridFillsItsAreaAtWindowSizes)
{
    struct Case {
        int w, h, n;
        int columns, rows;
    };
    // The wide layout uses up to three columns and the compact one two, and here the columns do
    // not outnumber the buttons. Seven buttons in three columns make rows of 3, 3 and 1; five in
    // two columns make 2, 2 and 1, so both have three rows with the last one partly filled.
    const Case cases[] = {
        {1280, 800, 3, 3, 1},  {1280, 800, 2, 2, 1}, {1280, 800, 1, 1, 1},
        {1920, 1080, 7, 3, 3}, {700, 900, 4, 2, 2},  // compact
        {700, 900, 5, 2, 3},
    };
    for (const Case& c : cases) {
        QLabPageFixture f;
        f.state->editMainCueLists([&](MainCueLists l) { l.buttons = buttons(c.n); });
        QLabPage& page = f.page(c.w, c.h);
        SCOPED_TRACE(testing::Message() << c.n << " buttons @" << c.w << "x" << c.h);
        // The compact layout starts below a width of 720, so 700 is compact while 1280 and 1920
        // are not. The expected gap between columns further down switches at the same width.
        EXPECT_EQ(page.isCompact(), c.w < 720);
        const auto grid = page.gridButtons();
        ASSERT_EQ(grid.size(), c.n);
        QSet<int> xs, ys;
        for (ControlButton* b : grid) {
            xs << b->x();
            ys << b->y();
        }
        EXPECT_EQ(xs.size(), c.columns);
        EXPECT_EQ(ys.size(), c.rows);
        // The first button starts at the area's corner; the last row ends at its bottom.
        EXPECT_EQ(grid.first()->pos(), QPoint(0, 0));
        // QRect::bottom() is y + height - 1, so one is added to get the real edge. The tolerance
        // of one pixel allows for heights that do not divide evenly among the rows.
        EXPECT_NEAR(grid.last()->geometry().bottom() + 1, page.grid()->height(), 1);
        const int colGap = c.w < 720 ? 10 : 20;
        if (c.columns > 1) {
            EXPECT_NEAR(grid[1]->x() - grid[0]->geometry().right() - 1, colGap, 1);
        }
        // A single row has nothing to share the height with, so its buttons must take all of it
        // exactly, without the tolerance.
        if (c.rows == 1) {
            EXPECT_EQ(grid.first()->height(), page.grid()->height());
        }
    }
}

TEST(QLabPage, ButtonColoursAndLabels)
{
    QLabPageFixture f;
    f.state->editMainCueLists([&](MainCueLists l) {
        // Four cases in one grid: a dark colour, a light colour, a colour that is set but empty,
        // and no colour with an empty label. The last two must both fall back to the colour cycle,
        // and the empty label to a default text.
        l.buttons = {
            button(QStringLiteral("BLUE"), QStringLiteral("MAIN SHOW"), QStringLiteral("0xFF2196F3")),
            button(QStringLiteral("YELLOW"), QStringLiteral("MAIN SHOW"), QStringLiteral("0xFFFFFF00")),
            button(QStringLiteral("THIRD"), QStringLiteral("MAIN SHOW"), QString()),
            button(QString(), QStringLiteral("MAIN SHOW")),
        };
    });
    QLabPage& page = f.page(1280, 800);
    const auto grid = page.gridButtons();
    ASSERT_EQ(grid.size(), 4);
    EXPECT_EQ(grid[0]->fillColor().rgba(), 0xFF2196F3);
    // The label colour follows the fill so that it stays readable: white on the blue button, black
    // on the yellow one.
    EXPECT_EQ(grid[0]->textColor(), QColor(Qt::white));
    EXPECT_EQ(grid[1]->fillColor().rgba(), 0xFFFFFF00);
    EXPECT_EQ(grid[1]->textColor(), QColor(Qt::black));
    EXPECT_EQ(grid[2]->fillColor().rgba(), 0xFFFFFF00);  // third in the cycle
    // The cycle goes by the button's place in the grid, so the fourth button gets the fourth
    // colour even though the first two had colours of their own.
    EXPECT_EQ(grid[3]->fillColor().rgba(), 0xFF00F000);
    EXPECT_EQ(grid[3]->label(), QStringLiteral("QLAB BUTTON"));
}

TEST(QLabPage, CategoriesChooseTheButtonsAndTheEmptyText)
{
    QLabPageFixture f;
    f.state->editMainCueLists([&](MainCueLists l) {
        l.categories = {QStringLiteral("MAIN SHOW"), QStringLiteral("PRESHOW"), QStringLiteral("EMPTY")};
    });
    f.state->editMainCueLists([&](MainCueLists l) {
        // The button without a category sits between two PRESHOW buttons, so the test shows that
        // filtering goes by category and keeps the list's order: A and B remain first and second
        // once PRESHOW is chosen.
        l.buttons = {button(QStringLiteral("A"), QStringLiteral("PRESHOW")),
                     button(QStringLiteral("NO CATEGORY"), QString()),  // belongs to the first
                     button(QStringLiteral("B"), QStringLiteral("PRESHOW"))};
    });
    QLabPage& page = f.page(1280, 800);
    ASSERT_EQ(page.gridButtons().size(), 1);
    EXPECT_EQ(page.gridButtons()[0]->label(), QStringLiteral("NO CATEGORY"));

    // This list is fetched once and its later entries are clicked after the category has changed.
    // That works only while switching category keeps the tab widgets alive; rebuilding the tabs
    // would leave these pointers dangling.
    const auto tabs = page.categoryTabs();
    ASSERT_EQ(tabs.size(), 3);
    EXPECT_TRUE(tabs[0]->isSelected());
    EXPECT_EQ(tabs[0]->fill().rgba(), 0xFF00F000);
    EXPECT_EQ(tabs[1]->fill().rgba(), 0xFF555555);
    EXPECT_EQ(tabs[1]->borderColor().alpha(), qRound(0.54 * 255));

    // The click goes through the state and back: the tab stores the selected category there, and
    // the grid and tabs then follow it. The event loop runs in between so that queued updates are
    // done before the page is read.
    QTest::mouseClick(tabs[1], Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(f.state->selectedCategory(), QStringLiteral("PRESHOW"));
    ASSERT_EQ(page.gridButtons().size(), 2);
    EXPECT_EQ(page.gridButtons()[1]->label(), QStringLiteral("B"));
    EXPECT_TRUE(page.categoryTabs()[1]->isSelected());

    QTest::mouseClick(tabs[2], Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_TRUE(page.gridButtons().isEmpty());
    EXPECT_TRUE(page.emptyGridText()->isVisible());
    EXPECT_EQ(page.emptyGridText()->text(), QStringLiteral("No buttons in EMPTY."));
}

TEST(QLabPage, ManyCategoriesScrollSideways)
{
    QLabPageFixture f;
    // Each edit works on what the one before it left, so the list is cleared once and then grows
    // by one category in each of the twelve passes.
    f.state->editMainCueLists([&](MainCueLists l) { l.categories.clear(); });
    for (int i = 0; i < 12; ++i)
        f.state->editMainCueLists([&](MainCueLists l) { l.categories << QStringLiteral("CATEGORY %1").arg(i + 1); });
    QLabPage& page = f.page(700, 900);
    HorizontalScrollArea* bar = page.categoryBar();
    QScrollBar* scroll = bar->horizontalScrollBar();
    // If the tabs all fitted, the scroll bar could not move and the wheel check further down would
    // mean nothing, so the test stops here in that case.
    ASSERT_GT(scroll->maximum(), 0);
    for (CategoryTab* tab : page.categoryTabs())
        EXPECT_LE(tab->geometry().bottom() + 1, bar->height() - HorizontalScrollArea::kScrollBarHeight);
    // A plain wheel turn scrolls the row.
    QWheelEvent wheel(QPointF(10, 10), bar->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    // The wheel event has only a vertical delta, -120, which is one notch in Qt's units. The
    // horizontal bar must move nonetheless, because an ordinary mouse has no sideways wheel.
    QApplication::sendEvent(bar->viewport(), &wheel);
    EXPECT_GT(scroll->value(), 0);

    // Few categories: no scrollbar, the tabs centred in the full bar.
    f.state->editMainCueLists([&](MainCueLists l) { l.categories = {QStringLiteral("MAIN SHOW")}; });
    f.redraw();
    EXPECT_NEAR(page.categoryTabs()[0]->geometry().center().y(), bar->height() / 2, 1);
}

TEST(QLabPage, TransportBarPresenceAndOrder)
{
    QLabPageFixture f;
    // Replaces whatever transport actions the state started with by none at all, so the bar has no
    // reason to show in any category.
    f.state->editMainCueLists([&](MainCueLists l) { l.transport = {}; });
    QLabPage& page = f.page(1280, 800);
    EXPECT_FALSE(page.transportBar()->isVisible());  // no category has any transport action

    f.state->editMainCueLists([&](MainCueLists l) {
        l.transport[QStringLiteral("MAIN SHOW")]
            = {QStringLiteral("hardStop"), QStringLiteral("go"), QStringLiteral("bogus")};
    });
    f.redraw();
    ASSERT_TRUE(page.transportBar()->isVisible());
    const auto kept = page.transportButtons();
    // Three actions were set but two remain: a name that is not in the transport table is dropped
    // without a button, not shown as a blank one.
    ASSERT_EQ(kept.size(), 2);
    EXPECT_EQ(kept[0]->text(), QStringLiteral("GO"));  // table order, not set order
    EXPECT_EQ(kept[1]->text(), QStringLiteral("HARD STOP"));
    EXPECT_EQ(kept[0]->foreground(), QColor(Qt::black));
    EXPECT_EQ(kept[1]->foreground(), QColor(Qt::white));
    EXPECT_EQ(kept[0]->height(), page.transportBar()->height());
    EXPECT_EQ(kept[0]->x(), 0);
    // HARD STOP touches the right edge although only two buttons show. GO and HARD STOP thus keep
    // the first and last of the five slots, and the three between them stay empty instead of being
    // filled by stretching.
    EXPECT_NEAR(kept[1]->geometry().right() + 1, page.transportBar()->width(), 1);  // the last slot
    EXPECT_EQ(kept[0]->iconSize(), 21);

    f.state->editMainCueLists(
        [&](MainCueLists l) { l.transport[QStringLiteral("MAIN SHOW")] = configuration::fullTransportSet(); });
    f.redraw();
    QStringList labels;
    for (TransportButton* b : page.transportButtons())
        labels << b->text();
    EXPECT_EQ(labels, (QStringList{"GO", "PAUSE", "RESUME", "FADE & STOP", "HARD STOP"}));
    EXPECT_NEAR(page.transportButtons()[1]->x() - page.transportButtons()[0]->geometry().right() - 1, 7, 1);

    QLabPage& compact = f.page(700, 900);
    EXPECT_EQ(compact.transportButtons()[0]->iconSize(), 19);
    EXPECT_EQ(compact.transportButtons()[0]->labelSize(), 11);
}

// A category that hid PAUSE and RESUME let the other buttons stretch into their places: a press
// where PAUSE always is sent GO.
TEST(QLabPage, TransportSlotsNeverMoveBetweenCategories)
{
    QLabPageFixture f;
    f.state->editMainCueLists([&](MainCueLists l) {
        l.categories = {QStringLiteral("MAIN SHOW"), QStringLiteral("PRESHOW"), QStringLiteral("BARE")};
    });
    f.state->editMainCueLists([&](MainCueLists l) { l.buttons = buttons(3); });
    // Clears the actions first, so that only the two categories given actions below have any. BARE
    // then stands for a category with nothing to press while others still need the bar.
    f.state->editMainCueLists([&](MainCueLists l) { l.transport = {}; });
    f.state->editMainCueLists(
        [&](MainCueLists l) { l.transport[QStringLiteral("MAIN SHOW")] = configuration::fullTransportSet(); });
    f.state->editMainCueLists([&](MainCueLists l) {
        l.transport[QStringLiteral("PRESHOW")]
            = {QStringLiteral("go"), QStringLiteral("fadeAndStop"), QStringLiteral("hardStop")};
    });
    QLabPage& page = f.page(1280, 800);
    QStringList pressed;
    // The page sends transport presses out through this callback, so recording the action shows
    // whether a press reached a button and which one.
    page.runWorkspaceTransport = [&](const QString& action, const QString&) { pressed << action; };
    // The slots are recorded while MAIN SHOW is selected, because its full set fills all of them.
    // The other categories are then compared with these rectangles.
    QMap<QString, QRect> slotOf;
    for (TransportButton* b : page.transportButtons())
        slotOf[b->action().action] = b->geometry();
    const QRect gridBefore = page.grid()->geometry();

    struct Case {
        QString category;
        QStringList shown;
    };
    const Case cases[] = {
        {QStringLiteral("PRESHOW"), {"go", "fadeAndStop", "hardStop"}},
        {QStringLiteral("BARE"), {}},  // nothing to press, yet the band stays where it was
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.category.toStdString());
        f.state->selectCategory(c.category);
        f.redraw();
        QStringList shown;
        for (TransportButton* b : page.transportButtons()) {
            shown << b->action().action;
            EXPECT_EQ(b->geometry(), slotOf[b->action().action]) << b->text().toStdString();
        }
        EXPECT_EQ(shown, c.shown);
        EXPECT_TRUE(page.transportBar()->isVisible());
        // The grid takes the space the transport bar leaves. An unchanged grid shows that the bar
        // kept its height even for BARE, which has no buttons in it.
        EXPECT_EQ(page.grid()->geometry(), gridBefore);
        // Where PAUSE and RESUME are in MAIN SHOW, a press does nothing here.
        for (const char* hidden : {"pause", "resume"}) {
            const QPoint at = slotOf[QString::fromLatin1(hidden)].center();
            // QTest hands a click straight to the widget it is given, without looking for a child
            // under the point. This check is therefore what proves that no button lies there; the
            // click then shows that the bar itself sends nothing.
            EXPECT_EQ(page.transportBar()->childAt(at), nullptr) << hidden;
            QTest::mouseClick(page.transportBar(), Qt::LeftButton, {}, at);
        }
        EXPECT_TRUE(pressed.isEmpty()) << pressed.join(',').toStdString();
    }
}

TEST(QLabPage, PressesCallTheControllerWithTheButton)
{
    QLabPageFixture f;
    f.state->editMainCueLists([&](MainCueLists l) {
        l.buttons = {button(QStringLiteral("ONE"), QStringLiteral("MAIN SHOW"), std::nullopt, QStringLiteral("1")),
                     button(QStringLiteral("TWO"), QStringLiteral("MAIN SHOW"), std::nullopt, QStringLiteral("2.5"))};
    });
    // The helper has no parameter for the action, so it is set afterwards. As the whole struct is
    // compared below, the test covers the action and the cue number 2.5 as well as the label.
    f.state->editMainCueLists([&](MainCueLists l) { l.buttons[1].action = QStringLiteral("STOP"); });
    f.state->editMainCueLists(
        [&](MainCueLists l) { l.transport[QStringLiteral("MAIN SHOW")] = {QStringLiteral("fadeAndStop")}; });
    QLabPage& page = f.page(1280, 800);
    std::vector<MainCueButton> fired;
    QStringList transport;
    page.triggerMainCue = [&](const MainCueButton& b) { fired.push_back(b); };
    page.runWorkspaceTransport
        = [&](const QString& action, const QString& label) { transport << action + "|" + label; };

    QTest::mouseClick(page.gridButtons()[1], Qt::LeftButton);
    ASSERT_EQ(fired.size(), 1u);
    // Index 1 means the same button in the grid and in the state's list only because both buttons
    // belong to the selected category, so nothing is filtered out before it.
    EXPECT_EQ(fired[0], f.state->mainCueButtons()[1]);
    QTest::mouseClick(page.transportButtons()[0], Qt::LeftButton);
    EXPECT_EQ(transport, QStringList{QStringLiteral("fadeAndStop|FADE & STOP")});
}

TEST(CueMonitor, EmptyStatesAndChips)
{
    QLabPageFixture f;
    f.state->qlab->qlabStatus = QStringLiteral("Select a QLab workspace in Administration.");
    CueMonitorPanel* monitor = f.page(1280, 800).monitor();
    EXPECT_EQ(monitor->currentView(), monitor->activeCuesView());
    EXPECT_TRUE(monitor->activeCuesView()->emptyText()->isVisible());
    EXPECT_EQ(monitor->activeCuesView()->emptyText()->text(),
              QStringLiteral("No cues are currently running or paused."));
    EXPECT_EQ(monitor->status()->text(), QStringLiteral("Select a QLab workspace in Administration."));
    // White at 54 % opacity, which is 0.54 * 255 = 137.7, rounded to 138. Only the status text
    // changes before the later check for green, so the dot's colour must follow from that text.
    EXPECT_EQ(monitor->statusDotColor(), QColor(255, 255, 255, qRound(0.54 * 255)));
    EXPECT_TRUE(monitor->activeChip()->isSelected());
    EXPECT_EQ(monitor->activeChip()->fill().rgba(), 0xFF00F000);
    EXPECT_EQ(monitor->selectedChip()->fill().rgba(), 0xFF555555);

    QTest::mouseClick(monitor->selectedChip(), Qt::LeftButton);
    QApplication::processEvents();
    // The choice of view is kept in the state, 0 for the active cues and 1 for the selected cue,
    // not just in the panel.
    EXPECT_EQ(f.state->cueMonitorView(), 1);
    EXPECT_EQ(monitor->currentView(), monitor->selectedCueView());
    EXPECT_TRUE(monitor->selectedCueView()->showsEmptyText());

    f.state->qlab->qlabStatus = QStringLiteral("Connected • No active cues");
    f.redraw();
    EXPECT_EQ(monitor->statusDotColor().rgba(), 0xFF00F000);
    QTest::mouseClick(monitor->activeChip(), Qt::LeftButton);
    EXPECT_EQ(f.state->cueMonitorView(), 0);
}

TEST(CueMonitor, ActiveCueRows)
{
    QLabPageFixture f;
    // Three kinds of progress: a usable share, no percent key at all, and text where a number
    // belongs. The spaces around the first number and name must be trimmed before the two are
    // joined in the title.
    f.state->qlab->activeCues = {activeCue(QStringLiteral(" 12 "), QStringLiteral(" Walk-in "), 0.426),
                                 activeCue(QString(), QStringLiteral("Haze"), Json(Json::value_t::discarded), 3725),
                                 activeCue(QStringLiteral("3"), QStringLiteral("Text percent"), "half")};
    ActiveCuesView* view = f.page(1280, 800).monitor()->activeCuesView();
    const auto rows = view->rows();
    ASSERT_EQ(rows.size(), 3);
    EXPECT_FALSE(view->emptyText()->isVisible());
    EXPECT_EQ(rows[0]->title()->text(), QStringLiteral("12  •  Walk-in"));
    // Elapsed time is cut to whole seconds, so 75.9 s reads 01:15 and not 01:16. The hours appear
    // only when needed: 3725 s is 1 h, 2 min and 5 s.
    EXPECT_EQ(rows[0]->elapsed()->text(), QStringLiteral("01:15"));
    EXPECT_EQ(rows[0]->caption()->text(), QStringLiteral("43% elapsed"));
    EXPECT_DOUBLE_EQ(*rows[0]->progress()->value(), 0.426);
    EXPECT_EQ(rows[1]->title()->text(), QStringLiteral("Haze"));
    EXPECT_FALSE(rows[1]->progress()->value().has_value());
    EXPECT_EQ(rows[1]->caption()->text(), QStringLiteral("Elapsed 01:02:05"));
    EXPECT_FALSE(rows[2]->progress()->value().has_value());             // not a number: indeterminate
    // The whole length is 75.9 / 0.426 = 178.2 s, which leaves 102.3 s. The remaining time is
    // rounded up, unlike the elapsed time, so it reads 01:43.
    EXPECT_EQ(rows[0]->remaining()->text(), QStringLiteral("−01:43"));  // 75.9 s is 42.6 %
    EXPECT_EQ(rows[1]->remaining()->text(), QStringLiteral("—"));
    EXPECT_EQ(rows[2]->remaining()->text(), QStringLiteral("—"));
    for (ActiveCueRow* row : rows)
        EXPECT_EQ(row->state()->text(), QString());
    // Three rows fit at this size: no scroll bar hints at more.
    EXPECT_FALSE(view->list()->verticalScrollBar()->isVisible());

    Json held = activeCue(QStringLiteral("4"), QStringLiteral("Held"), 0.5, 10);
    held["paused"] = true;
    f.state->qlab->activeCues.push_back(held);
    f.redraw();
    EXPECT_EQ(view->rows()[3]->state()->text(), QStringLiteral("PAUSED"));
    EXPECT_TRUE(view->rows()[3]->progress()->isPaused());
    // The scroll bar appears once the list has been laid out with the fourth row, which may still
    // be waiting in the event queue after the redraw.
    QApplication::processEvents();
    EXPECT_TRUE(view->list()->verticalScrollBar()->isVisible());  // the fourth is out of sight

    const Json over = activeCue(QStringLiteral("9"), QStringLiteral("Over"), 1.7);
    f.state->qlab->activeCues = {over};
    f.redraw();
    EXPECT_DOUBLE_EQ(*view->rows()[0]->progress()->value(), 1.0);  // the bar is clamped
}

TEST(CueMonitor, RemainingTimeOnlyFromWhatTheCueTells)
{
    struct Case {
        const char* what;
        Json cue;
        QString shown;
    };
    // With a duration, the rest is duration minus elapsed: 70.2 - 10 = 60.2 s, rounded up to
    // 01:01, where the share of 0.9 would have given about one second. Without one, the share
    // gives the length: 30 / 0.25 = 120 s, so 90 s remain. A cue past its end stays at zero. A
    // zero share would mean dividing by zero and a share over one a negative rest, so both give a
    // dash.
    const Case cases[] = {
        {"duration wins over the share", Json{{"elapsed", 10.0}, {"duration", 70.2}, {"percent", 0.9}}, "−01:01"},
        {"from the share", Json{{"elapsed", 30.0}, {"percent", 0.25}}, "−01:30"},
        {"ended", Json{{"elapsed", 12.0}, {"duration", 8.0}}, "−00:00"},
        {"just started: no share yet", Json{{"elapsed", 0.0}, {"percent", 0.0}}, "—"},
        {"a share over the whole", Json{{"elapsed", 5.0}, {"percent", 1.7}}, "—"},
        {"no elapsed", Json{{"duration", 8.0}}, "—"},
        {"text where numbers belong", Json{{"elapsed", "5"}, {"duration", "8"}}, "—"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ActiveCueRow::formatRemaining(ActiveCueRow::remainingSeconds(c.cue)), c.shown) << c.what;
}

// The monitor showed one clipped row at 1280x800 and a cut title at 1024x600.
TEST(CueMonitor, WholeRowsAtScreenSizes)
{
    struct Case {
        int w, h, rows;
    };
    const Case cases[] = {{1920, 1080, 4}, {1280, 800, 3}, {1024, 600, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        QLabPageFixture f;
        f.state->editMainCueLists([&](MainCueLists l) { l.buttons = buttons(6); });
        f.state->editMainCueLists(
            [&](MainCueLists l) { l.transport[QStringLiteral("MAIN SHOW")] = configuration::fullTransportSet(); });
        for (int i = 0; i < c.rows; ++i)
            f.state->qlab->activeCues.push_back(activeCue(QString::number(i + 1), QStringLiteral("Cue"), 0.5, 10));
        HomeScreen& home = f.screen(c.w, c.h);
        ActiveCuesView* view = home.qlabPage()->monitor()->activeCuesView();
        const QRect viewport = view->list()->viewport()->rect();
        int whole = 0;
        for (ActiveCueRow* row : view->rows()) {
            // The row's rectangle is moved into the viewport's coordinates before the comparison,
            // since its own position is relative to its parent. A row counts only if it fits
            // completely; one clipped by a single pixel does not.
            const QRect r(row->mapTo(view->list()->viewport(), QPoint(0, 0)), row->size());
            whole += viewport.contains(r) ? 1 : 0;
            EXPECT_EQ(row->title()->height(), row->title()->sizeHint().height());  // no cut title
        }
        EXPECT_EQ(whole, c.rows);
        EXPECT_FALSE(view->list()->verticalScrollBar()->isVisible());
        // The buttons keep room enough to hit.
        EXPECT_GE(home.qlabPage()->grid()->height(), 130);
    }
}

// The cue just fired was below the fold.
TEST(CueMonitor, ANewlyStartedCueScrollsIntoView)
{
    QLabPageFixture f;
    // Eight cues are more than the three that fit at this size, so a ninth at the end starts out
    // of sight and the list has to scroll to show it.
    for (int i = 0; i < 8; ++i)
        f.state->qlab->activeCues.push_back(activeCue(QString::number(i), QStringLiteral("Cue"), 0.1, i));
    QLabPage& page = f.page(1280, 800);
    ActiveCuesView* view = page.monitor()->activeCuesView();
    QWidget* viewport = view->list()->viewport();
    EXPECT_EQ(view->list()->verticalScrollBar()->value(), 0);  // opening the page moves nothing

    f.state->qlab->activeCues.push_back(activeCue(QStringLiteral("9"), QStringLiteral("Fired"), 0.0, 0));
    f.redraw();
    ActiveCueRow* fired = view->rows().last();
    // Scrolling may finish some time after the redraw returns, so the test keeps the event loop
    // going until the whole row is in view, or fails when the wait ends.
    ASSERT_TRUE(vtest::pumpUntil(
        [&] { return viewport->rect().contains(QRect(fired->mapTo(viewport, QPoint(0, 0)), fired->size())); }));
    // A tick of the same cues leaves the operator's scrolling alone.
    view->list()->verticalScrollBar()->setValue(0);
    for (auto& cue : f.state->qlab->activeCues)
        cue["elapsed"] = cue["elapsed"].get<double>() + 1;
    f.redraw();
    QApplication::processEvents();
    EXPECT_EQ(view->list()->verticalScrollBar()->value(), 0);
}

TEST(CueMonitor, RefreshUpdatesRowsInPlaceAndKeepsTheScrollPosition)
{
    QLabPageFixture f;
    for (int i = 0; i < 20; ++i)
        f.state->qlab->activeCues.push_back(activeCue(QString::number(i), QStringLiteral("Cue"), 0.1, i));
    QLabPage& page = f.page(1280, 800);
    ActiveCuesView* view = page.monitor()->activeCuesView();
    QScrollBar* bar = view->list()->verticalScrollBar();
    // The position 100 used below has to be reachable with room to spare; otherwise Qt would clamp
    // it, and the checks would compare against a smaller value.
    ASSERT_GT(bar->maximum(), 100);
    bar->setValue(100);
    const auto rowsBefore = view->rows();

    // A second later every elapsed time moved on.
    for (auto& cue : f.state->qlab->activeCues)
        cue["elapsed"] = cue["elapsed"].get<double>() + 1;
    f.redraw();
    // Compares the row pointers one by one, so rows that were deleted and created again would fail
    // here even if they showed the same text.
    EXPECT_EQ(view->rows(), rowsBefore);  // same row widgets, updated in place
    EXPECT_EQ(bar->value(), 100);
    // Row 3 was created with 3 seconds elapsed, and the loop above added one.
    EXPECT_EQ(view->rows()[3]->elapsed()->text(), QStringLiteral("00:04"));
    // The position is also kept in the state, outside the list widget.
    EXPECT_EQ(f.state->activeCueScrollPosition()->value, 100);

    // One cue finished: the list shrinks and still keeps its place.
    f.state->qlab->activeCues.erase(f.state->qlab->activeCues.begin());
    f.redraw();
    EXPECT_EQ(view->rows().size(), 19);
    EXPECT_EQ(bar->value(), 100);

    // Other pages' redraws do not touch the list.
    f.state->selectPage(2);
    f.redraw();
    f.state->selectPage(0);
    f.redraw();
    EXPECT_EQ(bar->value(), 100);
}

// Counts the paint events a widget receives.
struct PaintCounter : QObject {
    // The counter is attached once the page is open, so it sees only later paints. It has to be
    // destroyed no later than the test's end; Qt drops the filter by itself when the counter goes
    // away.
    explicit PaintCounter(QWidget* w) { w->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            ++paints;
        // Returning false passes the event on, so the widget still paints as usual and counting
        // does not change what is drawn.
        return false;
    }
    int paints = 0;
};

TEST(QLabPage, RedrawsOnlyWhatChanged)
{
    QLabPageFixture f;
    f.state->editMainCueLists([&](MainCueLists l) { l.buttons = buttons(3); });
    f.state->qlab->qlabStatus = QStringLiteral("Connected • 2 active cues");
    f.state->qlab->activeCues = {activeCue(QStringLiteral("1"), QStringLiteral("A"), 0.2, 1),
                                 activeCue(QStringLiteral("2"), QStringLiteral("B"), 0.3, 2)};
    QLabPage& page = f.page(1280, 800);
    ActiveCuesView* view = page.monitor()->activeCuesView();
    PaintCounter button(page.gridButtons()[0]);
    PaintCounter status(page.monitor()->status());
    PaintCounter first(view->rows()[0]->elapsed());
    PaintCounter second(view->rows()[1]->elapsed());
    PaintCounter tab(page.categoryTabs()[0]);

    // Two redraws with unchanged state: setting a widget to the value it already shows must not
    // cause a paint. Two are made so that work left over from the first would show up in the
    // second.
    f.redraw();
    f.redraw();
    EXPECT_EQ(button.paints + status.paints + first.paints + second.paints + tab.paints, 0);

    // Changes one cue only. Its clock must repaint, while the other row's clock, the grid button
    // and the status line stay untouched, so a refresh has to compare values row by row.
    f.state->qlab->activeCues[0]["elapsed"] = 3.0;
    f.redraw();
    EXPECT_GT(first.paints, 0);
    EXPECT_EQ(second.paints, 0);
    EXPECT_EQ(button.paints, 0);
    EXPECT_EQ(status.paints, 0);
}

// Ticks repaint only what changed (a clock on its own fill, the few pixels a bar's edge moved
// over); after a run of them the window must hold what a full paint of it draws.
TEST(CueMonitor, TicksLeaveOnScreenWhatAFullPaintDraws)
{
    QLabPageFixture f;
    f.state->qlab->qlabStatus = QStringLiteral("Connected • 3 active cues");
    // The starting values lie just before a change in the clock's text: 59 s moves on to the next
    // minute, and 3598 s reaches an hour after two ticks, which makes the text longer. Pixels left
    // over from the shorter text would show in the comparison.
    f.state->qlab->activeCues = {activeCue(QStringLiteral("1"), QStringLiteral("A"), 0.1, 59),
                                 activeCue(QStringLiteral("2"), QStringLiteral("B"), 0.5, 3598),
                                 activeCue(QStringLiteral("3"), QStringLiteral("C"), 0.97, 8)};
    f.state->editMainCueLists([&](MainCueLists l) {
        l.transport.insertOrAssign(QStringLiteral("MAIN SHOW"), QStringList());
    });  // a taller monitor
    QLabPage& page = f.page(1280, 1600);
    ASSERT_GE(page.monitor()->activeCuesView()->list()->viewport()->height(), 3 * 80);  // all three rows
    // The steps mix moves of less than a pixel with larger ones, and one goes backwards. The third
    // cue goes from 0.97 to 0.9855 in three steps and to 1.0355 with the fourth, so its bar is
    // also drawn at the clamped full length.
    const double steps[] = {0.0004, 0.013, 0.0021, 0.05, -0.02, 0.0007};
    for (double step : steps) {
        for (auto& cue : f.state->qlab->activeCues) {
            cue["elapsed"] = cue["elapsed"].get<double>() + 1;
            cue["percent"] = cue["percent"].get<double>() + step;
        }
        // Uses the change signal, the path of a real tick, instead of the fixture's redraw. Any
        // wider repaint would hide errors in the partial painting that this test looks for.
        emit f.state->qlab->monitorChanged();
        QApplication::processEvents();
    }
    // Six ticks were made: 3598 + 6 = 3604 s, which is one hour and four seconds.
    EXPECT_EQ(page.monitor()->activeCuesView()->rows()[1]->elapsed()->text(), QStringLiteral("01:00:04"));
    // The monitor's pixels in the window (other parts, such as the buttons' outlined labels,
    // may legitimately be drawn from caches on screen).
    QWidget* window = page.window();
    const QRect panel(page.monitor()->mapTo(window, QPoint(0, 0)), page.monitor()->size());
    // Reads the pixels actually on the screen, the result of all the partial repaints. The grab of
    // the widget below draws everything anew instead. Both are converted to RGB32, so a difference
    // in alpha alone does not count.
    const QImage onScreen
        = window->screen()->grabWindow(window->winId()).toImage().convertToFormat(QImage::Format_RGB32).copy(panel);
    const QImage fullPaint = window->grab().toImage().convertToFormat(QImage::Format_RGB32).copy(panel);
    // A screen grab that yields nothing gives a null image, which stays null after cropping.
    // Checking the size tells that case apart from a real difference in the pixels.
    ASSERT_EQ(onScreen.size(), panel.size());
    EXPECT_TRUE(onScreen == fullPaint);
}

// A bar's moving edge repaints a strip; near the rounded ends and in the straight run between
// them, and whichever way it moves, the strip must come out as a full paint of the bar draws it.
TEST(CueMonitor, AMovingBarEdgeRepaintsAsAFullPaintWould)
{
    const std::vector<std::vector<double>> runs = {
        {0.0, 0.004, 0.012, 0.03, 0.008},        // across the left end
        {0.5, 0.503, 0.52, 0.49},                // the straight run, both ways
        {0.97, 0.985, 0.996, 1.0, 0.992, 0.95},  // across the right end and back
    };
    for (const auto& run : runs) {
        QWidget host;
        host.resize(320, 30);
        auto* bar = new CueProgressBar(&host);
        // The bar is given the fill it stands on, so that it can paint the strip around its moving
        // edge, including the corners outside the rounded ends, without help from its parent.
        bar->setBackground(kDarkFill);
        // At a width of 301, a step of 0.004 moves the edge by about 1.2 pixels and one of 0.003
        // by about 0.9, so the edge mostly ends between two pixels, where the strip's border is
        // easiest to get wrong.
        bar->setGeometry(7, 10, 301, 10);
        host.show();
        // The screen can only be grabbed once the window is really shown; before that it would
        // hold whatever lay there earlier.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
        const QRect area(bar->mapTo(&host, QPoint(0, 0)), bar->size());
        for (double value : run) {
            bar->setValue(value);
            QApplication::processEvents();
            const QImage onScreen
                = host.screen()->grabWindow(host.winId()).toImage().convertToFormat(QImage::Format_RGB32).copy(area);
            const QImage fullPaint = host.grab().toImage().convertToFormat(QImage::Format_RGB32).copy(area);
            EXPECT_TRUE(onScreen == fullPaint) << "at " << value;
        }
    }
}

TEST(CueMonitor, SelectedCueText)
{
    struct Case {
        Json cue;
        const char* title;
        const char* heading;
        const char* notes;
    };
    // The heading goes by the type, ignoring upper and lower case. Only a memo without notes falls
    // back to its name, and with no name either it gets the default text; the light cue has a name
    // but still shows the default. Without a number the title is the name alone, while a missing
    // name leaves the separator in place.
    const Case cases[] = {
        {{{"selected", true}, {"number", "7"}, {"name", "Preshow"}, {"type", "Memo"}, {"notes", ""}},
         "7  •  Preshow",
         "MEMO / NOTES",
         "Preshow"},
        {{{"selected", true}, {"number", ""}, {"name", "Fog"}, {"type", "Audio"}, {"notes", "  Check the fan.  "}},
         "Fog",
         "NOTES",
         "Check the fan."},
        {{{"selected", true}, {"number", "2"}, {"name", ""}, {"type", "memo"}, {"notes", ""}},
         "2  •  ",
         "MEMO / NOTES",
         "No notes for this cue."},
        {{{"selected", true}, {"number", "3"}, {"name", "Blackout"}, {"type", "Light"}},
         "3  •  Blackout",
         "NOTES",
         "No notes for this cue."},
    };
    QLabPageFixture f;
    // The selected cue's view is chosen in the state before the page opens, so it is the current
    // view from the start and gets a layout, which the scale checks below need.
    f.state->selectCueMonitorView(1);
    SelectedCueView* view = f.page(1280, 800).monitor()->selectedCueView();
    for (const Case& c : cases) {
        f.state->qlab->selectedCue = c.cue;
        f.redraw();
        EXPECT_FALSE(view->showsEmptyText());
        EXPECT_EQ(view->titleText(), QString::fromUtf8(c.title));
        EXPECT_EQ(view->headingText(), QString::fromUtf8(c.heading));
        EXPECT_EQ(view->notesText(), QString::fromUtf8(c.notes));
    }
    // Long notes are scaled down as a whole, never up; the text stays selectable.
    f.state->qlab->selectedCue = Json{{"selected", true},
                                      {"number", "1"},
                                      {"name", "Long"},
                                      {"type", "Memo"},
                                      {"notes", QStringLiteral("A line of notes. ").repeated(200).toStdString()}};
    f.redraw();
    // The notes run to 200 * 17 = 3400 characters, far more than the monitor can hold at full
    // size.
    EXPECT_LT(view->contentScale(), 1.0);
    view->selectAll();
    EXPECT_TRUE(view->selectedText().contains(QStringLiteral("A line of notes.")));
    // Without a transport bar the monitor has room for a short cue at full size.
    f.state->editMainCueLists([&](MainCueLists l) { l.transport = {}; });
    f.state->qlab->selectedCue = Json{{"selected", true}, {"number", "1"}, {"name", "Short"}, {"type", "Audio"}};
    f.redraw();
    // The view was fetched before this call and is read after it, so the test counts on page()
    // resizing the same screen instead of building a new one. The scale of exactly 1.0 shows that
    // spare room does not enlarge the text.
    f.page(1920, 1400);
    EXPECT_DOUBLE_EQ(view->contentScale(), 1.0);
}

}  // namespace
}  // namespace vantorel::console
