// The administration screen's frame: the tabs, going back, and the SECURITY tab.
#include "admin_test_support.h"

#include "console/admin/admin_button.h"
#include "console/admin/admin_pin.h"
#include "console/admin/admin_tab_button.h"
#include "console/wiring/vantorel_home.h"
#include "console/workspace/document_lifecycle.h"
#include "console/workspace/layout_library.h"

#include <QSignalSpy>
#include <QStackedWidget>

#include <gtest/gtest.h>

namespace vantorel::console {
namespace {

using vtest::AdminFixture;

// Checks the frame around the tabs: their geometry and captions, where an opening starts, how
// pages are exchanged, and how the screen sits in the view. Some tests build an AdminScreen
// straight on the fixture's state, which needs no PIN; those about opening and closing go through
// the PIN dialog, so that the controller owns the screen and drops it after goBack(). The first
// test lays the tabs out at three widths, none divisible by nine, so single tabs may differ by a
// pixel while together they must fill the width exactly.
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
        // Holds the right edge of the tab before. Each tab must start there, and after the last
        // one it must equal the screen's width: at 1280 a tab is about 142.2 wide, so the rounding
        // has to be spread without leaving a gap.
        int right = 0;
        for (int i = 0; i < AdminScreen::kTabCount; ++i) {
            AdminTabButton* tab = screen.tabButton(i);
            captions << tab->text();
            EXPECT_TRUE(tab->isVisible());
            EXPECT_EQ(tab->x(), right);  // side by side, no gaps
            EXPECT_NEAR(tab->width(), width / 9.0, 1.0);
            EXPECT_EQ(tab->height(), 65);
            // A caption may shrink but is not enlarged, however wide its tab.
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
            // Counts the rows that hold at least one pixel other than the tab's fill. Two pixels
            // are left out at each edge, so the border does not count as ink.
            int inkRows = 0;
            for (int y = 2; y < drawn.height() - 2; ++y) {
                bool ink = false;
                for (int x = 2; x < drawn.width() - 2; ++x)
                    ink = ink || drawn.pixelColor(x, y) != QColor::fromRgba(0xFF777777);
                inkRows += ink;
            }
            const double natural = 14 * 1.35;  // the caption's size before shrinking
            // Without this, a caption that was not drawn at all would pass the limit below.
            EXPECT_GT(inkRows, 0);
            // The natural height is 18.9, so the limit is just under 14.2 rows. A caption scaled
            // by less than 0.6 needs fewer than 11.4, while one drawn at full size and cut off at
            // the sides would keep its height.
            EXPECT_LT(inkRows, natural * 0.75) << inkRows;
        }
        EXPECT_TRUE(screen.tabButton(0)->selected());
        EXPECT_EQ(screen.selectedTabIndex(), AdminScreen::General);
    }
}

// The first opening is left on the QLab tab on purpose; the second must not remember it.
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
    // The pointer turns null when the screen is destroyed. Waiting for that makes sure the second
    // opening builds a new screen and does not find the old one.
    QPointer<AdminScreen> first(screen);
    QSignalSpy closed(screen, &AdminScreen::closed);
    QTest::keyClick(screen, Qt::Key_Escape);
    EXPECT_EQ(closed.count(), 1);
    EXPECT_TRUE(vtest::pumpUntil([&] { return first.isNull(); }));

    screen = f.openWith(QStringLiteral("2468"));
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->selectedTabIndex(), AdminScreen::General);
    screen->goBack();
}

