// The GENERAL and APPEARANCE tabs, through the controller's own operations.
#include "admin_test_support.h"

#include "console/admin/admin_switch.h"
#include "console/admin/appearance_page.h"
#include "console/admin/general_settings_page.h"
#include "console/admin/logo_preview.h"
#include "console/main/settings_keys.h"

#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

namespace vantorel::console {
namespace {

using vtest::AdminFixture;

// Drives the general and appearance pages through their real widgets, then checks the message
// shown and what the controller's state holds. Tabs joins a message log and an administration
// screen to one fixture's state; the log is constructed before the screen and destroyed after it.
// The screen is laid out and shown before the two pages are looked up, and a page that isn't found
// stays null. Tests set widgets, press a button by object name and read the last message. One test
// builds the screen directly instead, because it leaves the tabs and opens them again.
struct Tabs {
    explicit Tabs(AdminFixture& f)
        : log(*f.state)
        , screen(*f.state)
    {
        screen.resize(1280, 800);
        screen.show();
        QApplication::processEvents();
        general = vtest::adminPage<GeneralSettingsPage>(screen);
        appearance = vtest::adminPage<AppearancePage>(screen);
    }
    // The fatal assertion needs a void function and leaves just this helper, so after a missing
    // button the test itself runs on. The short pump lets work queued by the press run before the
    // caller looks.
    void click(const char* objectName)
    {
        auto* b = vtest::adminChild<QAbstractButton>(screen, QString::fromLatin1(objectName));
        ASSERT_NE(b, nullptr) << objectName;
        b->click();
        vtest::pumpFor(20);
    }
    // Before a message arrives this gives an empty string, which keeps last() from being called on
    // an empty list.
    QString lastMessage() const { return log.messages.isEmpty() ? QString() : log.messages.last(); }

