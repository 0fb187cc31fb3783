// The real program, end to end: the logo into administration through a new PIN, a project title
// saved on APPEARANCE, and a restart that asks for that PIN and keeps the title. Under a display,
// VANTOREL_E2E_SHOTS names a folder for screenshots of the PIN dialog and of each built tab.
#include "e2e_program.h"
#include "shell/qlab/standin_process.h"

#include <QDirIterator>
#include <QProcess>

#include <gtest/gtest.h>

using e2e::Json;
using e2e::Program;

namespace {

// Looks for the text anywhere in a string field of the program's state. A missing field or one of
// another type counts as not found; reading it without these checks would be an error and not a
// false.
bool has(const Json& s, const char* key, const std::string& text)
{
    return s.contains(key) && s[key].is_string() && s[key].get<std::string>().find(text) != std::string::npos;
}

// Screenshots are an aid for people and decide nothing: without the folder variable or a display
// this returns at once, and the result of the capture command is ignored, so a machine without
// that tool still passes.
void shot(const QString& name)
{
    const QString folder = qEnvironmentVariable("VANTOREL_E2E_SHOTS");
    if (folder.isEmpty() || !qEnvironmentVariableIsSet("DISPLAY"))
        return;
    QThread::msleep(400);  // let the screen finish drawing
    // Captures the root window, so dialogs lying over the main window are in the picture.
    // execute() waits for the command to end, which keeps the next step from changing the screen
    // too early.
    QProcess::execute(
        QStringLiteral("import"),
        {QStringLiteral("-window"), QStringLiteral("root"), folder + QLatin1Char('/') + name + QStringLiteral(".png")});
}

// Opens the console from the start-up: a new show, or the recovery of the last one.
void reachConsole(Program& program)
{
    // Two starts are possible, and which one comes depends on what the last run left in the home
    // folder. The defaults make a field that is not there yet count as not ready.
    ASSERT_TRUE(program.waitFor([](const Json& s) {
        return (s.value("initialised", false) && s.value("launch", false))
            || s.value("dialog", "") == "recoveryQuestion";
    })) << program.last().dump();
    if (program.last()["dialog"] == "recoveryQuestion")
        ASSERT_TRUE(program.ask("click RECOVER")["ok"]);
    else
        ASSERT_TRUE(program.ask("menu New Show Control")["ok"]);
    // The defaults are the opposite of what is awaited (launch still showing, a dialog still
    // open), so an incomplete state keeps the wait going instead of ending it.
    ASSERT_TRUE(program.waitFor([](const Json& s) {
        return !s.value("launch", true) && s.value("dialog", "x").empty();
    })) << program.last().dump();
}

}  // namespace

