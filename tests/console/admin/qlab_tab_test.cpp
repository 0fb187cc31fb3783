// The QLAB tab against a scripted bridge: list statuses, selection and its failures.
#include "admin_test_support.h"

#include "channels/platform_words.h"

#include "console/admin/admin_button.h"
#include "console/admin/qlab_connection_page.h"
#include "console/main/settings_keys.h"
#include "console/qlab/fake_qlab_shell.h"
#include "console/widgets/outlined_text.h"

#include <QLineEdit>

#include <gtest/gtest.h>

namespace vantorel::console {
namespace {

using channels::MethodResult;
using channels::Value;
using vtest::AdminFixture;

// Builds one entry as the bridge would send it. A null argument leaves its key out altogether,
// which is a different input from an empty or blank string.
Value workspace(const char* id, const char* name)
{
    Value w = Value::object();
    if (id)
        w["uniqueID"] = id;
    if (name)
        w["displayName"] = name;
    return w;
}

// Reads the names from the labels on the cards, so the tests compare what the page displays and
// not just the list it holds.
QStringList cardNames(QLabConnectionPage* page)
{
    QStringList names;
    for (auto* t : page->findChildren<OutlinedText*>(QStringLiteral("workspaceName")))
        names << t->text();
    return names;
}

// Each row scripts one answer to getWorkspaces and follows a refresh from the initial status
// through searching to the final text, checking the button at both ends.
TEST(QLabTab, RefreshStatuses)
{
    struct Case {
        const char* name;
        MethodResult answer;
        QString status;
        QStringList cards;
    };
    Value three = Value::array();
    three.push_back(workspace("A", "Evening"));
    // A name of spaces only is treated like a missing one and is shown as "Unnamed QLab
    // workspace".
    three.push_back(workspace("B", "   "));
    three.push_back(workspace("C", "Matinee"));
    // An entry of the wrong type is skipped without failing the list: four entries go in, and the
    // status and the cards count three.
    three.push_back("not a map");
    Value one = Value::array();
    one.push_back(workspace("A", nullptr));
    // An error's message is shown after the fixed prefix; with no message the code takes its
    // place, so APP_UNAVAILABLE appears and the reason is never blank.
    const Case cases[] = {
        {"three, one unnamed",
         MethodResult::success(three),
         "Found 3 open QLab workspaces.",
         {"Evening", "Unnamed QLab workspace", "Matinee"}},
        {"one: singular", MethodResult::success(one), "Found 1 open QLab workspace.", {"Unnamed QLab workspace"}},
        {"none",
         MethodResult::success(Value::array()),
         "No open QLab 5 workspaces found. Make sure QLab is running.",
         {}},
        {"null counts as none",
         MethodResult::success(nullptr),
         "No open QLab 5 workspaces found. Make sure QLab is running.",
         {}},
        {"error with message",
         MethodResult::error("QLAB_DIRECT_ERROR", "QLab 5 is not currently running. Open QLab and try again."),
         "QLab workspace discovery failed: QLab 5 is not currently running. Open QLab and try again.",
         {}},
        {"error without message",
         MethodResult::error("APP_UNAVAILABLE"),
         "QLab workspace discovery failed: APP_UNAVAILABLE",
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new fixture, shell and screen for each row, so no cards or status can carry over from
        // the one before.
        AdminFixture f;
        vtest::FakeQLabShell shell(f.fixture.messenger);
        shell.answers["getWorkspaces"] = c.answer;
        AdminScreen screen(*f.state);
        auto* page = vtest::adminPage<QLabConnectionPage>(screen);
        EXPECT_EQ(page->status(), QString::fromUtf8(platform::kWords.qlabTabInitialStatus));
        // Holds the answer back for 30 ms so that the searching state can be observed; the checks
        // up to the next wait depend on the reply not having arrived yet.
        shell.delayMs = 30;
        page->refreshButton()->click();
        EXPECT_TRUE(page->searching());
        // Disabled for the length of the search, so a second click cannot start another one
        // alongside it.
        EXPECT_FALSE(page->refreshButton()->isEnabled());
        EXPECT_EQ(page->refreshButton()->text(), QStringLiteral("SEARCHING QLAB…"));
        EXPECT_EQ(page->status(), QStringLiteral("Checking for open QLab 5 workspaces…"));
        ASSERT_TRUE(vtest::pumpUntil([&] { return !page->searching(); }));
        // Lets pending events run after the search has ended, so that the labels read next belong
        // to the new list.
        vtest::pumpFor(10);
        EXPECT_EQ(page->status(), c.status);
        EXPECT_EQ(cardNames(page), c.cards);
        EXPECT_TRUE(page->refreshButton()->isEnabled());
        EXPECT_EQ(page->refreshButton()->text(), QStringLiteral("REFRESH OPEN WORKSPACES"));
    }
}

// Opening the tab lists the workspaces and marks the show's own one, with no REFRESH pressed.
TEST(QLabTab, OpeningTheTabListsWorkspacesAndMarksTheSelectedOne)
{
    AdminFixture f;
    vtest::FakeQLabShell shell(f.fixture.messenger);
    Value listed = Value::array();
    listed.push_back(workspace("A", "Evening"));
    listed.push_back(workspace("B", "Matinee"));
    shell.answers["getWorkspaces"] = MethodResult::success(listed);
    // Set before the screen exists, as a show loaded with its own workspace would have it; B is
    // the second entry, so marking the first card by default would fail.
    f.state->setQLabWorkspaceID(QStringLiteral("B"));
    AdminScreen screen(*f.state);
    screen.resize(1280, 800);
    screen.show();
    auto* page = vtest::adminPage<QLabConnectionPage>(screen);
    EXPECT_TRUE(page->workspaces().empty());  // nothing asked before the tab opens
    screen.selectTab(AdminScreen::QLab);
    ASSERT_TRUE(vtest::pumpUntil([&] { return page->workspaces().size() == 2; }));
    vtest::pumpFor(10);
    EXPECT_EQ(cardNames(page), (QStringList{"Evening", "Matinee"}));
    EXPECT_EQ(page->highlightedID(), QStringLiteral("B"));
    // The boolean property is read as text, giving one "false" or "true" per card in card order;
    // this catches a missing mark as well as a second one.
    QStringList selected;
    for (QWidget* card : page->findChildren<QWidget*>(QStringLiteral("workspaceCard")))
        selected << card->property("selected").toString();
    EXPECT_EQ(selected, (QStringList{"false", "true"}));
    EXPECT_EQ(page->status(), QStringLiteral("Found 2 open QLab workspaces."));
}

// Calls the page's tasks directly and awaits them, so each check runs after the whole operation
// and needs no polling.
TEST(QLabTab, SelectIsLiveAndNeverClaimedWhenNotStored)
{
    AdminFixture f;
    vtest::FakeQLabShell shell(f.fixture.messenger);
    Value listed = Value::array();
    listed.push_back(workspace("A", "Evening"));
    listed.push_back(workspace("B", "Matinee"));
    shell.answers["getWorkspaces"] = MethodResult::success(listed);
    f.state->setQLabWorkspaceID(QStringLiteral("B"));
    AdminScreen screen(*f.state);
    auto* page = vtest::adminPage<QLabConnectionPage>(screen);
    // The list has to be loaded first, because a selection is accepted only for an id that is in
    // it.
    vtest::await(page->_refreshWorkspaces());
    EXPECT_EQ(page->highlightedID(), QStringLiteral("B"));  // the saved one shows as SELECTED

    // A selection the store refuses is not reported as made.
    f.fixture.settings->failWrites = true;
    vtest::await(page->_selectWorkspace(QStringLiteral("A")));
    EXPECT_TRUE(page->status().startsWith(QStringLiteral("Could not save the QLab workspace selection: ")));
    // The live value must stay at B too; otherwise control would move to a workspace that the next
    // start would not restore.
    EXPECT_EQ(*f.state->qlabSettings().get(QStringLiteral("workspaceID")), QStringLiteral("B"));
    f.fixture.settings->failWrites = false;

    vtest::await(page->_selectWorkspace(QStringLiteral("A")));
    EXPECT_EQ(page->status(), QStringLiteral("Workspace selected. Direct QLab control is ready."));
    // With writes working again, the live setting, the stored key and the highlighted card must
    // all agree on A.
    EXPECT_EQ(*f.state->qlabSettings().get(QStringLiteral("workspaceID")), QStringLiteral("A"));
    EXPECT_EQ(f.fixture.settings->getString(settings_keys::kQLabSelectedWorkspaceId), QStringLiteral("A"));
    EXPECT_EQ(page->highlightedID(), QStringLiteral("A"));

    // Z was never listed, which stands for a workspace closed since the last refresh. It is
    // refused, and the earlier choice of A stays in force.
    vtest::await(page->_selectWorkspace(QStringLiteral("Z")));
    EXPECT_EQ(page->status(), QStringLiteral("That QLab workspace is no longer open. Refresh the list."));
    EXPECT_EQ(*f.state->qlabSettings().get(QStringLiteral("workspaceID")), QStringLiteral("A"));
}

// A QLab passcode the store could not read showed as an empty field, and SAVE then removed the
// stored one: the field is kept out of reach and the save leaves the secret alone.
TEST(QLabTab, AnUnreadablePasscodeIsNeitherShownAsEmptyNorOverwritten)
{
    AdminFixture f;
    vtest::FakeQLabShell shell(f.fixture.messenger);
    // The bridge is ready to accept a connection, so the absence of calls at the end is the page's
    // own decision and not the result of a missing answer.
    shell.answers["configureConnection"] = MethodResult::success();
    // The entry exists while reads fail, so the page cannot mistake this for a passcode that was
    // never set.
    f.fixture.secure->entries[settings_keys::kQLabPasscode] = QStringLiteral("kept");
    f.fixture.secure->readFailure = QStringLiteral("the keyring is locked");
    AdminScreen screen(*f.state);
    auto* page = vtest::adminPage<QLabConnectionPage>(screen);
    auto* passcode = page->findChild<QLineEdit*>(QStringLiteral("qlabPasscodeField"));
    ASSERT_TRUE(passcode);
    // The secret is read asynchronously, so the field's state means something only after the
    // failure has been reported.
    ASSERT_TRUE(vtest::pumpUntil([&] { return page->computerStatus().contains(QStringLiteral("could not be read")); }));
    EXPECT_EQ(page->computerStatus(),
              QStringLiteral("The QLab passcode could not be read (the keyring is locked). It "
                             "is kept as it is until it can be read."));
    // Disabled as well as empty: with no value to show, the field must not accept one either,
    // since SAVE would have nothing to compare it with.
    EXPECT_FALSE(passcode->isEnabled());
    EXPECT_TRUE(passcode->text().isEmpty());

    vtest::await(page->_saveQLabComputer());
    // Looks into the fake store's entries directly, which works although its reads are set to
    // fail. A save that trusted the empty field would have removed this entry.
    EXPECT_EQ(f.fixture.secure->entries[settings_keys::kQLabPasscode], QStringLiteral("kept"));
    EXPECT_TRUE(shell.callsOf("configureConnection").empty());  // never joined with an empty passcode
}

}  // namespace
}  // namespace vantorel::console