// The screen stayed open across New, Open and a layout LOAD: a CONTROL BUTTONS rename begun
// before the change was restored on the next keystroke, writing the old show's categories and
// transport map into the new show, and the other tabs kept the old working copies.
TEST(AdminScreen, TheShowChangingUnderItReloadsEveryTab)
{
    // The one category has only "go" as its transport set. That tells it apart both from the full
    // set and from the old show's "stop", so the checks can name where a set came from.
    const QByteArray show = R"({"format":"vantorel-workspace","schemaVersion":1,
      "workspace":{"name":"Gala","appearance":{"displayTitle":"GALA NIGHT"},
        "qlab":{"buttons":[{"label":"OPEN","cue":"1","color":"","categoryId":"NEW ACT","action":"GO"}],
                "categories":["NEW ACT"],"selectedCategory":"NEW ACT","transportControls":{"NEW ACT":["go"]},
                "cueMappings":{},"workspaceID":""},
        "sound":{"faders":[]},"operatorInterface":{"qlab":true,"sound":true,"announcements":true}},
      "assets":{},"metadata":{}})";
    // The same rename is interrupted by each of the three ways to change the show. New and the
    // layout bring no transport set of their own, so the full set is expected there; the opened
    // file brings "go".
    struct Case {
        const char* name;
        std::function<void(AdminFixture&)> change;
        QString category;  // the new show's first category
        QString title;
        QStringList transport;  // its transport set
    };
    const Case cases[] = {
        {"New", [](AdminFixture& f) { vtest::await(f.state->documents->_createNewShowControl()); }, "GENERAL",
         "show control", configuration::fullTransportSet()},
        {"Open",
         [&show](AdminFixture& f) {
             const QString path = f.fixture.dir.path() + "/gala.vtl";
             QFile file(path);
             // A failed ASSERT leaves only this lambda. The row then goes on with the old show and
             // fails at the checks that follow.
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             file.write(show);
             file.close();
             vtest::await(f.state->documents->_openVtlDocument(path));
         },
         "NEW ACT",
         "GALA NIGHT",
         {"go"}},
        {"layout LOAD",
         [](AdminFixture& f) {
             // The categories and buttons are JSON written as text inside the preferences, hence
             // the escaped quotes. Nothing is said about transport, which is what the full set
             // expected for this row tests.
             const Json layout = Json::parse(R"({"name":"Matinee","preferences":{"app_display_title":"MATINEE",
                 "main_cue_categories":"[\"NEW ACT\"]","main_cue_buttons":
                 "[{\"label\":\"X\",\"cue\":\"1\",\"categoryId\":\"NEW ACT\"}]"}})");
             vtest::await(f.state->layouts->loadShowLayout(layout));
         },
         "NEW ACT", "MATINEE", configuration::fullTransportSet()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AdminFixture f;
        f.fixture.secure->entries[admin_pin::kSecureKey] = admin_pin::hashPin(QStringLiteral("2468"), 1000);
        // The old show gets two categories, both starting with OLD and both limited to "stop", so
        // anything of it that leaks into the new show can be recognised.
        f.state->editMainCueLists([&](MainCueLists l) {
            l.categories = {QStringLiteral("OLD ACT"), QStringLiteral("OLD ENCORE")};
        });
        f.state->editMainCueLists([&](MainCueLists l) {
            l.buttons
                = {{QStringLiteral("A"), QStringLiteral("1"), std::nullopt, QStringLiteral("OLD ACT"), std::nullopt}};
        });
        f.state->editMainCueLists([&](MainCueLists l) { l.transport.clear(); });
        f.state->editMainCueLists(
            [&](MainCueLists l) { l.transport.insertOrAssign(QStringLiteral("OLD ACT"), QStringList{"stop"}); });
        f.state->editMainCueLists(
            [&](MainCueLists l) { l.transport.insertOrAssign(QStringLiteral("OLD ENCORE"), QStringList{"stop"}); });
        AdminScreen* screen = f.openWith(QStringLiteral("2468"));
        ASSERT_NE(screen, nullptr);
        screen->resize(1600, 1000);
        screen->show();
        screen->selectTab(AdminScreen::ControlButtons);
        vtest::settle();
        // A rename of the old show's first category is under way.
        QLineEdit* field = nullptr;
        // Keeps the first field shown and passes over the others, so the rename below hits OLD ACT
        // and not OLD ENCORE.
        for (auto* labelled :
             vtest::shown<LabelledField>(screen->tabPage(AdminScreen::ControlButtons), "categoryField"))
            field = field ? field : labelled->lineEdit();
        ASSERT_NE(field, nullptr);
        field->setFocus();
        // Puts the cursor at the end without selecting anything. The typed " 2" is then added to
        // the name, giving OLD ACT 2, and does not replace it.
        field->end(false);
        QTest::keyClicks(field, QStringLiteral(" 2"));
        vtest::settle();

        // The show changes while the field still holds the half-finished rename and the screen
        // stays open.
        c.change(f);
        vtest::settle();
        // The controller must still have the very same screen: the tabs are reloaded in place, and
        // the chosen tab stays chosen.
        ASSERT_EQ(f.access().adminScreen(), screen);
        EXPECT_EQ(screen->selectedTabIndex(), AdminScreen::ControlButtons);
        EXPECT_EQ(screen->titleValue, c.title);
        ASSERT_EQ(f.state->mainCueCategories().value(0), c.category);

        // The administrator goes on typing where the rename was.
        LabelledField* now
            = vtest::shownOne<LabelledField>(screen->tabPage(AdminScreen::ControlButtons), "categoryField");
        ASSERT_NE(now, nullptr);
        // The field must show the new show's category. Had it kept OLD ACT 2, the next keystroke
        // would write that back.
        EXPECT_EQ(now->lineEdit()->text(), c.category);
        QTest::keyClicks(now->lineEdit(), QStringLiteral("X"));
        vtest::settle();
        for (const QString& category : f.state->mainCueCategories())
            EXPECT_FALSE(category.startsWith(QStringLiteral("OLD"))) << category.toStdString();
        // The X must arrive at the end of the new name, so NEW ACT becomes NEW ACTX and GENERAL
        // becomes GENERALX.
        EXPECT_EQ(f.state->mainCueCategories().value(0), c.category + QStringLiteral("X"));
        // The renamed category carries the new show's transport set, not the old show's.
        const QStringList* transport = f.state->categoryTransportControls().get(c.category + QStringLiteral("X"));
        // get() gives a pointer, and null means that the rename left the transport set behind
        // under the former name.
        ASSERT_NE(transport, nullptr);
        EXPECT_EQ(*transport, c.transport);
        screen->goBack();
        vtest::pumpFor(20);
    }
}