    vtest::MessageLog log;
    AdminScreen screen;
    GeneralSettingsPage* general = nullptr;
    AppearancePage* appearance = nullptr;
};

TEST(AdminSettings, PageSwitchesSaveOnlyWhenOneStaysOn)
{
    struct Case {
        bool qlab, sound, announcements;
        const char* message;
        std::optional<OperatorPage> shown;
    };
    // Page 2 is on screen before each save. The refused first row leaves it there, while the third
    // row ends on QLab even though Announcements is still enabled.
    const Case cases[] = {
        {false, false, false, "At least one operator tab must remain enabled.", OperatorPage::Announcements},
        {false, true, false, "Operator tab settings saved.", OperatorPage::Sound},
        {true, false, true, "Operator tab settings saved.", OperatorPage::QLab},
        {false, false, true, "Operator tab settings saved.", OperatorPage::Announcements},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        AdminFixture f;
        f.state->selectPage(2);
        Tabs tabs(f);
        ASSERT_NE(tabs.general, nullptr);
        EXPECT_TRUE(tabs.general->qlabSwitch()->isChecked());
        tabs.general->qlabSwitch()->setChecked(c.qlab);
        tabs.general->soundSwitch()->setChecked(c.sound);
        tabs.general->announcementsSwitch()->setChecked(c.announcements);
        tabs.click("saveGeneralSettingsButton");
        // The message may come some time after the press, so this waits for it; the page check
        // below relies on the save having finished.
        EXPECT_TRUE(vtest::pumpUntil([&] { return tabs.lastMessage() == QString::fromLatin1(c.message); }))
            << tabs.lastMessage().toStdString();
        EXPECT_EQ(f.state->pageOnScreen(), c.shown);
    }
}

TEST(AdminSettings, LeavingWithoutSavingChangesNothing)
{
    AdminFixture f;
    auto* screen = new AdminScreen(*f.state);
    auto* general = vtest::adminPage<GeneralSettingsPage>(*screen);
    general->qlabSwitch()->setChecked(false);
    general->announcementsSwitch()->setChecked(false);
    auto* appearance = vtest::adminPage<AppearancePage>(*screen);
    // The field isn't cleared first, so the keys edit the title already there.
    AdminFixture::type(appearance->nameField(), QStringLiteral(" NEW NAME"));
    screen->goBack();
    vtest::pumpFor(20);
    // The switches were turned off on the page, yet the state still has both pages on: edits stay
    // with the screen until a save button is pressed.
    EXPECT_TRUE(f.state->showQLabPage());
    EXPECT_TRUE(f.state->showAnnouncementsPage());
    EXPECT_EQ(f.state->displayTitle(), QStringLiteral("VANTOREL"));
    EXPECT_TRUE(f.fixture.settings->keys().isEmpty());

    // The next opening takes fresh copies.
    AdminScreen again(*f.state);
    EXPECT_TRUE(vtest::adminPage<GeneralSettingsPage>(again)->qlabSwitch()->isChecked());
    EXPECT_EQ(vtest::adminPage<AppearancePage>(again)->nameField()->text(), QStringLiteral("VANTOREL"));
}

TEST(AdminSettings, ProjectNameIsTrimmedAndNeverBlank)
{
    struct Case {
        const char* typed;
        const char* message;
        const char* title;
    };
    const Case cases[] = {
        {"   ", "Project or show name cannot be empty.", "VANTOREL"},
        {"  Summer Gala  ", "Project title saved.", "Summer Gala"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        AdminFixture f;
        Tabs tabs(f);
        tabs.appearance->nameField()->clear();
        AdminFixture::type(tabs.appearance->nameField(), QString::fromLatin1(c.typed));
        // The screen holds the text exactly as typed, spaces included. Trimming belongs to saving:
        // "  Summer Gala  " is held here and "Summer Gala" becomes the title.
        EXPECT_EQ(tabs.screen.titleValue, QString::fromLatin1(c.typed));
        tabs.click("saveProjectNameButton");
        EXPECT_EQ(tabs.lastMessage(), QString::fromLatin1(c.message));
        EXPECT_EQ(f.state->displayTitle(), QString::fromLatin1(c.title));
    }
}

TEST(AdminSettings, LogoChooseCancelAndRestore)
{
    AdminFixture f;
    Tabs tabs(f);
    LogoPreview* preview = tabs.appearance->preview();
    EXPECT_TRUE(preview->showsBuiltInLogo());

    // Cancelled: no message, nothing changes.
    tabs.click("chooseLogoButton");
    // The picker has no answer queued yet, which stands for a cancelled choice.
    EXPECT_TRUE(tabs.log.messages.isEmpty());
    EXPECT_TRUE(preview->showsBuiltInLogo());
    EXPECT_FALSE(tabs.screen.logoPath);

    // A file without an extension is copied as a PNG and previewed at once.
    const QString source = f.fixture.dir.path() + QStringLiteral("/logo");
    QImage image(60, 30, QImage::Format_ARGB32);
    image.fill(Qt::blue);
    // The format is named because the path has no suffix from which Qt could pick one.
    ASSERT_TRUE(image.save(source, "PNG"));
    f.fixture.picker->answers.push_back(source);
    tabs.click("chooseLogoButton");
    ASSERT_TRUE(vtest::pumpUntil([&] { return tabs.lastMessage() == QStringLiteral("Company logo updated."); }));
    ASSERT_TRUE(tabs.screen.logoPath);
    EXPECT_TRUE(tabs.screen.logoPath->endsWith(QStringLiteral(".png")));
    // Both sides are optionals, so a missing setting would fail here too.
    EXPECT_EQ(f.fixture.settings->getString(settings_keys::kCustomLogoPath), tabs.screen.logoPath);
    EXPECT_TRUE(QFile::exists(*tabs.screen.logoPath));
    EXPECT_FALSE(preview->showsBuiltInLogo());

    tabs.click("restoreLogoButton");
    EXPECT_EQ(tabs.lastMessage(), QStringLiteral("Default logo restored."));
    EXPECT_TRUE(preview->showsBuiltInLogo());
    // Restoring has to clear the screen's copy of the path as well as the controller's.
    EXPECT_FALSE(tabs.screen.logoPath);
    EXPECT_FALSE(f.state->customLogoPath());
}

}  // namespace
}  // namespace vantorel::console
