// The real program, end to end: the launch screen, a new show, a crash, the recovery offer, and a
// document given on the command line.
#include "console/workspace/workspace_model.h"
#include "e2e_program.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>

using e2e::Json;
using e2e::Program;

namespace {

// Returns the first match below the root, or an empty string when there is none. Callers use the
// empty result both to keep waiting for a file and to show that no file was left behind.
QString findFile(const QString& root, const QString& name)
{
    QDirIterator it(root, {name}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    return it.hasNext() ? it.next() : QString();
}

}  // namespace

TEST(EndToEnd, ANewShowLostToACrashIsRecoveredAtTheNextStart)
{
    // Holds the settings and data of both runs. The second start finds the recovery copy only
    // because it uses the same home as the first.
    QTemporaryDir home;
    {
        Program program(home);
        program.start();
        ASSERT_TRUE(program.waitFor([](const Json& s) {
            return s.value("initialised", false) && s.value("launch", false);
        })) << program.last().dump();
        ASSERT_TRUE(program.ask("menu New Show Control")["ok"]);
        ASSERT_TRUE(program.waitFor([](const Json& s) { return !s.value("launch", true); })) << program.last().dump();
        program.ask("title E2E RECOVERED TITLE");
        ASSERT_TRUE(program.waitFor([](const Json& s) { return s.value("title", "") == "E2E RECOVERED TITLE"; }));
        // The title change alone is not enough for the test to go on: after this command it waits
        // until the recovery copy is really on disk. Killing the program earlier could leave
        // nothing to recover.
        program.ask("inactive");
        QString recovery;
        QElapsedTimer waited;
        waited.start();
        // Looks again every 25 ms and gives up after the generous limit, so a slow machine gets
        // time while a quick one goes on at once.
        while (recovery.isEmpty() && waited.elapsed() < Program::kGenerousMs) {
            recovery = findFile(home.path(), QStringLiteral("recovery.vtl-recovery"));
            if (recovery.isEmpty())
                QThread::msleep(25);
        }
        ASSERT_FALSE(recovery.isEmpty());
        // Ends the program without the ordinary quit, so neither the question about unsaved
        // changes nor any work done on quitting takes part.
        program.kill();
    }
    // Only the recovery copy can bring the title back: this Mac's settings are gone too.
    ASSERT_TRUE(QDir(home.path() + QStringLiteral("/config")).removeRecursively());
    {
        Program program(home);
        program.start();
        ASSERT_TRUE(program.waitFor([](const Json& s) { return s.value("dialog", "") == "recoveryQuestion"; }))
            << program.last().dump();
        EXPECT_NE(program.last()["dialogText"].get<std::string>().find(
                      "A recovery copy of \"E2E RECOVERED TITLE\" was found. Would you like to restore your unsaved "
                      "changes?"),
                  std::string::npos);
        // The question comes up while the launch screen is still showing; no show is opened before
        // the user has answered.
        EXPECT_TRUE(program.last()["launch"].get<bool>());
        ASSERT_TRUE(program.ask("click RECOVER")["ok"]);
        ASSERT_TRUE(program.waitFor([](const Json& s) {
            return !s.value("launch", true) && s.value("initialised", false);
        })) << program.last().dump();
        EXPECT_EQ(program.last()["title"], "E2E RECOVERED TITLE");
        // The document name and the display title are separate: the recovery brings back the
        // changed title, while the name is still the one a new show starts with.
        EXPECT_EQ(program.last()["document"], "show control");
        // Recovered work counts as unsaved and has no path, because it was never written to a file
        // of its own.
        EXPECT_TRUE(program.last()["dirty"].get<bool>());
        EXPECT_EQ(program.last()["path"], "");
        // Save has no file to write to, so it asks where: the save dialog comes up.
        ASSERT_TRUE(program.ask("menu Save")["ok"]);
        ASSERT_TRUE(program.waitFor([](const Json& s) { return s.value("fileDialog", false); }))
            << program.last().dump();
        // Turning the save dialog down must not count as saving, so the show has to be dirty still
        // once the dialog is gone.
        program.ask("reject");
        ASSERT_TRUE(program.waitFor([](const Json& s) { return !s.value("fileDialog", true); }));
        EXPECT_TRUE(program.ask("state")["dirty"].get<bool>());
    }
}

TEST(EndToEnd, AShowFileOnTheCommandLineIsOpenedAndTheRecoveryOfferSkipped)
{
    QTemporaryDir home;
    // A recovery copy from an earlier run is waiting.
    vantorel::console::VtlWorkspace lost = vantorel::console::VtlWorkspace::create(QStringLiteral("Lost"));
    // The copy has to lie where the program itself looks under this home; otherwise no offer would
    // be waiting and there would be nothing to skip.
    const QString recoveryDir = home.path() + QStringLiteral("/data/Vantorel/VTL_Workspace_Recovery");
    QDir().mkpath(recoveryDir);
    // A recovery file wraps the ordinary workspace document in an envelope with its own format
    // name, version and time. The workspace inside is written by the same toJson that show files
    // use.
    Json recovery = Json::object();
    recovery["recoveryFormat"] = "vantorel-recovery";
    recovery["recoveryVersion"] = 1;
    recovery["recoveredAt"] = "2026-01-01T00:00:00.000Z";
    recovery["workspace"] = lost.toJson();
    QFile r(recoveryDir + QStringLiteral("/recovery.vtl-recovery"));
    ASSERT_TRUE(r.open(QIODevice::WriteOnly));
    r.write(QByteArray::fromStdString(recovery.dump(2)));
    // Closing flushes the buffered bytes, so the program started below reads a complete file.
    r.close();

    const QString show = home.path() + QStringLiteral("/show.vtl");
    QFile f(show);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Assets and metadata are left out, which the format allows, so this is close to the smallest
    // show that still carries a title.
    f.write(R"({"format":"vantorel-workspace","schemaVersion":1,"workspace":{"name":"Command Line Show",
              "appearance":{"displayTitle":"FROM THE COMMAND LINE"}}})");
    f.close();

    Program program(home);
    program.start({show});
    ASSERT_TRUE(program.waitFor([](const Json& s) { return s.value("initialised", false); })) << program.last().dump();
    // The file replaces both ways of starting: the launch screen is gone and no question is open.
    // The recovery copy must also still exist at the end, since skipping the offer is not the same
    // as declining it.
    EXPECT_FALSE(program.last()["launch"].get<bool>());
    EXPECT_EQ(program.last()["document"], "Command Line Show");
    EXPECT_EQ(program.last()["title"], "FROM THE COMMAND LINE");
    EXPECT_EQ(program.last()["path"], show.toStdString());
    EXPECT_EQ(program.last()["dialog"], "");
    EXPECT_TRUE(QFile::exists(recoveryDir + QStringLiteral("/recovery.vtl-recovery")));
}