TEST(EndToEndAdmin, APinGuardsTheScreenAndASavedTitleSurvivesARestart)
{
    // Both runs use this folder, and that is how the PIN and the title reach the second one. It is
    // declared outside the two blocks so that it outlives both programs.
    QTemporaryDir home;
    // QLab, played by the stand-in on a port of its own that the program is told of.
    vtest::StandInProcess standIn;
    ASSERT_TRUE(standIn.start());
    QProcessEnvironment qlabPort;
    qlabPort.insert(QStringLiteral("VANTOREL_QLAB_OSC_PORT"), QString::number(standIn.oscPort));
    {
        // The block ends the first program's lifetime before the files are searched and before
        // another one starts on the same home.
        Program program(home);
        program.start({}, QStringLiteral(VANTOREL_PROGRAM_PATH), qlabPort);
        reachConsole(program);
        shot(QStringLiteral("console"));
        ASSERT_TRUE(program.ask("press headerLogo")["ok"]);
        ASSERT_TRUE(program.waitFor([](const Json& s) { return s.value("dialog", "") == "adminPinDialog"; }))
            << program.last().dump();
        // No PIN exists yet, so the logo leads to creating one, which is why a confirmation field
        // is expected. The second run expects the opposite.
        EXPECT_TRUE(has(program.last(), "dialogText", "CREATE ADMIN PIN"));
        EXPECT_TRUE(has(program.last(), "dialogText", "Confirm PIN"));
        ASSERT_TRUE(program.ask("type pinField 2468")["ok"]);
        ASSERT_TRUE(program.ask("type confirmField 2467")["ok"]);
        ASSERT_TRUE(program.ask("click ENTER")["ok"]);
        ASSERT_TRUE(program.waitFor([](const Json& s) { return has(s, "dialogText", "PINs do not match."); }))
            << program.last().dump();
        shot(QStringLiteral("pin-create-mismatch"));
        // Only the confirmation is typed again, so this also relies on the dialog having kept 2468
        // in the first field after the mismatch.
        ASSERT_TRUE(program.ask("type confirmField 2468")["ok"]);
        ASSERT_TRUE(program.ask("click ENTER")["ok"]);
        ASSERT_TRUE(program.waitFor([](const Json& s) { return s.value("admin", false); })) << program.last().dump();

        // The numbers are those in the adminTab control names, not positions in this list. These
        // visits only take pictures; the tabs that matter are opened again below.
        const std::pair<int, const char*> tabs[]
            = {{0, "tab-general"}, {3, "tab-appearance"}, {4, "tab-qlab"}, {5, "tab-security"}, {8, "tab-network"}};
        for (const auto& [index, name] : tabs) {
            ASSERT_TRUE(program.ask("press adminTab" + std::to_string(index))["ok"]);
            shot(QString::fromLatin1(name));
        }
        ASSERT_TRUE(program.ask("scrollEnd networkSettingsScroll")["ok"]);
        shot(QStringLiteral("tab-network-end"));

        ASSERT_TRUE(program.ask("press adminTab4")["ok"]);
        // The list of workspaces arrives some time after the press. Selecting must wait for the
        // "Found 2" status, or there might be nothing to select yet.
        ASSERT_TRUE(program.ask("press refreshWorkspacesButton")["ok"]);
        ASSERT_TRUE(program.waitFor([](const Json& s) {
            return s.value("qlabTabStatus", "") == "Found 2 open QLab workspaces.";
        })) << program.last().dump();
        ASSERT_TRUE(program.ask("press selectWorkspaceButton")["ok"]);
        ASSERT_TRUE(program.waitFor([](const Json& s) {
            return s.value("qlabTabStatus", "") == "Workspace selected. Direct QLab control is ready.";
        })) << program.last().dump();
        shot(QStringLiteral("tab-qlab-selected"));

        ASSERT_TRUE(program.ask("press adminTab5")["ok"]);
        ASSERT_TRUE(program.ask("press changeAdminPinButton")["ok"]);
        ASSERT_TRUE(program.waitFor([](const Json& s) { return s.value("dialog", "") == "changeAdminPinDialog"; }))
            << program.last().dump();
        // Two digits are fewer than the four required, so the change is refused. The dialog is
        // then rejected, and 2468 must stay the valid PIN because the second run signs in with it.
        ASSERT_TRUE(program.ask("type pinField 12")["ok"]);
        ASSERT_TRUE(program.ask("click SAVE PIN")["ok"]);
        ASSERT_TRUE(program.waitFor([](const Json& s) { return has(s, "dialogText", "PIN must contain 4–8 digits."); }))
            << program.last().dump();
        shot(QStringLiteral("pin-change"));
        ASSERT_TRUE(program.ask("reject")["ok"]);
        ASSERT_TRUE(program.ask("press adminTab3")["ok"]);
        // The spaces around the title are part of the input; the title expected below has none, so
        // saving must trim it.
        ASSERT_TRUE(program.ask("type projectNameField   E2E ADMIN TITLE  ")["ok"]);
        ASSERT_TRUE(program.ask("press saveProjectNameButton")["ok"]);
        ASSERT_TRUE(program.waitFor([](const Json& s) { return s.value("title", "") == "E2E ADMIN TITLE"; }))
            << program.last().dump();
        ASSERT_TRUE(program.ask("press adminBackButton")["ok"]);
        // Leaving administration and the new title in the console header are awaited together,
        // since the state alone would not show that the header was redrawn.
        ASSERT_TRUE(program.waitFor([](const Json& s) {
            return !s.value("admin", true) && s.value("headerTitle", "") == "E2E ADMIN TITLE";
        })) << program.last().dump();
        shot(QStringLiteral("console-titled"));
        program.stop();
    }
    // The PIN is stored as a hash: its digits are nowhere in the user's files.
    QDirIterator files(home.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    // Hidden files and subfolders are included, so settings kept under dotted names are searched
    // as well. A file that cannot be opened fails the test instead of being passed over.
    while (files.hasNext()) {
        QFile f(files.next());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_FALSE(f.readAll().contains("2468")) << f.fileName().toStdString();
    }
    {
        Program program(home);
        program.start({}, QStringLiteral(VANTOREL_PROGRAM_PATH), qlabPort);
        reachConsole(program);
        EXPECT_EQ(program.last()["title"], "E2E ADMIN TITLE");
        // The header draws its title on a later turn than the console appears; wait for it.
        EXPECT_TRUE(program.waitFor([](const Json& s) { return s.value("headerTitle", "") == "E2E ADMIN TITLE"; }))
            << program.last().dump();
        ASSERT_TRUE(program.ask("press headerLogo")["ok"]);
        ASSERT_TRUE(program.waitFor([](const Json& s) { return s.value("dialog", "") == "adminPinDialog"; }))
            << program.last().dump();
        EXPECT_TRUE(has(program.last(), "dialogText", "ADMINISTRATOR ACCESS"));
        EXPECT_FALSE(has(program.last(), "dialogText", "Confirm PIN"));
        // A wrong PIN comes first and must leave the dialog open with its message, because the
        // right one is typed into the same field.
        ASSERT_TRUE(program.ask("type pinField 1357")["ok"]);
        ASSERT_TRUE(program.ask("click ENTER")["ok"]);
        ASSERT_TRUE(program.waitFor([](const Json& s) { return has(s, "dialogText", "Incorrect PIN."); }))
            << program.last().dump();
        shot(QStringLiteral("pin-entry-incorrect"));
        ASSERT_TRUE(program.ask("type pinField 2468")["ok"]);
        ASSERT_TRUE(program.ask("click ENTER")["ok"]);
        ASSERT_TRUE(program.waitFor([](const Json& s) { return s.value("admin", false); })) << program.last().dump();
        program.stop();
    }
}
