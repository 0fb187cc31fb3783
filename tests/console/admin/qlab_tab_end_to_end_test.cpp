// The QLAB tab against the real shell bridge and the QLab stand-in program.
#include "admin_test_support.h"

#include "console/admin/admin_button.h"
#include "console/admin/qlab_connection_page.h"
#include "console/main/settings_keys.h"
#include "console/qlab/qlab_control.h"
#include "console/widgets/outlined_text.h"
#include "shell/app_delegate.h"
#include "shell/qlab/qlab_direct_bridge.h"
#include "shell/qlab/standin_process.h"

#include <QLineEdit>

#include <gtest/gtest.h>

namespace vantorel::console {
namespace {

TEST(QLabTabEndToEnd, RefreshSelectSaveAndTestAgainstTheStandIn)
{
    vtest::LogCapture logs;
    vtest::StandInProcess standIn(10.0);
    ASSERT_TRUE(standIn.start());
    vtest::ControllerFixture fixture;
    // A short poll interval lets the status move to Connected well inside the five-second wait
    // that follows the selection.
    fixture.timing.activeCuePollMs = 50;
    shell::AppDelegate delegate;
    fixture.settings->setInt(settings_keys::kQLabPort, standIn.oscPort);
    delegate.registerQLabDirectChannel(&fixture.messenger);
    VantorelHomeState& home = fixture.start();
    vtest::MessageLog log(home);
    // Gives an empty string while nothing has been logged, so the wait conditions can call it at
    // any time without reading from an empty list.
    auto last = [&] { return log.messages.isEmpty() ? QString() : log.messages.last(); };

    AdminScreen screen(home);
    auto* page = vtest::adminPage<QLabConnectionPage>(screen);
    ASSERT_NE(page, nullptr);

    page->findChild<QAbstractButton*>(QStringLiteral("saveQLabWorkspaceButton"))->click();
    ASSERT_TRUE(vtest::pumpUntil([&] { return !log.messages.isEmpty(); }));
    EXPECT_EQ(last(), QStringLiteral("Select an open QLab workspace first."));

    page->refreshButton()->click();
    // Waits for the start of the final text, because the page first shows a searching status. The
    // exact count is checked afterwards, so a wrong number gives a readable mismatch and not a
    // timeout.
    ASSERT_TRUE(vtest::pumpUntil([&] { return page->status().startsWith(QStringLiteral("Found")); }, 10000))
        << page->status().toStdString();
    EXPECT_EQ(page->status(), QStringLiteral("Found 2 open QLab workspaces."));
    QStringList names;
    for (auto* t : page->findChildren<OutlinedText*>(QStringLiteral("workspaceName")))
        names << t->text();
    EXPECT_EQ(names, (QStringList{QStringLiteral("Evening Performance"), QStringLiteral("Announcements")}));
    // Finding workspaces does not choose one: until a card is selected the live state still asks
    // for a selection.
    EXPECT_EQ(home.qlab->qlabStatus, QStringLiteral("Select a QLab workspace in Administration."));

    // SELECT on the first card: the next poll already drives that workspace.
    auto selects = page->findChildren<QAbstractButton*>(QStringLiteral("selectWorkspaceButton"));
    // Must stop the test on a mismatch, since the next line indexes the list.
    ASSERT_EQ(selects.size(), 2);
    selects[0]->click();
    // Read straight after the click with no pumping in between, so the selection has to be
    // complete by the time click() returns.
    EXPECT_EQ(page->status(), QStringLiteral("Workspace selected. Direct QLab control is ready."));
    // The id must land in two places: the live settings that control uses now, and the stored key
    // that the following check reads.
    EXPECT_EQ(*home.qlabSettings().get(QStringLiteral("workspaceID")), QString::fromStdString(vtest::kEveningID));
    EXPECT_EQ(fixture.settings->getString(settings_keys::kQLabSelectedWorkspaceId),
              QString::fromStdString(vtest::kEveningID));
    ASSERT_TRUE(vtest::pumpUntil([&] { return home.qlab->qlabStatus.startsWith(QStringLiteral("Connected")); }, 5000))
        << home.qlab->qlabStatus.toStdString();
    // Gives the page a few turns of the event loop to bring its cards up to date before the chips
    // are counted; exactly one card may be marked.
    vtest::pumpFor(20);
    EXPECT_EQ(page->findChildren<QWidget*>(QStringLiteral("selectedChip")).size(), 1);

    page->findChild<QAbstractButton*>(QStringLiteral("testQLabConnectionButton"))->click();
    // Matches the beginning shared by the test's report, so an unexpected ending is shown by the
    // full comparison below.
    ASSERT_TRUE(vtest::pumpUntil([&] { return last().startsWith(QStringLiteral("Direct QLab")); }, 10000))
        << last().toStdString();
    EXPECT_EQ(last(),
              QStringLiteral("Direct QLab connection successful. 5.5.3 • 2 open workspace(s) • this computer "
                             "• rights: view, edit, control."));

    // Without QLab the refresh says so and keeps the list it had.
    standIn.stop();
    page->refreshButton()->click();
    // Waits for the search to end and not for a text, because the status passes through a
    // searching message before the failure appears.
    ASSERT_TRUE(vtest::pumpUntil([&] { return !page->searching(); }, 10000));
    EXPECT_EQ(
        page->status(),
        QStringLiteral("QLab workspace discovery failed: QLab 5 is not currently running. Open QLab and try again."));
    // A failed refresh must not empty the list: both workspaces found earlier are still held.
    EXPECT_EQ(page->workspaces().size(), 2u);
}

// "QLab computer", its port and the passcode: saved where each belongs (the passcode only in the
// secure store), the shell pointed at them, TEST naming the host and the rights the passcode got;
// and the QLab computers announced over Bonjour listed, USE filling the address in.
TEST(QLabTabEndToEnd, TheQLabComputerAndItsPasscodeAreSavedAndUsed)
{
    vtest::LogCapture logs;
    vtest::StandInProcess standIn(10.0);
    // Announcing needs an Avahi daemon, so the Bonjour half runs only when this variable is set;
    // the saving and testing half runs regardless.
    const bool bonjour = qEnvironmentVariableIsSet("VANTOREL_TEST_AVAHI");
    QStringList announce;
    if (bonjour)
        announce = {QStringLiteral("--bonjour"), QStringLiteral("--bonjour-name"), QStringLiteral("Stage Left Mac"),
                    QStringLiteral("--bonjour-interface"), QStringLiteral("lo")};
    ASSERT_TRUE(standIn.start(announce));
    vtest::ControllerFixture fixture;
    // Chosen before the start so that TEST addresses the workspace whose passcodes the table uses.
    // The rights it reports depend on that pairing.
    fixture.settings->setString(settings_keys::kQLabSelectedWorkspaceId,
                                QString::fromStdString(vtest::kAnnouncementsID));
    shell::AppDelegate delegate;
    delegate.registerQLabDirectChannel(&fixture.messenger);
    VantorelHomeState& home = fixture.start();
    vtest::MessageLog log(home);
    auto last = [&] { return log.messages.isEmpty() ? QString() : log.messages.last(); };
    AdminScreen screen(home);
    auto* page = vtest::adminPage<QLabConnectionPage>(screen);
    ASSERT_NE(page, nullptr);
    auto* host = page->findChild<QLineEdit*>(QStringLiteral("qlabHostField"));
    auto* port = page->findChild<QLineEdit*>(QStringLiteral("qlabPortField"));
    auto* passcode = page->findChild<QLineEdit*>(QStringLiteral("qlabPasscodeField"));
    auto* save = page->findChild<QAbstractButton*>(QStringLiteral("saveQLabComputerButton"));
    ASSERT_TRUE(host && port && passcode && save);
    EXPECT_EQ(passcode->echoMode(), QLineEdit::Password);

    // One row: the three fields as typed, the status SAVE must end with, and the report TEST must
    // give. Refused rows leave test empty and stop after the status.
    struct Case {
        QString host, port, passcode;
        QString status;
        QString test;  // what TEST says afterwards; empty: not tried
    };
    const QString prefix = QStringLiteral("Direct QLab connection successful. 5.5.3 • 2 open workspace(s) • ");
    // The rows share one page and one store and run in order. The last row's blank host therefore
    // also proves that the address saved by the row before it is taken away again.
    const Case cases[] = {
        {QStringLiteral("127.0.0.1"), QStringLiteral("70000"), QString(),
         QStringLiteral("Enter a QLab port between 1 and 65535."), QString()},
        {QStringLiteral("stage left"), QString::number(standIn.oscPort), QString(),
         QStringLiteral("Enter the QLab computer's address or name, or leave it blank."), QString()},
        {QStringLiteral("127.0.0.1"), QString::number(standIn.oscPort),
         QString::fromLatin1(vtest::kAnnouncementsViewOnly), QStringLiteral("Saved: QLab on 127.0.0.1."),
         prefix + QStringLiteral("127.0.0.1 • rights: view.")},
        {QString(), QString::number(standIn.oscPort), QString::fromLatin1(vtest::kAnnouncementsControl),
         QStringLiteral("Saved: QLab on this computer."),
         prefix + QStringLiteral("this computer • rights: view, edit, control.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status.toStdString());
        host->setText(c.host);
        port->setText(c.port);
        passcode->setText(c.passcode);
        save->click();
        // The four expected statuses all differ, so a status left over from the previous row
        // cannot satisfy this wait.
        ASSERT_TRUE(vtest::pumpUntil([&] { return page->computerStatus() == c.status; }, 5000))
            << page->computerStatus().toStdString();
        if (c.test.isEmpty())
            continue;
        // A blank host is stored as no entry at all, not as an empty string, hence nullopt.
        EXPECT_EQ(fixture.settings->getString(settings_keys::kQLabHost),
                  c.host.isEmpty() ? std::nullopt : std::optional(c.host));
        // The passcode has to be in the secure store and, by the next check, absent from the
        // ordinary settings, where it would be readable as plain text.
        EXPECT_EQ(fixture.secure->entries[settings_keys::kQLabPasscode], c.passcode);
        EXPECT_FALSE(fixture.settings->contains(settings_keys::kQLabPasscode));
        // Emptied so that the wait below ends on the answer to this click and not on the report
        // from an earlier row.
        log.messages.clear();
        page->findChild<QAbstractButton*>(QStringLiteral("testQLabConnectionButton"))->click();
        ASSERT_TRUE(vtest::pumpUntil([&] { return !log.messages.isEmpty(); }, 5000));
        EXPECT_EQ(last(), c.test);
    }

    // Placed after the table, so the saving checks have already run and a failure there still
    // counts. GTEST_SKIP returns from the test at this point.
    if (!bonjour)
        GTEST_SKIP() << "no test Avahi daemon (scripts/test starts one)";
    // Both fields still hold the last row's input; clearing them means that whatever is found in
    // them later was filled in by USE.
    host->clear();
    port->clear();
    const QString wanted = QStringLiteral("Stage Left Mac");
    QLineEdit* found = nullptr;
    ASSERT_TRUE(vtest::pumpUntil(
        [&] {
            // The button is disabled while a search runs. Leaving early then avoids clicking into
            // a running search and reading a list that is not finished.
            if (!page->findChild<QAbstractButton*>(QStringLiteral("findQLabComputersButton"))->isEnabled())
                return false;
            for (auto* name : page->findChildren<OutlinedText*>(QStringLiteral("qlabComputerName")))
                if (name->text().startsWith(wanted)) {
                    found = host;
                    return true;
                }
            // An announcement may take a while to become visible, so a finished search without the
            // wanted name starts another one, until the 15 seconds are up.
            page->findChild<QAbstractButton*>(QStringLiteral("findQLabComputersButton"))->click();
            return false;
        },
        15000))
        << page->computerStatus().toStdString();
    ASSERT_NE(found, nullptr);
    page->findChild<QAbstractButton*>(QStringLiteral("useQLabComputerButton"))->click();
    EXPECT_FALSE(host->text().isEmpty());
    // The port comes from the announcement, since the field was cleared above and nothing was
    // typed into it.
    EXPECT_EQ(port->text(), QString::number(standIn.oscPort));
}

}  // namespace
}  // namespace vantorel::console
