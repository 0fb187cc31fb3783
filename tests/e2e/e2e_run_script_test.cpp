// The run command as a new user meets it: a fresh home, `./scripts/run`, the demo show, and its
// first button starting a cue in the QLab stand-in. The script is told not to install or build,
// so this runs what the build already holds.
#include "e2e_program.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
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
    // The companion service's default 54013 may be held by another console on this machine, and
    // the hint's device would then reach that one.
    extra.insert(QStringLiteral("VANTOREL_REMOTE_PORT"), QString::number(freeUdpPort()));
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
    // The hint's companion device, run as printed: it reaches the show's workspace, and the
    // operator sees which device started the cue and how many are connected.
    const QByteArray hint = run.output();
    const QRegularExpression deviceLine(
        QStringLiteral(R"(run: try a companion device: build/bin/remote-device --port (\d+) )"));
    const QRegularExpressionMatch device = deviceLine.match(QString::fromUtf8(hint));
    ASSERT_TRUE(device.hasMatch()) << hint.toStdString();
    const QString command
        = QStringLiteral(R"(command c1 startCue workspaceID=8C1F3A52-6D1E-4B8A-9E27-0F5D2C9B7A11 cue="1")");
    EXPECT_TRUE(hint.contains(command.toUtf8())) << hint.toStdString();
    for (const char* word : {"startCue", "goToCue", "cueCommand", "workspaceCommand", "systemAudioSetVolume",
                             "systemAudioGetStatus", "mixerSetFader", "mixerSetMute"})
        EXPECT_TRUE(hint.contains(word)) << word;
    QProcess remote;
    remote.setProcessChannelMode(QProcess::MergedChannels);
    remote.start(QStringLiteral(VANTOREL_SOURCE_DIR "/build/bin/remote-device"),
                 {QStringLiteral("--port"), device.captured(1), QStringLiteral("--name"), QStringLiteral("FOH iPad")});
    ASSERT_TRUE(remote.waitForStarted());
    QByteArray heard;
    const auto hear = [&](const char* what) {
        for (int i = 0; i < 100 && !heard.contains(what); ++i) {
            remote.waitForReadyRead(100);
            heard += remote.readAll();
        }
        return heard.contains(what);
    };
    ASSERT_TRUE(hear("ready"));
    remote.write("hello\n");
    ASSERT_TRUE(hear("helloAck")) << heard.toStdString();
    ASSERT_TRUE(run.waitFor([](const Json& s) { return s.value("devices", "") == "1 device connected"; }))
        << run.last().dump();
    remote.write(command.toUtf8() + "\n");
    ASSERT_TRUE(hear("commandAck")) << heard.toStdString();
    ASSERT_TRUE(run.waitFor([](const Json& s) { return s.value("message", "") == "FOH iPad – QLab cue 1 started."; }))
        << run.last().dump();
    remote.write("quit\n");
    remote.waitForFinished(3000);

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