// Ctrl+Q quit at once and took unsaved changes with it, while New and Open asked about them.
TEST(EndToEnd, QuitWithUnsavedChangesAsksFirst)
{
    QTemporaryDir home;
    // The file is called "Friday matinee" and the show inside it "Matinee", so the checks below
    // can tell which of the two is used. The window title and the question both take the file
    // name, without its extension.
    const QString show = home.path() + QStringLiteral("/Friday matinee.vtl");
    QFile f(show);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(R"({"format":"vantorel-workspace","schemaVersion":1,"workspace":{"name":"Matinee",
              "appearance":{"displayTitle":"MATINEE"}}})");
    f.close();

    Program program(home);
    program.start({show});
    ASSERT_TRUE(program.waitFor([](const Json& s) {
        return s.value("initialised", false) && s.value("windowTitle", "") == "Friday matinee — Vantorel";
    })) << program.last().dump();
    program.ask("title CHANGED");
    // The bullet in front of the name marks unsaved changes. Waiting for it makes sure that Quit
    // has something to ask about.
    ASSERT_TRUE(program.waitFor([](const Json& s) {
        return s.value("windowTitle", "") == "• Friday matinee — Vantorel";
    })) << program.last().dump();

    struct Step {
        const char* answer;
        bool ends;
    };
    // CANCEL has to come first because DISCARD ends the program. It must also leave the changes
    // unsaved, or the second Quit would not ask again.
    for (const Step& step : {Step{"CANCEL", false}, Step{"DISCARD", true}}) {
        SCOPED_TRACE(step.answer);
        ASSERT_TRUE(program.ask("menu Quit")["ok"]);
        ASSERT_TRUE(program.waitFor([](const Json& s) { return s.value("dialog", "") == "unsavedChangesQuestion"; }))
            << program.last().dump();
        EXPECT_NE(program.last()["dialogText"].get<std::string>().find("save changes to \"Friday matinee\""),
                  std::string::npos)
            << program.last()["dialogText"];
        ASSERT_TRUE(program.ask(std::string("click ") + step.answer)["ok"]);
        // For CANCEL the full 1,500 ms pass in order to see that the program does not end, so that
        // limit is short. For DISCARD the wait stops as soon as the program is gone, so a generous
        // limit costs nothing.
        EXPECT_EQ(program.finishedWithin(step.ends ? Program::kGenerousMs : 1500), step.ends);
    }
    EXPECT_EQ(program.exitCode(), 0);
    // What was discarded is not offered back at the next start.
    EXPECT_EQ(findFile(home.path(), QStringLiteral("recovery.vtl-recovery")), QString());
}

