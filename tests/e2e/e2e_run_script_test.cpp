// The run command as a new user meets it: a fresh home, `./scripts/run`, the demo show, and its
// first button starting a cue in the QLab stand-in. The script is told not to install or build,
// so this runs what the build already holds.
#include "e2e_program.h"

#include <QFile>
#include <QFileInfo>
#include <QUdpSocket>

#include <gtest/gtest.h>

namespace {

using e2e::Json;

// A UDP port nobody on this machine holds right now, for the stand-in's OSC input: the default
// 53000 may belong to a stand-in someone else is running.
quint16 freeUdpPort()
{
    QUdpSocket probe;
    probe.bind(QHostAddress::LocalHost, 0);
    return probe.localPort();
}

}  // namespace

TEST(RunScript, AFirstRunOpensTheDemoShowAndItsFirstButtonStartsACue)
{
    // The script runs build/bin of its own checkout; a build elsewhere has nothing there to run.
    if (QFileInfo(QStringLiteral(VANTOREL_SOURCE_DIR "/build/bin/Vantorel")).canonicalFilePath()
        != QFileInfo(QStringLiteral(VANTOREL_PROGRAM_PATH)).canonicalFilePath())
        GTEST_SKIP() << "the build is not in the checkout's build/ folder";
    QTemporaryDir home;
    QProcessEnvironment extra;
    extra.insert(QStringLiteral("VANTOREL_RUN_PREBUILT"), QStringLiteral("1"));
    extra.insert(QStringLiteral("VANTOREL_QLAB_OSC_PORT"), QString::number(freeUdpPort()));
    // No display of the test's own: the console draws offscreen rather than on a new X server.
    if (!qEnvironmentVariableIsSet("DISPLAY"))
        extra.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));

    e2e::Program run(home);
    run.start({}, QStringLiteral(VANTOREL_SOURCE_DIR "/scripts/run"), extra);
    ASSERT_TRUE(run.waitFor([](const Json& s) { return s.value("initialised", false) && !s.value("launch", true); }))
        << run.last().dump() << run.output().toStdString();
    EXPECT_EQ(run.last()["document"], "Evening Performance demo");
    EXPECT_EQ(run.last()["title"], "EVENING PERFORMANCE");
    const QString copy = home.path() + QStringLiteral("/Documents/Vantorel demo show.vtl");
    EXPECT_EQ(run.last()["path"], copy.toStdString()) << "a copy is opened, never the repository's file";
    EXPECT_TRUE(run.output().contains("run: first run: opening the demo show " + copy.toUtf8()))
        << run.output().toStdString();
    EXPECT_EQ(run.last()["dialog"], "");

    // The monitor sees the stand-in's workspace, and the first button starts its cue.
    ASSERT_TRUE(run.waitFor([](const Json& s) { return s.value("qlabStatus", "").rfind("Connected", 0) == 0; }))
        << run.last().dump();
    ASSERT_FALSE(run.last()["buttons"].empty());
    EXPECT_EQ(run.last()["buttons"][0], "HOUSE TO HALF");
    ASSERT_TRUE(run.ask("pressGrid 0")["ok"]);
    ASSERT_TRUE(run.waitFor([](const Json& s) { return s["activeCues"] == Json::array({"1"}); })) << run.last().dump();
    EXPECT_EQ(run.last()["message"], "HOUSE TO HALF – QLab cue 1 started.");
    // The stand-ins' own lines (every message they get) go to their log, not into the terminal.
    const QByteArray said = run.output();
    const QString standinLog = QStringLiteral(VANTOREL_SOURCE_DIR "/build/run-standins.log");
    EXPECT_TRUE(said.contains("run: the stand-ins' output goes to " + standinLog.toUtf8())) << said.toStdString();
    EXPECT_FALSE(said.contains("ready tcp=")) << said.toStdString();
    QFile log(standinLog);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().contains("ready tcp="));
    run.stop();
}
