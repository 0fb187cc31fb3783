// Stereo links of every linkable kind, the read-back on each connection, and a mixer that goes
// silent: against a bare WebSocket server that plays the mixer, and against the stand-in
// stopped with SIGSTOP and restarted from another state.
#include "console/mixer/soundcraft_ui_websocket_driver.h"
#include "driver_test_support.h"
#include "standin_process.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QWebSocket>
#include <QWebSocketServer>
#include <gtest/gtest.h>

#include <csignal>
#include <functional>

namespace {

using namespace vantorel::console;
using vtest::awaitOrThrow;
using vtest::pumpFor;
using vtest::pumpUntil;
using vtest::mixer::fader;
using vtest::mixer::fastTiming;
using vtest::mixer::Recorder;

MixerDriverCallbacks recording(Recorder& r)
{
    auto c = r.callbacks();
    c.onSynced = [&r] { r.events << QStringLiteral("synced"); };
    c.onLiveness
        = [&r](bool answering) { r.events << (answering ? QStringLiteral("answering") : QStringLiteral("silent")); };
    return c;
}

struct FakeMixer {
    FakeMixer()
    {
        server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server, &QWebSocketServer::newConnection, &server, [this] {
            client = server.nextPendingConnection();
            client->setParent(&server);
            QObject::connect(client, &QWebSocket::textMessageReceived, client, [this](const QString& m) {
                if (m.contains(QStringLiteral("SETD")))
                    sets << m;
            });
        });
    }
    MixerConnectionSettings settings() const
    {
        return {MixerModel::soundcraftUi24R, QStringLiteral("localhost"), QStringLiteral("/"), server.serverPort()};
    }
    QWebSocketServer server{QStringLiteral("fake"), QWebSocketServer::NonSecureMode};
    QWebSocket* client = nullptr;
    QStringList sets;
};

// The mixer's web app moves both sides of a linked pair: inputs, line inputs and aux buses, and
// an input's FX sends with it. Connected by host name, as an administrator may type it.
TEST(SoundcraftLinks, EveryLinkedKindMovesAsAPair)
{
    FakeMixer mixer;
    SoundcraftUiWebSocketDriver driver(fastTiming());
    Recorder r;
    awaitOrThrow(driver.connect(mixer.settings(), recording(r)));
    ASSERT_TRUE(pumpUntil([&] { return mixer.client != nullptr; }));
    for (const auto& f :
         {fader(MixerFaderKind::bus, 3), fader(MixerFaderKind::bus, 4), fader(MixerFaderKind::auxInput, 1),
          fader(MixerFaderKind::auxInput, 2), fader(MixerFaderKind::fxSend, 1, 2), fader(MixerFaderKind::fxSend, 2, 2)})
        awaitOrThrow(driver.getFader(f));
    mixer.client->sendTextMessage("3:::SETD^a.2.stereoIndex^0\nSETD^l.1.stereoIndex^1\nSETD^i.0.stereoIndex^0");
    ASSERT_TRUE(pumpUntil([&] { return driver.stereoPartner(0) == 1; }));
    EXPECT_TRUE(r.events.contains("link bus_3 1") && r.events.contains("link bus_4 1"));
    EXPECT_TRUE(r.events.contains("link aux_1 1") && r.events.contains("link aux_2 1"));

    struct Case {
        std::function<QCoro::Task<>()> change;
        QStringList sent;
        QStringList shown;
    };
    const std::vector<Case> cases = {
        {[&] { return driver.setFader(fader(MixerFaderKind::bus, 4), 0.3); },
         {"3:::SETD^a.3.mix^0.3", "3:::SETD^a.2.mix^0.3"},
         {"level bus_3 0.3", "level bus_4 0.3"}},
        {[&] { return driver.setMute(fader(MixerFaderKind::auxInput, 1), true); },
         {"3:::SETD^l.0.mute^1", "3:::SETD^l.1.mute^1"},
         {"mute aux_1 1", "mute aux_2 1"}},
        {[&] { return driver.setFader(fader(MixerFaderKind::fxSend, 2, 2), 0.4); },
         {"3:::SETD^i.1.fx.1.value^0.4", "3:::SETD^i.0.fx.1.value^0.4"},
         {"level fx_send_1_2 0.4", "level fx_send_2_2 0.4"}},
        {[&] { return driver.setMute(fader(MixerFaderKind::fxSend, 1, 2), true); },
         {"3:::SETD^i.0.fx.1.mute^1", "3:::SETD^i.1.fx.1.mute^1"},
         {"mute fx_send_1_2 1", "mute fx_send_2_2 1"}},
        // An FX return is never linked: one message, one fader.
        {[&] { return driver.setFader(fader(MixerFaderKind::fxReturn, 1), 0.2); },
         {"3:::SETD^f.0.mix^0.2"},
         {"level fx_return_1 0.2"}},
    };
    for (const auto& c : cases) {
        r.take();
        mixer.sets.clear();
        awaitOrThrow(c.change());
        ASSERT_TRUE(pumpUntil([&] { return mixer.sets.size() >= c.sent.size(); })) << c.sent.join(" ").toStdString();
        pumpFor(20);
        EXPECT_EQ(mixer.sets, c.sent);
        EXPECT_EQ(r.take(), c.shown) << c.sent.join(" ").toStdString();
    }

    // What the mixer reports for one side reaches that side: it reports the other itself.
    mixer.client->sendTextMessage("3:::SETD^a.3.mute^0\nSETD^l.1.mix^0.7");
    ASSERT_TRUE(pumpUntil([&] { return r.events.size() >= 2; }));
    pumpFor(20);
    EXPECT_EQ(r.take(), (QStringList{"mute bus_4 0", "level aux_2 0.7"}));
}