// A SIGTERM from a desktop session asks like Quit; a second one, with the question unanswered,
// ends the program and keeps the changes in the recovery snapshot.
TEST(EndToEnd, ADesktopSigtermAsksAndASecondOneQuitsKeepingTheSnapshot)
{
    QTemporaryDir home;
    Program program(home);
    // The session type is set explicitly so that the signal is treated as coming from a desktop,
    // whatever environment the tests themselves run in.
    QProcessEnvironment desktop;
    desktop.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("x11"));
    program.start({}, QStringLiteral(VANTOREL_PROGRAM_PATH), desktop);
    ASSERT_TRUE(program.waitFor([](const Json& s) {
        return s.value("initialised", false) && s.value("launch", false);
    })) << program.last().dump();
    ASSERT_TRUE(program.ask("menu New Show Control")["ok"]);
    ASSERT_TRUE(program.waitFor([](const Json& s) { return !s.value("launch", true); })) << program.last().dump();
    program.ask("title UNSAVED");
    // The signal is sent only once the show counts as changed; with nothing unsaved there would be
    // no reason to ask.
    ASSERT_TRUE(program.waitFor([](const Json& s) { return s.value("dirty", false); })) << program.last().dump();

    program.sendSignal(SIGTERM);
    ASSERT_TRUE(program.waitFor([](const Json& s) { return s.value("dialog", "") == "unsavedChangesQuestion"; }))
        << program.last().dump();
    // A show without a file yet is called by its title.
    EXPECT_NE(program.last()["dialogText"].get<std::string>().find("save changes to \"UNSAVED\""), std::string::npos)
        << program.last()["dialogText"];
    // The first question is left open on purpose. The second signal must not wait for an answer,
    // and the program still has to end by itself with exit code 0.
    program.sendSignal(SIGTERM);
    ASSERT_TRUE(program.finishedWithin(Program::kGenerousMs));
    EXPECT_EQ(program.exitCode(), 0);
    // Unlike DISCARD in the test above, nobody chose to drop the changes here, so the recovery
    // copy must remain for the next start.
    EXPECT_NE(findFile(home.path(), QStringLiteral("recovery.vtl-recovery")), QString());
}
