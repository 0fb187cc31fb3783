// The administration screen's frame: the tabs, going back, and the SECURITY tab.
#include "admin_test_support.h"

#include "console/admin/admin_button.h"
#include "console/admin/admin_pin.h"
#include "console/admin/admin_tab_button.h"
#include "console/main/vantorel_home.h"

#include <QSignalSpy>
#include <QStackedWidget>

#include <gtest/gtest.h>

namespace vantorel::console {
namespace {

using vtest::AdminFixture;

// Checks the frame around the administration pages rather than the pages' contents. Some tests
// build an AdminScreen directly on the fixture's controller, which skips the PIN; others go
// through openAdmin() to cover opening, closing and deletion as well. The last one runs the real
// home view, which must keep the screen over its full area. Layout is read only after events have
// been processed, since sizes settle then.
TEST(AdminScreen, NineTabsEachANinthAndNeverWrapped)
{
    AdminFixture f;
    for (int width : {1920, 1280, 560}) {
        SCOPED_TRACE(width);
        AdminScreen screen(*f.state);
        screen.resize(width, 800);
        screen.show();
        QApplication::processEvents();
        QStringList captions;
        // The right edge of the tabs seen so far, where the next one has to begin. After the loop
        // it must equal the screen's width, so rounding may leave no strip uncovered.
        int right = 0;
        for (int i = 0; i < AdminScreen::kTabCount; ++i) {
            AdminTabButton* tab = screen.tabButton(i);
            captions << tab->text();
            EXPECT_TRUE(tab->isVisible());
            EXPECT_EQ(tab->x(), right);  // side by side, no gaps
            // 560 / 9 is 62.2, so whole-pixel tabs differ a little; one pixel of tolerance allows
            // for sharing out the remainder.
            EXPECT_NEAR(tab->width(), width / 9.0, 1.0);
            EXPECT_EQ(tab->height(), 65);
            EXPECT_LE(tab->captionScale(), 1.0);
            right = tab->x() + tab->width();
        }
        EXPECT_EQ(right, width);
        EXPECT_EQ(captions, AdminScreen::tabCaptions());
        EXPECT_EQ(captions.value(1), QStringLiteral("CONTROL BUTTONS"));
        EXPECT_EQ(captions.value(8), QStringLiteral("NETWORK"));
        // Long captions shrink as the screen narrows instead of wrapping or running over the edge:
        // just inside the border there is only the tab's fill.
        if (width == 560) {
            AdminTabButton* tab = screen.tabButton(AdminScreen::ControlButtons);
            EXPECT_LT(tab->captionScale(), 0.6);
            // Drawn shrunk, not clipped: the caption's ink is as short as its scale makes it.
            const QImage drawn = tab->grab().toImage();
            // Counts the pixel rows in which at least one pixel differs from the tab's fill,
            // leaving out two pixels at each edge for the border. Unshrunk, the caption would be
            // 14 × 1.35 = 18.9 high; the limit of 75 % is about 14.2, so at most 14 rows may hold
            // ink. A caption that was merely clipped at the sides would keep its full height and
            // fail.
            int inkRows = 0;
            for (int y = 2; y < drawn.height() - 2; ++y) {
                bool ink = false;
                for (int x = 2; x < drawn.width() - 2; ++x)
                    ink = ink || drawn.pixelColor(x, y) != QColor::fromRgba(0xFF777777);
                inkRows += ink;
            }
            const double natural = 14 * 1.35;  // the caption's size before shrinking
            EXPECT_GT(inkRows, 0);
            EXPECT_LT(inkRows, natural * 0.75) << inkRows;
        }
        EXPECT_TRUE(screen.tabButton(0)->selected());
        EXPECT_EQ(screen.selectedTabIndex(), AdminScreen::General);
    }
}

TEST(AdminScreen, EveryOpeningStartsOnGeneralAndEscapeGoesBack)
{
    AdminFixture f;
    f.fixture.secure->entries[admin_pin::kSecureKey] = admin_pin::hashPin(QStringLiteral("2468"), 1000);
    AdminScreen* screen = f.openWith(QStringLiteral("2468"));
    ASSERT_NE(screen, nullptr);
    QTest::mouseClick(screen->tabButton(AdminScreen::QLab), Qt::LeftButton);
    EXPECT_EQ(screen->selectedTabIndex(), AdminScreen::QLab);
    EXPECT_TRUE(screen->tabButton(AdminScreen::QLab)->selected());
    EXPECT_FALSE(screen->tabButton(AdminScreen::General)->selected());
    // The spy shows that Escape reports the closing exactly once, and the QPointer that the screen
    // is really deleted afterwards and not just hidden.
    QPointer<AdminScreen> first(screen);
    QSignalSpy closed(screen, &AdminScreen::closed);
    QTest::keyClick(screen, Qt::Key_Escape);
    EXPECT_EQ(closed.count(), 1);
    EXPECT_TRUE(vtest::pumpUntil([&] { return first.isNull(); }));

    // The first screen was left on QLab, so General here proves that the chosen tab is not carried
    // over to the next opening.
    screen = f.openWith(QStringLiteral("2468"));
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->selectedTabIndex(), AdminScreen::General);
    screen->goBack();
}

TEST(AdminScreen, APageCanBePutIntoAnyTab)
{
    AdminFixture f;
    AdminScreen screen(*f.state);
    EXPECT_EQ(screen.tabPage(AdminScreen::Mixer)->objectName(), QStringLiteral("mixerAdminPanel"));
    EXPECT_EQ(screen.tabPage(AdminScreen::ControlButtons)->objectName(), QStringLiteral("controlButtonsPage"));
    EXPECT_EQ(screen.tabPage(AdminScreen::Announcements)->objectName(), QStringLiteral("announcementsPage"));
    EXPECT_EQ(screen.tabPage(AdminScreen::Layouts)->objectName(), QStringLiteral("layoutsPage"));
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("buttonEditor"));
    // The replacement must take the old page's place in the stack. If it were added at the end,
    // selecting the tab would show another page, and the later checks on the current widget and on
    // General would notice.
    screen.setTabPage(AdminScreen::ControlButtons, page);
    EXPECT_EQ(screen.tabPage(AdminScreen::ControlButtons), page);
    screen.selectTab(AdminScreen::ControlButtons);
    EXPECT_EQ(screen.findChild<QStackedWidget*>(QStringLiteral("adminPages"))->currentWidget(), page);
    EXPECT_EQ(screen.tabPage(AdminScreen::General)->objectName(), QStringLiteral("generalSettingsPage"));
}

