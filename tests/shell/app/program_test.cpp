// The real program, started as a user or a service manager would start it.
#include "channels/platform_words.h"
#include "support/test_support.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

namespace {
// Programs built on the same home share its config, data and runtime directories, so a second
// launch can find the first; a fresh temporary home keeps the run away from the user's own
// settings.
struct Program {
    explicit Program(const QTemporaryDir& home)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home.path());
        env.insert("XDG_CONFIG_HOME", home.path() + "/config");
        env.insert("XDG_DATA_HOME", home.path() + "/data");
        env.insert("XDG_RUNTIME_DIR", home.path() + "/runtime");
        env.insert("QT_QPA_PLATFORM", "offscreen");
        QDir().mkpath(home.path() + "/runtime");
        // The XDG rules want a runtime directory that only its owner can enter (0700), and Qt
        // checks this when it looks the directory up.
        QFile::setPermissions(home.path() + "/runtime",
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        process.setProcessEnvironment(env);
        // Standard output and standard error arrive as one stream, so a log line is found
        // whichever of the two it was written to.
        process.setProcessChannelMode(QProcess::MergedChannels);
    }
    void start(const QStringList& args) { process.start(vtest::binaryPath("bin/Vantorel"), args); }
    // New text is appended to `output` and the whole of it is searched, so a line that came in
    // during an earlier wait still matches at once. The match is on any part of the text, not on a
    // full line.
    bool waitForLine(const QString& line, int timeoutMs = 15000)
    {
        return vtest::pumpUntil(
            [&] {
                output += QString::fromUtf8(process.readAll());
                return output.contains(line);
            },
            timeoutMs);
    }
    QProcess process;
    QString output;
};
}  // namespace

TEST(VantorelProgram, startsQueuesOnlyVtlArgumentsTakesLaterLaunchesAndEndsCleanlyOnSigterm)
{
    QTemporaryDir home;
    Program first(home);
    first.start({"/shows/show.VTL", "/shows/notes.txt"});
    ASSERT_TRUE(first.waitForLine("Vantorel: Native method channels registered.")) << first.output.toStdString();
    ASSERT_TRUE(
        first.waitForLine(QString::fromUtf8(vantorel::platform::kWords.documentDeliveredLog).arg("/shows/show.VTL")))
        << first.output.toStdString();
    // Of the two arguments only show.VTL counts, so the extension is matched without regard to
    // case.
    EXPECT_TRUE(first.output.contains("Vantorel: Queued 1 VTL file(s)."));
    EXPECT_FALSE(first.output.contains("notes.txt"));

    Program second(home);
    second.start({"/shows/later.vtl"});
    // The second process must end by itself with code 0, while its path turns up in the log of the
    // first.
    ASSERT_TRUE(second.process.waitForFinished(10000));
    EXPECT_EQ(second.process.exitCode(), 0);
    ASSERT_TRUE(
        first.waitForLine(QString::fromUtf8(vantorel::platform::kWords.documentDeliveredLog).arg("/shows/later.vtl")))
        << first.output.toStdString();

    ::kill(static_cast<pid_t>(first.process.processId()), SIGTERM);
    ASSERT_TRUE(first.process.waitForFinished(15000)) << first.output.toStdString();
    // waitForLine stops reading once it has its match, so what was printed during shutdown has to
    // be collected here before the checks below.
    first.output += QString::fromUtf8(first.process.readAll());
    // Under the sanitizers a report at exit turns into exit code 1; the output says which.
    EXPECT_EQ(first.process.exitStatus(), QProcess::NormalExit) << first.output.toStdString();
    EXPECT_EQ(first.process.exitCode(), 0) << first.output.toStdString();
    EXPECT_TRUE(first.output.contains("Vantorel: Termination requested; closing."));
}