// With --echo the stand-in tells a client its own changes too (whether a mixer does is for the
// flag to choose); without it, only the others.
TEST(SoundcraftStandIn, EchoesAClientsOwnChangeOnlyWhenAsked)
{
    for (const bool echo : {false, true}) {
        vtest::StandInProcess standIn(QStringLiteral("soundcraft-standin"),
                                      echo ? QStringList{"--port", "0", "--echo"} : QStringList{"--port", "0"});
        ASSERT_TRUE(standIn.running());
        QWebSocket client;
        QStringList heard;
        QObject::connect(&client, &QWebSocket::textMessageReceived, [&heard](const QString& m) { heard << m; });
        client.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/").arg(standIn.port)));
        ASSERT_TRUE(pumpUntil([&] { return client.state() == QAbstractSocket::ConnectedState && !heard.isEmpty(); }));
        pumpFor(100);
        heard.clear();
        client.sendTextMessage("3:::SETD^i.0.mix^0.3");
        pumpFor(200);
        EXPECT_EQ(heard.contains("3:::SETD^i.0.mix^0.3"), echo);
    }
}

// Synced means every registered fader's level and mute came from the mixer since this
// connection: not a fader less, once, and again after a reconnection.
TEST(SoundcraftSync, WaitsForEveryRegisteredFadersLevelAndMute)
{
    FakeMixer mixer;
    SoundcraftUiWebSocketDriver driver(fastTiming());
    Recorder r;
    awaitOrThrow(driver.connect(mixer.settings(), recording(r)));
    ASSERT_TRUE(pumpUntil([&] { return mixer.client != nullptr; }));
    for (const auto& f : {fader(MixerFaderKind::input, 1), fader(MixerFaderKind::main, 0),
                          fader(MixerFaderKind::fxSend, 2, 1), fader(MixerFaderKind::input, 40)})
        awaitOrThrow(driver.getFader(f));
    const auto syncedAfter = [&](const char* lines) {
        mixer.client->sendTextMessage(QString::fromLatin1(lines));
        pumpFor(60);
        return r.count("synced");
    };
    // The main has no mute to wait for, a channel the model lacks is not waited for; any other
    // missing value holds the sync back.
    EXPECT_EQ(syncedAfter("SETD^i.0.mix^0.5\nSETD^m.mix^0.8\nSETD^i.1.fx.0.value^0.1\nSETD^i.0.eq.b1.gain^1"), 0);
    EXPECT_EQ(syncedAfter("SETD^i.1.fx.0.mute^0"), 0);
    // A value the console sent is not the mixer's word for it.
    awaitOrThrow(driver.setMute(fader(MixerFaderKind::input, 1), true));
    pumpFor(60);
    EXPECT_EQ(r.count("synced"), 0);
    EXPECT_EQ(syncedAfter("SETD^i.0.mute^1"), 1);
    EXPECT_EQ(syncedAfter("SETD^i.0.mute^0"), 1);

    // A fresh connection starts over: what the console held before is not the mixer's.
    r.take();
    awaitOrThrow(driver.connect(mixer.settings(), recording(r)));
    ASSERT_TRUE(pumpUntil([&] { return mixer.client && mixer.client->isValid(); }));
    awaitOrThrow(driver.getFader(fader(MixerFaderKind::input, 1)));
    pumpFor(60);
    EXPECT_EQ(r.count("synced"), 0);
    EXPECT_TRUE(r.matching("level input_1").isEmpty());
    EXPECT_EQ(syncedAfter("SETD^i.0.mix^0.25\nSETD^i.0.mute^1"), 1);
}

