/*
 * Drives the complete home screen, checking the sizes of its bands, which tabs and pages are
 * offered, when hidden pages catch up, and how the logo and title fit the header. Tests set up the
 * shared state, obtain the screen at a given size from the fixture, and compare widget geometry,
 * text or object identity. Asking the fixture for another size resizes the same screen, so earlier
 * references remain usable. After a change to the state, redraw() or the event loop has to run
 * before the widgets are read.
 */
#include "console/mixer/mixer_connection.h"
#include "console/qlab/qlab_control.h"
#include "console/screens/active_cue_row.h"
#include "console/screens/announcement_button_widget.h"
#include "console/screens/announcements_page.h"
#include "console/screens/cue_monitor_panel.h"
#include "console/screens/header_bar.h"
#include "console/screens/logo_button.h"
#include "console/screens/mixer_fader_strip.h"
#include "console/screens/navigation_bar.h"
#include "console/screens/qlab_page.h"
#include "console/screens/sound_page.h"
#include "console/screens/text_line.h"
#include "console/widgets/control_button.h"
#include "screens_test_support.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <QStackedWidget>
#include <QTest>

namespace vantorel::console {
namespace {

TEST(HomeScreen, BandsAtWindowSizes)
{
    struct Case {
        int w, h;
        int header, bar, tab;
        bool logo;
    };
    // The bands follow the window's height, not its width: 1920 and 700 wide share the same
    // header, bar and tab heights. At 1280 x 800 the header and bar take 116 + 77 = 193 pixels,
    // leaving 607 for the page.
    const Case cases[] = {
        {1920, 1080, 125, 83, 76, true},
        {1280, 800, 116, 77, 70, true},
        {700, 900, 125, 83, 76, true},
        {560, 400, 70, 48, 42, false},  // inner header width 510: no logo
    };
    vtest::ScreenFixture f;
    for (const Case& c : cases) {
        HomeScreen& s = f.screen(c.w, c.h);
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        EXPECT_EQ(s.header()->geometry(), QRect(0, 0, c.w, c.header));
        EXPECT_EQ(s.navigation()->geometry(), QRect(0, c.header, c.w, c.bar));
        EXPECT_EQ(s.pageArea()->geometry(), QRect(0, c.header + c.bar, c.w, c.h - c.header - c.bar));
        const auto tabs = s.navigation()->tabs();
        ASSERT_EQ(tabs.size(), 3);
        for (NavigationTab* tab : tabs)
            EXPECT_EQ(tab->height(), c.tab);
        // Three tabs share the width with 3 pixels between neighbours.
        EXPECT_EQ(tabs[0]->x(), 0);
        // QRect::right() is x + width - 1, so the last pixel column of the window is c.w - 1. The
        // same offset explains the extra - 1 in the gap below.
        EXPECT_EQ(tabs[2]->geometry().right(), c.w - 1);
        EXPECT_EQ(tabs[1]->x() - tabs[0]->geometry().right() - 1, 3);
        EXPECT_EQ(s.header()->logo()->isVisible(), c.logo);
        if (c.logo) {
            EXPECT_LE(s.header()->logo()->width(), 310);
        }
    }
}

TEST(HomeScreen, TabsAndPagesFollowTheEnabledFlags)
{
    struct Case {
        bool qlab, sound, announcements;
        // Counts only the enabled pages and may be out of range. With Sound disabled, 2 is past
        // the two remaining pages and ends up at 1, Announcements; -3 ends up at 0.
        int selectedPage;
        QStringList labels;
        const char* page;  // object name of the page on screen; null for the empty text
        // Position among the tabs shown, not among all three pages; -1 matches no tab.
        int highlighted;
    };
    const Case cases[] = {
        {true, true, true, 0, {"QLab Control", "Sound", "Announcements"}, "qlabPage", 0},
        {true, true, true, 2, {"QLab Control", "Sound", "Announcements"}, "announcementsPage", 2},
        {false, false, true, 0, {"Announcements"}, "announcementsPage", 0},
        {true, false, true, 2, {"QLab Control", "Announcements"}, "announcementsPage", 1},  // clamped
        {true, true, false, -3, {"QLab Control", "Sound"}, "qlabPage", 0},
        {false, true, false, 0, {"Sound"}, "soundPage", 0},
        {false, false, false, 0, {}, nullptr, -1},
    };
    for (const Case& c : cases) {
        vtest::ScreenFixture f;
        f.state->setOperatorPages(c.qlab, c.sound, c.announcements);
        f.state->selectPage(c.selectedPage);
        HomeScreen& s = f.screen(1280, 800);
        SCOPED_TRACE(c.labels.join(QLatin1Char('/')).toStdString() + " @" + std::to_string(c.selectedPage));
        QStringList labels;
        for (NavigationTab* tab : s.navigation()->tabs())
            labels << tab->text();
        EXPECT_EQ(labels, c.labels);
        // Checking every tab proves both that the selected one has the thick border and that no
        // other does.
        for (int i = 0; i < s.navigation()->tabs().size(); ++i)
            EXPECT_EQ(s.navigation()->tabs()[i]->borderWidth(), i == c.highlighted ? 4 : 1);
        if (c.page) {
            ASSERT_NE(s.currentPage(), nullptr);
            EXPECT_EQ(s.currentPage()->objectName(), QString::fromLatin1(c.page));
        } else {
            EXPECT_EQ(s.currentPage(), nullptr);
            EXPECT_TRUE(s.noPagesLabel()->isVisible());
            EXPECT_EQ(s.noPagesLabel()->text(), QStringLiteral("No operator pages enabled"));
        }
        if (c.labels.size() == 1) {
            EXPECT_EQ(s.navigation()->tabs()[0]->width(), 1280);  // one tab spans the bar
        }
    }
}

TEST(HomeScreen, TabTapSwitchesPagesThatStayBuilt)
{
    vtest::ScreenFixture f;
    HomeScreen& s = f.screen(1280, 800);
    QWidget* qlab = s.currentPage();
    ASSERT_EQ(qlab, s.qlabPage());
    QTest::mouseClick(s.navigation()->tabs()[2], Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(f.state->selectedPage(), 2);
    EXPECT_EQ(s.currentPage(), s.announcementsPage());
    EXPECT_EQ(s.navigation()->tabs()[2]->borderWidth(), 4);
    QTest::mouseClick(s.navigation()->tabs()[0], Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(s.currentPage(), qlab);  // the same page object: its scroll and selection survive
}

// Redraws bring only the page on screen up to date (the active-cue poll redraws every second);
// a page that comes on screen must show every change made while it was hidden.
TEST(HomeScreen, AChangeMadeWhileAPageWasHiddenShowsWhenItComesOnScreen)
{
    // Each case pairs an edit of the state with a question to the widgets. The answer must be no
    // while the page is hidden and yes once it is shown, so shows() has to look at widgets and not
    // at the state.
    struct Case {
        const char* what;
        int page;  // the tab that shows the page afterwards
        std::function<void(VantorelHomeState&)> change;
        std::function<bool(HomeScreen&)> shows;
    };
    const Case cases[] = {
        {"announcement relabelled", 2,
         [](VantorelHomeState& s) {
             s.editAnnouncementLists([&](AnnouncementLists l) {
                 (*l.buttonsFor(QStringLiteral("SHOW STOPS")))[0].label = QStringLiteral("RENAMED");
             });
         },
         [](HomeScreen& h) { return h.announcementsPage()->buttons().value(0)->text() == QStringLiteral("RENAMED"); }},
        {"control button relabelled", 0,
         [](VantorelHomeState& s) {
             s.editMainCueLists([&](MainCueLists l) { l.buttons[0].label = QStringLiteral("RENAMED"); });
         },
         [](HomeScreen& h) { return h.qlabPage()->gridButtons().value(0)->label() == QStringLiteral("RENAMED"); }},
        {"active cue from the monitor", 0,
         [](VantorelHomeState& s) {
             // 75.9 seconds must read 01:15: one minute and 15 seconds, with the fraction dropped.
             // Rounding would give 01:16.
             s.qlab->activeCues = {Json{{"number", "7"}, {"name", "Storm"}, {"elapsed", 75.9}, {"percent", 0.5}}};
             s.qlab->qlabStatus = QStringLiteral("Connected • 1 active cue");
             // The fields above are plain assignments, so the signal that normally follows a
             // monitor update is sent by hand.
             emit s.qlab->monitorChanged();
         },
         [](HomeScreen& h) {
             // The size is tested first so that rows[0] is not read from an empty list, which is
             // what the hidden page is expected to have.
             const auto rows = h.qlabPage()->monitor()->activeCuesView()->rows();
             return rows.size() == 1 && rows[0]->elapsed()->text() == QStringLiteral("01:15")
                 && h.qlabPage()->monitor()->status()->text() == QStringLiteral("Connected • 1 active cue");
         }},
        {"mixer fader added", 1,
         [](VantorelHomeState& s) {
             s.mixer->mixerFaders.append(
                 {QStringLiteral("ch1"), QStringLiteral("CH 1"), MixerFaderKind::input, 1, 0, std::nullopt});
             emit s.mixer->mixerLevelsChanged();
         },
         [](HomeScreen& h) { return h.soundPage()->strips().size() == 1; }},
        {"mixer level while hidden", 1,
         [](VantorelHomeState& s) {
             s.mixer->mixerFaders.append(
                 {QStringLiteral("ch1"), QStringLiteral("CH 1"), MixerFaderKind::input, 1, 0, std::nullopt});
             s.mixer->mixerValues[QStringLiteral("ch1")] = 0.25;
             // Unlike the case before, mixerLevelsChanged is not emitted here; the status is only
             // written back with its own value. The page must still show both the new strip and
             // its level when it comes on screen.
             s.mixer->mixerStatus->setValue(s.mixer->mixerStatus->value());
         },
         [](HomeScreen& h) {
             // 0.25 is exact in binary floating point, so a plain comparison is enough.
             return h.soundPage()->strips().size() == 1 && h.soundPage()->strips()[0]->value() == 0.25;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        vtest::ScreenFixture f;
        // On screen: a page other than the one changed.
        f.state->selectPage(c.page == 1 ? 0 : 1);
        HomeScreen& s = f.screen(1280, 800);
        // Pages exist before they are first shown. The Sound cases read this one while it is
        // hidden, so a null here must end the test.
        ASSERT_NE(s.soundPage(), nullptr);
        c.change(*f.state);
        QApplication::processEvents();
        // Without this check the test would also pass if every redraw refreshed all the pages,
        // which is the cost the screen avoids.
        EXPECT_FALSE(c.shows(s)) << "the hidden page was brought up to date at once";
        // What a tab tap does, without the tap's own refresh of the monitor.
        f.state->selectPage(c.page);
        f.redraw();
        EXPECT_TRUE(c.shows(s));
    }
}

TEST(HomeScreen, TheLogoIsTheWayIntoAdministration)
{
    vtest::ScreenFixture f;
    HomeScreen& s = f.screen(1280, 800);
    int opened = 0;
    s.openAdmin = [&] { ++opened; };
    // Aims at the picture and not at the middle of the widget, because the picture is fitted into
    // its box at the right edge and may not cover the widget's centre.
    QTest::mouseClick(s.header()->logo(), Qt::LeftButton, {}, s.header()->logo()->pictureRect().center().toPoint());
    EXPECT_EQ(opened, 1);
    // Too narrow for the logo: no way in until the window is widened again.
    f.screen(570, 800);
    // 570 and 571 pin the limit to the pixel. Both calls resize the screen that s refers to.
    EXPECT_FALSE(s.header()->logo()->isVisible());
    f.screen(571, 800);
    EXPECT_TRUE(s.header()->logo()->isVisible());
}

TEST(HomeScreen, LogoFallsBackToTheBuiltInOne)
{
    vtest::ScreenFixture f;
    const QString dir = f.fixture.dir.path();
    // Twice as wide as high, so that the fitted picture can be checked for a ratio of 2.0 below.
    QImage red(40, 20, QImage::Format_ARGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(dir + QStringLiteral("/logo.png")));
    // A file that exists but cannot be decoded, as opposed to the missing one, which cannot be
    // opened at all.
    QFile garbage(dir + QStringLiteral("/broken.png"));
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    garbage.write("this is not an image");
    // Closing flushes the buffered bytes, so the logo really finds this content on disk.
    garbage.close();

    struct Case {
        std::optional<QString> path;
        bool builtIn;
    };
    // The order matters because one screen runs through all the cases: the good file comes after
    // the broken one, and the empty path after the good file, so switching is tested in both
    // directions.
    const Case cases[] = {
        {std::nullopt, true},
        {dir + QStringLiteral("/missing.png"), true},
        {dir + QStringLiteral("/broken.png"), true},
        {dir + QStringLiteral("/logo.png"), false},
        {QString(), true},
    };
    HomeScreen& s = f.screen(1280, 800);
    for (const Case& c : cases) {
        f.state->setCustomLogoPath(c.path);
        f.redraw();
        EXPECT_EQ(s.header()->logo()->showsBuiltInLogo(), c.builtIn) << (c.path ? c.path->toStdString() : "none");
    }
    // Fitted into its box, kept at the right edge.
    f.state->setCustomLogoPath(dir + QStringLiteral("/logo.png"));
    f.redraw();
    const QRectF picture = s.header()->logo()->pictureRect();
    // QRectF::right() is the true edge, x + width, so it needs no correction by one as QRect
    // would.
    EXPECT_NEAR(picture.right(), s.header()->logo()->width(), 0.5);
    EXPECT_NEAR(picture.width() / picture.height(), 2.0, 0.01);

    // A deleted file falls back on the next redraw.
    QFile::remove(dir + QStringLiteral("/logo.png"));
    // The path in the state is unchanged, so the redraw has to notice the missing file itself and
    // cannot rely on the path alone.
    f.redraw();
    EXPECT_TRUE(s.header()->logo()->showsBuiltInLogo());
}

TEST(HomeScreen, LongTitlesShrinkAndShortOnesNeverGrow)
{
    vtest::ScreenFixture f;
    f.state->setDisplayTitle(QStringLiteral("THE EXTRAORDINARILY LONG TITLE OF THIS YEAR'S WINTER GALA EVENING"));
    HomeScreen& s = f.screen(1280, 800);
    OutlinedText* title = s.header()->title();
    EXPECT_LT(title->drawScale(), 1.0);
    // The scaled text must fit the title's width; the tiny allowance covers floating-point error
    // in the product.
    EXPECT_LE(title->naturalSize().width() * title->drawScale(), title->width() + 1e-6);
    // The long title has to fit by shrinking, not by being broken into lines.
    EXPECT_EQ(title->text().count(QLatin1Char('\n')), 0);

    f.state->setDisplayTitle(QStringLiteral("GALA"));
    f.redraw();
    // The same widget has just been shrunk, so this also shows that the scale returns to 1 for a
    // short title and stops there, however much room is left.
    EXPECT_DOUBLE_EQ(title->drawScale(), 1.0);
    EXPECT_EQ(title->style().size, 52);
    EXPECT_EQ(title->style().weight, 300);
    EXPECT_EQ(title->fillColor(), QColor(Qt::white));
}

}  // namespace
}  // namespace vantorel::console