TEST(AdminScreen, SecurityOffersOnlyThePinChange)
{
    AdminFixture f;
    AdminScreen screen(*f.state);
    QWidget* security = screen.tabPage(AdminScreen::Security);
    const auto buttons = security->findChildren<QAbstractButton*>();
    // A fatal check, because buttons[0] is read right after it.
    ASSERT_EQ(buttons.size(), 1);
    EXPECT_EQ(buttons[0]->text(), QStringLiteral("CHANGE ADMIN PIN"));
    EXPECT_EQ(buttons[0]->height(), 60);
    buttons[0]->click();
    AdminPinDialog* d = f.dialog();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->mode(), AdminPinDialog::Mode::Change);
    // Closes the dialog so that a later search through the top-level widgets cannot find it.
    d->reject();
}

// The view hosts the screen over the console and drops it on the way back.
TEST(AdminScreen, TheViewShowsTheScreenOverTheConsole)
{
    // Declared before the view, so it is destroyed after it: the view is given the messenger and
    // the services from here.
    vtest::ControllerFixture services;
    VantorelHome home(services.messenger);
    // The services have to be in place before start(), which begins the initialisation awaited
    // below.
    home.setPlatformServices(services.services());
    home.resize(1280, 800);
    home.show();
    home.start();
    ASSERT_TRUE(vtest::pumpUntil([&] { return home.state()->initialised; }, 10000));
    // Set before the first PIN is created, so that its hash is made with the low round count.
    home.state()->admin->hashIterations = 1000;
    home.state()->openAdmin();
    AdminFixture::submit(AdminFixture::dialog(), QStringLiteral("1234"), QStringLiteral("1234"));
    ASSERT_TRUE(vtest::pumpUntil([&] { return home.state()->admin->adminScreen() != nullptr; }));
    AdminScreen* screen = home.state()->admin->adminScreen();
    EXPECT_EQ(screen->parentWidget(), &home);
    // A child's geometry is in its parent's coordinates, so covering the view means matching
    // rect(), not the view's own geometry. The resize below checks that this is kept up and not
    // just set once on opening.
    EXPECT_EQ(screen->geometry(), home.rect());
    home.resize(1000, 700);
    QApplication::processEvents();
    EXPECT_EQ(screen->geometry(), home.rect());
    screen->goBack();
    EXPECT_TRUE(vtest::pumpUntil([&] { return home.state()->admin->adminScreen() == nullptr; }));
}

}  // namespace
}  // namespace vantorel::console