// The stand-in as its own process, so it can be stopped with SIGSTOP like a mixer that hangs.
struct StandIn {
    explicit StandIn(QStringList arguments)
    {
        process.setProgram(vtest::binaryPath(QStringLiteral("bin/soundcraft-standin")));
        process.setArguments(arguments);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start();
        pumpUntil(
            [&] {
                while (process.canReadLine()) {
                    const QString line = QString::fromUtf8(process.readLine()).trimmed();
                    if (line.startsWith(QStringLiteral("ready ")))
                        port = static_cast<quint16>(line.mid(6).toUInt());
                }
                return port != 0;
            },
            5000);
    }
    ~StandIn()
    {
        ::kill(static_cast<pid_t>(process.processId()), SIGCONT);
        process.kill();
        process.waitForFinished(2000);
    }
    void signal(int s) { ::kill(static_cast<pid_t>(process.processId()), s); }
    QProcess process;
    quint16 port = 0;
};

TEST(SoundcraftLiveness, SilentWithinThreeSecondsAndResyncedFromTheNewState)
{
    QTemporaryDir dir;
    const auto stateFile = [&](const QString& name, const QByteArray& text) {
        QFile f(dir.filePath(name));
        f.open(QIODevice::WriteOnly);
        f.write(text);
        return f.fileName();
    };
    const QString first = stateFile("first", "i.0.mix 0.25\ni.0.mute 1\na.0.mix 0.5\n");
    const QString second = stateFile("second", "i.0.mix 0.75\ni.0.mute 0\na.0.mix 0.125\na.0.mute 1\n");
    const QList<MixerFaderDefinition> faders
        = {fader(MixerFaderKind::input, 1), fader(MixerFaderKind::bus, 1), fader(MixerFaderKind::main, 0)};

    auto standIn = std::make_unique<StandIn>(QStringList{"--port", "0", "--meter-ms", "50", "--state", first});
    ASSERT_NE(standIn->port, 0);
    const quint16 port = standIn->port;
    const MixerConnectionSettings settings{MixerModel::soundcraftUi24R, QStringLiteral("127.0.0.1"),
                                           QStringLiteral("/"), port};
    SoundcraftUiWebSocketDriver driver;  // the real silence limit: that is what is measured
    Recorder r;
    const auto readBack = [&] {
        awaitOrThrow(driver.connect(settings, recording(r)));
        for (const auto& f : faders)
            awaitOrThrow(driver.getFader(f));
        return pumpUntil([&] { return r.events.contains("synced"); }, 3000);
    };
    ASSERT_TRUE(readBack());
    const auto before = r.events.mid(0, r.events.indexOf("synced"));
    for (const char* e : {"level input_1 0.25", "mute input_1 1", "level bus_1 0.5", "mute bus_1 0", "level main 0.8"})
        EXPECT_TRUE(before.contains(e)) << e;

    // Hung: the socket stands, nothing comes. Shown within 3 s, and back when it answers again.
    r.take();
    standIn->signal(SIGSTOP);
    QElapsedTimer stopped;
    stopped.start();
    ASSERT_TRUE(pumpUntil([&] { return r.events.contains("silent"); }, 4000));
    EXPECT_LT(stopped.elapsed(), 3000);
    EXPECT_FALSE(driver.isAnswering());
    EXPECT_TRUE(driver.isConnected());
    standIn->signal(SIGCONT);
    ASSERT_TRUE(pumpUntil([&] { return r.events.contains("answering"); }, 3000));

    // Restarted with other levels and mutes: read back again before anything is shown as synced.
    standIn.reset();
    ASSERT_TRUE(pumpUntil([&] { return !driver.isConnected(); }));
    standIn = std::make_unique<StandIn>(QStringList{"--port", QString::number(port), "--state", second});
    ASSERT_EQ(standIn->port, port);
    r.take();
    ASSERT_TRUE(readBack());
    const auto after = r.events.mid(0, r.events.indexOf("synced"));
    for (const char* e : {"level input_1 0.75", "mute input_1 0", "level bus_1 0.125", "mute bus_1 1"})
        EXPECT_TRUE(after.contains(e)) << e;
    EXPECT_FALSE(after.contains("level input_1 0.25"));
}

}  // namespace