// Exchanging one page must leave the others in their places, which the last check confirms for
// General.
TEST(AdminScreen, APageCanBePutIntoAnyTab)
{
    AdminFixture f;
    AdminScreen screen(*f.state);
    EXPECT_EQ(screen.tabPage(AdminScreen::Mixer)->objectName(), QStringLiteral("mixerAdminPanel"));
    EXPECT_EQ(screen.tabPage(AdminScreen::ControlButtons)->objectName(), QStringLiteral("controlButtonsPage"));
    EXPECT_EQ(screen.tabPage(AdminScreen::Announcements)->objectName(), QStringLiteral("announcementsPage"));
    EXPECT_EQ(screen.tabPage(AdminScreen::Layouts)->objectName(), QStringLiteral("layoutsPage"));
    // Created without a parent: the stacked widget that takes it in becomes its parent and deletes
    // it with the screen.
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("buttonEditor"));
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
    // The search covers nested children too, so one result means that the tab has no other button.
    // It is an ASSERT because the next lines read the first element.
    ASSERT_EQ(buttons.size(), 1);
    EXPECT_EQ(buttons[0]->text(), QStringLiteral("CHANGE ADMIN PIN"));
    EXPECT_EQ(buttons[0]->height(), 60);
    buttons[0]->click();
    AdminPinDialog* d = f.dialog();
    ASSERT_NE(d, nullptr);
    // The button must lead to the change of an existing PIN, not to the dialog that guards the
    // entrance.
    EXPECT_EQ(d->mode(), AdminPinDialog::Mode::Change);
    d->reject();
}

// The view hosts the screen over the console and drops it on the way back.
TEST(AdminScreen, TheViewShowsTheScreenOverTheConsole)
{
    // Only supplies the messenger and the platform services here; the view builds its own state.
    // The services have to be set before start().
    vtest::ControllerFixture services;
    VantorelHome home(services.messenger);
    home.setPlatformServices(services.services());
    home.resize(1280, 800);
    home.show();
    home.start();
    ASSERT_TRUE(vtest::pumpUntil([&] { return home.state()->initialised(); }, 10000));
    // Lowers the rounds before the PIN is created, so that hashing it takes little time.
    home.state()->admin->hashIterations = 1000;
    home.state()->openAdmin();
    // Nothing is stored yet, so the dialog asks for a new PIN and needs the confirmation as well.
    AdminFixture::submit(AdminFixture::dialog(), QStringLiteral("1234"), QStringLiteral("1234"));
    ASSERT_TRUE(vtest::pumpUntil([&] { return home.state()->admin->adminScreen() != nullptr; }));
    AdminScreen* screen = home.state()->admin->adminScreen();
    EXPECT_EQ(screen->parentWidget(), &home);
    EXPECT_EQ(screen->geometry(), home.rect());
    home.resize(1000, 700);
    QApplication::processEvents();
    // The screen is a child of the view and must follow its size, or a part of the console would
    // show beside it.
    EXPECT_EQ(screen->geometry(), home.rect());
    screen->goBack();
    EXPECT_TRUE(vtest::pumpUntil([&] { return home.state()->admin->adminScreen() == nullptr; }));
}

}  // namespace
}  // namespace vantorel::console
