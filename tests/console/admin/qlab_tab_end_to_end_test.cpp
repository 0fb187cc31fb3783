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

#include <gtest/gtest.h>

namespace vantorel::console {
namespace {

TEST(QLabTabEndToEnd, RefreshSelectSaveAndTestAgainstTheStandIn)
{
    vtest::LogCapture logs;
    vtest::StandInProcess standIn(10.0);
    ASSERT_TRUE(standIn.start());
    vtest::ControllerFixture fixture;
    fixture.timing.activeCuePollMs = 50;
    shell::AppDelegate delegate;
    fixture.settings->setInt(settings_keys::kQLabPort, standIn.oscPort);
    delegate.registerQLabDirectChannel(&fixture.messenger);
    VantorelHomeState& home = fixture.start();
    vtest::MessageLog log(home);
    auto last = [&] { return log.messages.isEmpty() ? QString() : log.messages.last(); };

    AdminScreen screen(home);
    auto* page = vtest::adminPage<QLabConnectionPage>(screen);
    ASSERT_NE(page, nullptr);

    page->findChild<QAbstractButton*>(QStringLiteral("saveQLabWorkspaceButton"))->click();
    ASSERT_TRUE(vtest::pumpUntil([&] { return !log.messages.isEmpty(); }));
    EXPECT_EQ(last(), QStringLiteral("Select an open QLab workspace first."));

    page->refreshButton()->click();
    ASSERT_TRUE(vtest::pumpUntil([&] { return page->status().startsWith(QStringLiteral("Found")); }, 10000))
        << page->status().toStdString();
    EXPECT_EQ(page->status(), QStringLiteral("Found 2 open QLab workspaces."));
    QStringList names;
    for (auto* t : page->findChildren<OutlinedText*>(QStringLiteral("workspaceName")))
        names << t->text();
    EXPECT_EQ(names, (QStringList{QStringLiteral("Evening Performance"), QStringLiteral("Announcements")}));
    EXPECT_EQ(home.qlab->qlabStatus, QStringLiteral("Select a QLab workspace in Administration."));

    // SELECT on the first card: the next poll already drives that workspace.
    auto selects = page->findChildren<QAbstractButton*>(QStringLiteral("selectWorkspaceButton"));
    ASSERT_EQ(selects.size(), 2);
    selects[0]->click();
    EXPECT_EQ(page->status(), QStringLiteral("Workspace selected. Direct QLab control is ready."));
    EXPECT_EQ(home.qlabSettings[QStringLiteral("workspaceID")], QString::fromStdString(vtest::kEveningID));
    EXPECT_EQ(fixture.settings->getString(settings_keys::kQLabSelectedWorkspaceId),
              QString::fromStdString(vtest::kEveningID));
    ASSERT_TRUE(vtest::pumpUntil([&] { return home.qlab->qlabStatus.startsWith(QStringLiteral("Connected")); }, 5000))
        << home.qlab->qlabStatus.toStdString();
    vtest::pumpFor(20);
    EXPECT_EQ(page->findChildren<QWidget*>(QStringLiteral("selectedChip")).size(), 1);

    page->findChild<QAbstractButton*>(QStringLiteral("testQLabConnectionButton"))->click();
    ASSERT_TRUE(vtest::pumpUntil([&] { return last().startsWith(QStringLiteral("Direct QLab")); }, 10000))
        << last().toStdString();
    EXPECT_EQ(last(),
              QStringLiteral("Direct QLab connection successful. 5.5.3 • 2 open workspace(s) • this computer "
                             "• rights: view, edit, control."));

    // Without QLab the refresh says so and keeps the list it had.
    standIn.stop();
    page->refreshButton()->click();
    ASSERT_TRUE(vtest::pumpUntil([&] { return !page->searching(); }, 10000));
    EXPECT_EQ(
        page->status(),
        QStringLiteral("QLab workspace discovery failed: QLab 5 is not currently running. Open QLab and try again."));
    EXPECT_EQ(page->workspaces().size(), 2u);
}

}  // namespace
}  // namespace vantorel::console
