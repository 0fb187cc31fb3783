/*
 * Builds the announcements page inside a home screen and checks its button grid, its category
 * tabs, what a press hands on and what a redraw leaves alone. Most changes go through the shared
 * state: a test edits the lists or the selection, calls redraw(), then reads the widgets back.
 * Clicks go the other way, from a tab into the state or from a button into the page's callback. A
 * page reference stays in use across edits and redraws, so the checks also depend on the page
 * object surviving them.
 */
#include "console/screens/announcements_page.h"
#include "console/widgets/outlined_text.h"
#include "screens_test_support.h"

#include <gtest/gtest.h>

#include <QTest>

namespace vantorel::console {
namespace {

// Labels count from 1 and the numbers from 100, so n = 3 gives ANN 1 with 100 up to ANN 3 with
// 102. The third field stays empty.
AnnouncementButtonList announcements(int n)
{
    AnnouncementButtonList list;
    for (int i = 0; i < n; ++i)
        list.push_back({QStringLiteral("ANN %1").arg(i + 1), QString::number(100 + i), QString()});
    return list;
}

// The constructor selects page index 2, which is the announcements page while all three operator
// pages are enabled, so visibility checks on its widgets can hold.
struct AnnouncementsFixture : vtest::ScreenFixture {
    AnnouncementsFixture() { state->selectPage(2); }
    AnnouncementsPage& page(int w, int h) { return *screen(w, h).announcementsPage(); }
    // The result of buttonsFor() is dereferenced unchecked, so the category must be one it can
    // find; that is why EVACUATION is added to the categories before its buttons are set.
    void setButtons(const QString& category, AnnouncementButtonList list)
    {
        state->editAnnouncementLists([&](AnnouncementLists l) { *l.buttonsFor(category) = std::move(list); });
    }
};

TEST(AnnouncementsPage, GridFillsTheAreaAtWindowSizes)
{
    struct Case {
        int w, n, columns, rows;
    };
    const Case cases[] = {{1280, 7, 3, 3}, {1280, 2, 3, 1}, {500, 3, 2, 2}, {380, 3, 1, 3}, {650, 4, 3, 2}};
    for (const Case& c : cases) {
        AnnouncementsFixture f;
        f.setButtons(QStringLiteral("SHOW STOPS"), announcements(c.n));
        AnnouncementsPage& page = f.page(c.w, 800);
        SCOPED_TRACE(testing::Message() << c.n << " @" << c.w);
        const auto buttons = page.buttons();
        ASSERT_EQ(buttons.size(), c.n);
        // Distinct x positions count the columns in use and distinct y positions the rows. Seven
        // buttons in three columns give 3 and 3; two buttons fill only two of the three columns,
        // hence the std::min below.
        QSet<int> xs, ys;
        for (auto* b : buttons) {
            xs << b->x();
            ys << b->y();
        }
        EXPECT_EQ(ys.size(), c.rows);
        EXPECT_EQ(xs.size(), std::min(c.columns, c.n));
        // The grid fills row by row from the left: the last button sits under the first-row button
        // of its column, and a lone last one at the left edge.
        EXPECT_EQ(buttons.last()->x(), buttons[(c.n - 1) % c.columns]->x());
        // 7 buttons in 3 columns leave one over (7 % 3 = 1). With a single column the remainder is
        // 0, so that case is covered by the column check above alone.
        if (c.n % c.columns == 1) {
            EXPECT_EQ(buttons.last()->x(), 0);
        }
        // QRect::bottom() is y + height - 1, so the 1 gives the true lower edge. The last row must
        // reach the end of the area, give or take a pixel of rounding.
        EXPECT_NEAR(buttons.last()->geometry().bottom() + 1, page.buttonArea()->height(), 1);
        // 650 is already a wide window: an inset of 24 on both sides leaves 602 pixels, while 500
        // with an inset of 10 leaves 480. The title size and the gap between buttons switch at the
        // same width.
        const int inset = c.w < 650 ? 10 : 24;
        EXPECT_EQ(page.buttonArea()->x(), inset);
        EXPECT_EQ(page.buttonArea()->width(), c.w - 2 * inset);
        EXPECT_EQ(page.title()->style().size, c.w < 650 ? 20 : 28);
        // With one column the second button sits below the first, so there is no horizontal gap to
        // measure.
        if (c.columns > 1 && c.n > 1) {
            EXPECT_NEAR(buttons[1]->x() - buttons[0]->geometry().right() - 1, c.w < 650 ? 8 : 12, 1);
        }
    }
}

TEST(AnnouncementsPage, CategoriesTheirColoursAndTheEmptyText)
{
    AnnouncementsFixture f;
    f.state->editAnnouncementLists([&](AnnouncementLists l) { l.categories = {}; });
    AnnouncementsPage& page = f.page(1280, 800);
    QStringList names;
    for (auto* tab : page.categoryTabs())
        names << tab->text();
    EXPECT_EQ(names, (QStringList{"SHOW STOPS", "SHOW DELAYS"}));  // built-ins even when none configured

    f.state->editAnnouncementLists([&](AnnouncementLists l) {
        l.categories = {QStringLiteral("SHOW STOPS"), QStringLiteral("SHOW DELAYS"), QStringLiteral("EVACUATION")};
    });
    f.setButtons(QStringLiteral("EVACUATION"), announcements(2));
    f.state->selectAnnouncementCategory(QStringLiteral("EVACUATION"));
    f.redraw();
    ASSERT_EQ(page.categoryTabs().size(), 3);
    EXPECT_TRUE(page.categoryTabs()[2]->isCurrent());
    EXPECT_EQ(page.categoryTabs()[2]->fill().rgba(), 0xFF2196F3);
    EXPECT_EQ(page.categoryTabs()[2]->borderWidth(), 3);
    EXPECT_EQ(page.categoryTabs()[0]->fill().rgba(), 0xFF777777);
    EXPECT_EQ(page.categoryTabs()[0]->borderWidth(), 1);
    ASSERT_EQ(page.buttons().size(), 2);
    EXPECT_EQ(page.buttons()[0]->fill().rgba(), 0xFF2196F3);
    EXPECT_GE(page.categoryTabs()[0]->width(), 150);

    // The category disappears: the first one is shown until the operator picks another.
    f.state->editAnnouncementLists([&](AnnouncementLists l) { l.categories.removeLast(); });
    f.redraw();
    EXPECT_EQ(page.currentCategory(), QStringLiteral("SHOW STOPS"));
    // Only the page falls back. The state keeps the operator's choice even though its category is
    // gone.
    EXPECT_EQ(f.state->selectedAnnouncementCategory(), QStringLiteral("EVACUATION"));

    f.setButtons(QStringLiteral("SHOW DELAYS"), {});
    QTest::mouseClick(page.categoryTabs()[1], Qt::LeftButton);
    // Lets pending events run, so the page has caught up with the new selection before it is read.
    QApplication::processEvents();
    EXPECT_EQ(f.state->selectedAnnouncementCategory(), QStringLiteral("SHOW DELAYS"));
    EXPECT_TRUE(page.buttons().isEmpty());
    EXPECT_TRUE(page.emptyText()->isVisible());
    EXPECT_EQ(page.emptyText()->text(), QStringLiteral("No announcement buttons configured"));

    AnnouncementsPage& compact = f.page(500, 800);
    EXPECT_GE(compact.categoryTabs()[0]->width(), 112);
}

TEST(AnnouncementsPage, PressSendsTheButtonWithItsDefaults)
{
    AnnouncementsFixture f;
    f.setButtons(QStringLiteral("SHOW STOPS"),
                 {{QString(), QString(), QString()},
                  {QStringLiteral("WEATHER"), QStringLiteral("31"), QStringLiteral("weatherStop")}});
    AnnouncementsPage& page = f.page(1280, 800);
    std::vector<AnnouncementButton> fired;
    // Replaces the page's callback, so presses are collected here in click order.
    page.triggerAnnouncementButton = [&](const AnnouncementButton& b) { fired.push_back(b); };
    ASSERT_EQ(page.buttons().size(), 2);
    EXPECT_EQ(page.buttons()[0]->text(), QStringLiteral("ANNOUNCEMENT"));
    QTest::mouseClick(page.buttons()[0], Qt::LeftButton);
    QTest::mouseClick(page.buttons()[1], Qt::LeftButton);
    ASSERT_EQ(fired.size(), 2u);
    // The default label is part of what is sent, not just what is drawn; the empty number is
    // passed on as it is.
    EXPECT_EQ(fired[0], (AnnouncementButton{QStringLiteral("ANNOUNCEMENT"), QString(), QString()}));
    EXPECT_EQ(fired[1],
              (AnnouncementButton{QStringLiteral("WEATHER"), QStringLiteral("31"), QStringLiteral("weatherStop")}));
}

TEST(AnnouncementsPage, RedrawsOnlyWhatChanged)
{
    AnnouncementsFixture f;
    f.setButtons(QStringLiteral("SHOW STOPS"), announcements(3));
    AnnouncementsPage& page = f.page(1280, 800);
    // Holds widget pointers, so the comparisons below test identity: a rebuilt button would fail
    // them even with the same text.
    const auto before = page.buttons();
    f.redraw();
    EXPECT_EQ(page.buttons(), before);
    f.state->editAnnouncementLists([&](AnnouncementLists l) {
        (*l.buttonsFor(QStringLiteral("SHOW STOPS")))[1].label = QStringLiteral("RENAMED");
    });
    f.redraw();
    EXPECT_EQ(page.buttons(), before);  // relabelled in place
    EXPECT_EQ(page.buttons()[1]->text(), QStringLiteral("RENAMED"));
}

}  // namespace
}  // namespace vantorel::console
