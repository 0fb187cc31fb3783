#include "channels/method_channel.h"
#include "console/main/vantorel_home_state.h"
#include "console/mixer/mixer_connection.h"
#include "standin_process.h"
#include "support/controller_fixture.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QUdpSocket>
#include <QWebSocket>
#include <QWebSocketServer>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using namespace vantorel::console;
using vantorel::channels::End;
using vantorel::channels::MethodCall;
using vantorel::channels::MethodChannel;
using vantorel::channels::MethodResult;
using vantorel::channels::Value;
using vtest::pumpFor;
using vtest::pumpUntil;

// The shell's end of vantorel/remote_discovery: keeps every mixer status the console sends.
struct StatusLog {
    std::vector<Value> statuses;
    // Successive statuses with the same message are folded into one, since the periodic
    // publication repeats it: A, A, B, A reads as A, B, A. A message that was soon replaced can
    // still be found here.
    QStringList messages() const
    {
        QStringList out;
        for (const auto& s : statuses)
            if (out.isEmpty() || out.back() != QString::fromStdString(s["message"].get<std::string>()))
                out << QString::fromStdString(s["message"].get<std::string>());
        return out;
    }
};

// The call is taken by value so that it lives in the coroutine's own frame. Other methods are
// answered with success too and leave no trace in the log.
QCoro::Task<MethodResult> recordStatus(StatusLog* log, MethodCall call)
{
    if (call.method == "updateMixerStatus")
        log->statuses.push_back(call.arguments);
    co_return MethodResult::success();
}

class MixerConnectionTest : public ::testing::Test {
protected:
    MixerConnectionTest()
        : shell(fixture.messenger, End::Shell, "vantorel/remote_discovery")
    {
        shell.setMethodCallHandler([this](MethodCall c) { return recordStatus(&log, std::move(c)); });
        // Short enough for several periodic publications to fall into the 100 to 150 ms windows
        // that the tests measure.
        fixture.timing.mixerStatusPublishMs = 20;
    }

    // Starts the controller with the mixer's periods shrunk before the first connection attempt.
    MixerConnection& start()
    {
        auto& state = fixture.start(false);
        messages = std::make_unique<vtest::MessageLog>(state);
        auto& mixer = *state.mixer;
        mixer.reconnectIntervalMs = 100;
        mixer.driverFactory.xAirTiming.probeIntervalMs = 50;
        mixer.driverFactory.xAirTiming.silenceLimitMs = 150;
        mixer.syncTimeoutMs = 500;
        mixer.driverFactory.xAirTiming.subscribeDelayMs = 10;
        mixer.driverFactory.soundcraftTiming.keepAliveIntervalMs = 50;
        mixer.driverFactory.soundcraftTiming.openTimeoutMs = 1000;
        mixer.driverFactory.soundcraftTiming.closeTimeoutMs = 200;
        state.initState();
        EXPECT_TRUE(pumpUntil([&] { return state.initialised(); }, 10000));
        return mixer;
    }

    // Has to run before start() for the first attempt to use these values. An empty fader list
    // leaves the stored "mixer_faders" as it was rather than clearing it.
    void storeMixer(const char* model, quint16 port, const MixerFaderList& faders = {})
    {
        fixture.settings->setString("mixer_model", model);
        fixture.settings->setString("mixer_host", "127.0.0.1");
        fixture.settings->setInt("mixer_port", port);
        if (!faders.isEmpty())
            fixture.settings->setString("mixer_faders", encodeMixerFaders(faders));
    }

    // Declared before shell, whose initialiser takes the fixture's messenger; members are
    // constructed in the order of declaration.
    vtest::ControllerFixture fixture;
    MethodChannel shell;
    StatusLog log;
    std::unique_ptr<vtest::MessageLog> messages;
};

// Reads an entry without inserting one: operator[] would create the 0.0 a check then finds.
template <typename V> std::optional<V> entry(const OrderedMap<QString, V>& map, const char* key)
{
    const V* v = map.get(QString::fromLatin1(key));
    return v ? std::optional<V>(*v) : std::nullopt;
}

// An unknown id yields a default-constructed definition instead of a failure, so a mistyped id
// shows up only in the checks that follow.
MixerFaderDefinition catalogue(MixerModel model, const char* id)
{
    for (const auto& f : availableMixerFaders(model))
        if (f.id == QLatin1String(id))
            return f;
    return {};
}

TEST_F(MixerConnectionTest, WithoutAHostNothingConnects)
{
    auto& mixer = start();
    EXPECT_EQ(mixer.mixerStatusMessage, "No mixer configured");
    EXPECT_EQ(mixer.mixerStatus->value(), MixerStatusSnapshot{});
    EXPECT_FALSE(mixer.mixerDriver);
    EXPECT_FALSE(mixer.mixerReconnectTimer);

    // A host of blanks counts as no host. The list compared below holds this one message only,
    // which also shows that start-up without a host told the operator nothing.
    mixer.mixerSettings.host = "   ";
    vtest::await(mixer.connectMixer());
    EXPECT_EQ(messages->messages, QStringList{"Configure the mixer IP address first."});
    EXPECT_FALSE(mixer.mixerReconnectTimer);
    EXPECT_FALSE(mixer.mixerDriver);
}

TEST_F(MixerConnectionTest, StartUpConnectsToTheXAirAndPublishesItsFaders)
{
    vtest::StandInProcess standIn("xair-standin", {"--port", "0"});
    ASSERT_TRUE(standIn.running());
    const MixerFaderList faders
        = {catalogue(MixerModel::behringerXr18, "input_3"), catalogue(MixerModel::behringerXr18, "main")};
    storeMixer("behringerXr18", standIn.port, faders);
    auto& mixer = start();

    ASSERT_TRUE(pumpUntil([&] { return mixer.mixerConnected && !mixer.mixerConnecting; }));
    EXPECT_EQ(mixer.mixerStatusMessage, "Connected to Behringer XR18");
    EXPECT_EQ(mixer.mixerStatus->value().endpoint, "Behringer XR18  \u2022  127.0.0.1");
    const QStringList seen = log.messages();
    ASSERT_GE(seen.size(), 3);
    EXPECT_EQ(seen.mid(0, 2), (QStringList{"Ready to connect", "Connecting to Behringer XR18\u2026"}));
    EXPECT_EQ(seen.back(), "Connected to Behringer XR18");
    EXPECT_TRUE(messages->messages.isEmpty());

    // Registering the faders queried them; the stand-in's answers land in mixerValues.
    ASSERT_TRUE(pumpUntil([&] { return entry(mixer.mixerValues, "input_3") == 0.75; }));

    // Changes at the mixer are published; the 250 ms publication keeps going while connected.
    standIn.command("set /ch/03/mix/on 0");
    ASSERT_TRUE(pumpUntil([&] { return entry(mixer.mixerMuted, "input_3") == true; }));
    const std::size_t before = log.statuses.size();
    pumpFor(150);
    EXPECT_GE(log.statuses.size(), before + 3);

    const Value& last = log.statuses.back();
    std::vector<std::string> keys;
    for (const auto& [k, v] : last.items())
        keys.push_back(k);
    EXPECT_EQ(keys,
              (std::vector<std::string>{"connected", "connecting", "message", "endpoint", "faders", "values", "meters",
                                        "muted", "linked"}));
    EXPECT_EQ(last["faders"].dump(), Value::parse(encodeMixerFaders(faders).toStdString()).dump());
    EXPECT_EQ(last["muted"]["input_3"], true);
    EXPECT_EQ(last["connected"], true);

    // A slider move goes to the mixer; an unsupported mute is an action message, state unchanged.
    vtest::await(mixer.updateMixerFader(faders[1], 0.4));
    EXPECT_EQ(entry(mixer.mixerValues, "main"), 0.4);
    vtest::await(mixer.updateMixerMute(faders[1], true));
    EXPECT_EQ(entry(mixer.mixerMuted, "main"), true);
    const auto send = catalogue(MixerModel::behringerXr18, "fx_send_3_1");
    vtest::await(mixer.updateMixerMute(send, true));
    EXPECT_EQ(
        messages->messages.back(),
        "Could not change mute for Channel 3 \u2192 FX 1 Send: Mute control is not available for FX sends on this "
        "mixer.");
    EXPECT_FALSE(mixer.mixerMuted.contains("fx_send_3_1"));

    // DISCONNECT: the timer goes, and the console stays down.
    vtest::await(mixer.disconnectMixer());
    EXPECT_FALSE(mixer.mixerReconnectTimer);
    EXPECT_FALSE(mixer.mixerDriver);
    pumpFor(300);
    EXPECT_EQ(mixer.mixerStatusMessage, "Disconnected");
    EXPECT_FALSE(mixer.mixerConnected);
}

TEST_F(MixerConnectionTest, SoundcraftRestartIsFollowedByAReconnectOfItsOwn)
{
    // Held by pointer so that the process can be ended in the middle of the test. The meter period
    // is given because the test waits for a meter value.
    auto standIn = std::make_unique<vtest::StandInProcess>(QStringLiteral("soundcraft-standin"),
                                                           QStringList{"--port", "0", "--meter-ms", "20"});
    ASSERT_TRUE(standIn->running());
    const quint16 port = standIn->port;
    storeMixer("soundcraftUi12", port, {catalogue(MixerModel::soundcraftUi12, "input_1")});
    auto& mixer = start();
    ASSERT_TRUE(pumpUntil([&] { return mixer.mixerConnected && !mixer.mixerConnecting; }));
    EXPECT_EQ(mixer.mixerStatusMessage, "Connected to Soundcraft Ui12");
    // Meters go to the observable only.
    ASSERT_TRUE(pumpUntil([&] { return mixer.mixerMeterNotifier("input_1")->value() > 0.0; }));

    // The mixer reboots: the closed socket is the status, no operator message, and a new
    // attempt follows within the reconnect period, failing quietly until the mixer is back.
    standIn.reset();
    // Looked up in the log and not in the current status, because the next attempt may already
    // have replaced the message.
    ASSERT_TRUE(pumpUntil([&] { return log.messages().contains("Soundcraft Ui WebSocket closed"); }));
    // Only the prefix is compared; the rest of the text depends on the socket error.
    ASSERT_TRUE(pumpUntil([&] { return mixer.mixerStatusMessage.startsWith("Connection failed: "); }, 2000));
    EXPECT_TRUE(messages->messages.isEmpty()) << messages->messages.join(" | ").toStdString();

    standIn = std::make_unique<vtest::StandInProcess>(QStringLiteral("soundcraft-standin"),
                                                      QStringList{"--port", QString::number(port)});
    ASSERT_TRUE(standIn->running());
    ASSERT_TRUE(pumpUntil([&] { return mixer.mixerConnected && !mixer.mixerConnecting; }, 3000));
    EXPECT_EQ(mixer.mixerStatusMessage, "Connected to Soundcraft Ui12");
    EXPECT_TRUE(messages->messages.isEmpty()) << messages->messages.join(" | ").toStdString();
    ASSERT_TRUE(pumpUntil([&] { return entry(mixer.mixerValues, "input_1") == 0.5; }));
}

// The mixer stops answering mid-show (its process stopped, as a frozen or unplugged desk): the
// strips go offline within 3 s and a move is refused, not shown. A mixer restarted with other
// levels and mutes is read back before anything is live again, and what the console held before
// is never shown as the new mixer's.
TEST_F(MixerConnectionTest, AStoppedXAirGoesOfflineAndARestartedOneIsReadBack)
{
    QTemporaryDir dir;
    const auto writeState = [&](const char* name, const char* text) {
        QFile file(dir.filePath(QString::fromLatin1(name)));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        return file.fileName();
    };
    const QString before = writeState("before", "/ch/01/mix/fader 0.5\n/ch/02/mix/on 0\n/bus/1/mix/fader 0.25\n");
    const QString after = writeState("after", "/ch/01/mix/fader 0.125\n/ch/01/mix/on 0\n/bus/1/mix/on 0\n");
    auto standIn = std::make_unique<vtest::StandInProcess>(QStringLiteral("xair-standin"),
                                                           QStringList{"--port", "0", "--state", before});
    ASSERT_TRUE(standIn->running());
    const quint16 port = standIn->port;
    const MixerFaderList faders
        = {catalogue(MixerModel::behringerXr18, "input_1"), catalogue(MixerModel::behringerXr18, "input_2"),
           catalogue(MixerModel::behringerXr18, "bus_1")};
    storeMixer("behringerXr18", port, faders);
    auto& mixer = start();
    mixer.driverFactory.xAirTiming = {};  // the real periods: a probe every second, silence after 2.5 s
    mixer.syncTimeoutMs = 3000;
    vtest::await(mixer.disconnectMixer(false));
    vtest::await(mixer.connectMixer());
    ASSERT_TRUE(pumpUntil([&] { return mixer.mixerConnected; }, 3000));
    EXPECT_EQ(entry(mixer.mixerValues, "input_1"), 0.5);
    EXPECT_EQ(entry(mixer.mixerMuted, "input_2"), true);
    EXPECT_EQ(entry(mixer.mixerMuted, "bus_1"), false);

    standIn->pause();
    QElapsedTimer silence;
    silence.start();
    ASSERT_TRUE(pumpUntil([&] { return !mixer.mixerConnected; }, 3500));
    EXPECT_LE(silence.elapsed(), 3000);
    EXPECT_EQ(mixer.mixerStatusMessage, "Mixer not answering");
    EXPECT_EQ(log.statuses.back()["connected"], false);
    messages->messages.clear();
    vtest::await(mixer.updateMixerFader(faders[0], 0.9));
    vtest::await(mixer.updateMixerMute(faders[0], true));
    EXPECT_EQ(messages->messages,
              (QStringList{"Mixer offline \u2013 change not sent.", "Mixer offline \u2013 change not sent."}));
    EXPECT_EQ(entry(mixer.mixerValues, "input_1"), 0.5);  // the last the mixer reported
    EXPECT_EQ(entry(mixer.mixerMuted, "input_1"), false);

    // Another mixer state comes up on the same address.
    const std::size_t offline = log.statuses.size();
    standIn.reset();
    standIn = std::make_unique<vtest::StandInProcess>(QStringLiteral("xair-standin"),
                                                      QStringList{"--port", QString::number(port), "--state", after});
    ASSERT_TRUE(standIn->running());
    ASSERT_TRUE(pumpUntil([&] { return mixer.mixerSyncing || mixer.mixerConnected; }, 3000));
    // Nothing from before passes for the restarted mixer's state while it is read back.
    if (mixer.mixerSyncing) {
        vtest::await(mixer.updateMixerFader(faders[0], 0.9));
        EXPECT_EQ(messages->messages.back(), "Mixer syncing \u2013 change not sent.");
    }
    ASSERT_TRUE(pumpUntil([&] { return mixer.mixerConnected; }, 3000));
    // Every status published from the return on holds only what the new mixer reported.
    for (std::size_t i = offline; i < log.statuses.size(); ++i) {
        const Value& status = log.statuses[i];
        EXPECT_NE(status["values"].value("input_1", -1.0), 0.5) << status.dump();
        EXPECT_NE(status["values"].value("bus_1", -1.0), 0.25) << status.dump();
        EXPECT_NE(status["muted"].value("input_2", false), true) << status.dump();
    }
    EXPECT_EQ(entry(mixer.mixerValues, "input_1"), 0.125);
    EXPECT_EQ(entry(mixer.mixerMuted, "input_1"), true);
    EXPECT_EQ(entry(mixer.mixerValues, "input_2"), 0.75);
    EXPECT_EQ(entry(mixer.mixerMuted, "input_2"), false);
    EXPECT_EQ(entry(mixer.mixerValues, "bus_1"), 0.75);
    EXPECT_EQ(entry(mixer.mixerMuted, "bus_1"), true);
    EXPECT_EQ(log.statuses.back()["muted"]["input_1"], true);
    EXPECT_EQ(mixer.mixerStatusMessage, "Connected to Behringer XR18");
}

// The same through the Soundcraft driver as it stands: the mixer goes away (its socket closes),
// a move is refused, and the state it comes back with is read before the strips go live. Its
// driver does not report the read-back yet, so the console's read-back limit ends the syncing.
TEST_F(MixerConnectionTest, AGoneSoundcraftIsRefusedAndReadBackOnReturn)
{
    vtest::StandInProcess standIn(QStringLiteral("soundcraft-standin"), {"--port", "0"});
    ASSERT_TRUE(standIn.running());
    const auto input1 = catalogue(MixerModel::soundcraftUi12, "input_1");
    storeMixer("soundcraftUi12", standIn.port, {input1});
    auto& mixer = start();
    ASSERT_TRUE(standIn.command("set i.0.mix 0.5"));
    ASSERT_TRUE(pumpUntil([&] { return mixer.mixerConnected && entry(mixer.mixerValues, "input_1") == 0.5; }, 3000));

    ASSERT_TRUE(standIn.command("stop"));
    ASSERT_TRUE(pumpUntil([&] { return !mixer.mixerConnected; }, 3000));
    messages->messages.clear();
    vtest::await(mixer.updateMixerFader(input1, 0.9));
    EXPECT_EQ(messages->messages, QStringList{"Mixer offline \u2013 change not sent."});
    EXPECT_EQ(entry(mixer.mixerValues, "input_1"), 0.5);

    ASSERT_TRUE(standIn.command("set i.0.mix 0.25"));
    ASSERT_TRUE(standIn.command("set i.0.mute 1"));
    ASSERT_TRUE(standIn.command("start"));
    ASSERT_TRUE(pumpUntil([&] { return mixer.mixerSyncing || mixer.mixerConnected; }, 3000));
    if (mixer.mixerSyncing) {
        EXPECT_NE(entry(mixer.mixerValues, "input_1"), 0.5);
    }
    ASSERT_TRUE(pumpUntil([&] { return mixer.mixerConnected; }, 3000));
    EXPECT_EQ(entry(mixer.mixerValues, "input_1"), 0.25);
    EXPECT_EQ(entry(mixer.mixerMuted, "input_1"), true);
}

// A desk that hangs and then answers again on the same connection: the console dropped its
// levels on the silence and waited for a read-back that connection never repeats, so the strips
// showed no value until someone moved them.
TEST_F(MixerConnectionTest, AHungSoundcraftThatAnswersAgainShowsItsLevelsAgain)
{
    vtest::StandInProcess standIn(QStringLiteral("soundcraft-standin"), {"--port", "0"});
    ASSERT_TRUE(standIn.running());
    const auto input1 = catalogue(MixerModel::soundcraftUi12, "input_1");
    storeMixer("soundcraftUi12", standIn.port, {input1});
    auto& mixer = start();
    mixer.syncTimeoutMs = 60000;  // only the driver's read-back may end the syncing
    ASSERT_TRUE(standIn.command("set i.0.mix 0.5"));
    ASSERT_TRUE(standIn.command("set i.0.mute 1"));
    ASSERT_TRUE(pumpUntil([&] { return mixer.mixerConnected && entry(mixer.mixerMuted, "input_1") == true; }, 3000));

    standIn.pause();
    ASSERT_TRUE(pumpUntil([&] { return !mixer.mixerConnected; }, 5000));
    standIn.resume();
    ASSERT_TRUE(pumpUntil([&] { return mixer.mixerConnected; }, 5000));
    EXPECT_EQ(entry(mixer.mixerValues, "input_1"), 0.5);
    EXPECT_EQ(entry(mixer.mixerMuted, "input_1"), true);
    EXPECT_EQ(mixer.mixerStatusMessage, "Connected to Soundcraft Ui12");
}

// A host name is looked up off the main thread and connected to; one that does not resolve says
// so; the short numeric forms stay refused. Only loopback names are resolved for real.
TEST_F(MixerConnectionTest, HostNamesResolveOrSayWhyNot)
{
    vtest::StandInProcess standIn("xair-standin", {"--port", "0"});
    ASSERT_TRUE(standIn.running());
    storeMixer("behringerXr18", standIn.port, {catalogue(MixerModel::behringerXr18, "input_1")});
    fixture.settings->setString("mixer_host", "localhost");
    auto& mixer = start();
    ASSERT_TRUE(pumpUntil([&] { return mixer.mixerConnected; }, 3000));
    EXPECT_EQ(mixer.mixerStatus->value().endpoint, "Behringer XR18  \u2022  localhost");

    vtest::await(mixer.disconnectMixer());
    mixer.hostLookup = [](QString name) -> QCoro::Task<QHostInfo> {
        QHostInfo info;
        info.setHostName(name);
        info.setError(QHostInfo::HostNotFound);
        info.setErrorString(QStringLiteral("Host not found"));
        co_return info;
    };
    messages->messages.clear();
    mixer.pendingMixerHost = "desk.invalid";
    mixer.pendingMixerPort = QString::number(standIn.port);
    vtest::await(mixer.saveMixerSettings());
    EXPECT_EQ(fixture.settings->getString("mixer_host"), "desk.invalid");
    EXPECT_EQ(mixer.mixerStatusMessage,
              "Connection failed: Mixer host name \"desk.invalid\" could not be resolved: no such host");
    EXPECT_TRUE(messages->messages.contains(
        "Mixer connection failed: Mixer host name \"desk.invalid\" could not be resolved: no such host"));

    for (const QString host : {"1", "127.1", "0x7f000001", "192.168.1.256", "desk_1", "-desk", "desk..local"}) {
        messages->messages.clear();
        mixer.pendingMixerHost = host;
        vtest::await(mixer.saveMixerSettings());
        EXPECT_EQ(messages->messages, QStringList{"Invalid mixer IP address: \"" + host + "\""}) << host.toStdString();
        EXPECT_EQ(fixture.settings->getString("mixer_host"), "desk.invalid");
    }
}

TEST_F(MixerConnectionTest, SavingValidatesBeforeTouchingAnything)
{
    auto& mixer = start();
    fixture.settings->setInt("mixer_port", 1234);
    mixer.pendingMixerHost = "  ";
    vtest::await(mixer.saveMixerSettings());
    EXPECT_EQ(messages->messages.takeLast(), "Enter the mixer IP address first.");

    for (const QString port : {"0", "65536", "abc", "12.5", "-3"}) {
        mixer.pendingMixerHost = "127.0.0.1";
        mixer.pendingMixerPort = port;
        vtest::await(mixer.saveMixerSettings());
        EXPECT_EQ(messages->messages.takeLast(), "Mixer port must be between 1 and 65535.") << port.toStdString();
    }
    EXPECT_FALSE(fixture.settings->contains("mixer_host"));
    EXPECT_EQ(fixture.settings->getInt("mixer_port"), 1234);
    EXPECT_TRUE(mixer.mixerSettings.host.isEmpty());

    // A blank port removes the key, and the save goes on to a connection attempt (to the family
    // default, port 80 on loopback, which nobody serves here).
    mixer.pendingMixerHost = " 127.0.0.1 ";
    mixer.pendingMixerModel = MixerModel::soundcraftUi16;
    mixer.pendingMixerPort = " ";
    vtest::await(mixer.saveMixerSettings());
    EXPECT_FALSE(fixture.settings->contains("mixer_port"));
    EXPECT_EQ(fixture.settings->getString("mixer_host"), "127.0.0.1");
    EXPECT_EQ(fixture.settings->getString("mixer_model"), "soundcraftUi16");
    EXPECT_EQ(mixer.mixerSettings,
              (MixerConnectionSettings{MixerModel::soundcraftUi16, "127.0.0.1", "/", std::nullopt}));
    ASSERT_GE(messages->messages.size(), 1);
    EXPECT_EQ(messages->messages.back(), "Mixer settings saved; attempting mixer connection.");
    EXPECT_TRUE(mixer.mixerReconnectTimer);
}

TEST_F(MixerConnectionTest, AddRenameAndRemoveFaders)
{
    auto& mixer = start();
    const auto input2 = catalogue(MixerModel::behringerXr18, "input_2");
    const auto bus1 = catalogue(MixerModel::behringerXr18, "bus_1");
    vtest::await(mixer.addMixerFader(input2));
    vtest::await(mixer.addMixerFader(bus1));
    // Duplicates are recognised by id, so another custom name does not make a second fader. The
    // message names the fader by its catalogue label.
    vtest::await(mixer.addMixerFader(input2.withCustomName("Other")));
    EXPECT_EQ(messages->messages, QStringList{"Channel 2 is already on the Sound tab."});
    ASSERT_EQ(mixer.mixerFaders.size(), 2);
    EXPECT_EQ(decodeMixerFaders(fixture.settings->getString("mixer_faders")), mixer.mixerFaders);

    // The name is trimmed before it is kept. The fader is found by id: input2 still matches after
    // the rename, as the removal further down relies on.
    vtest::await(mixer.renameMixerFader(input2, "  Lead Vox  "));
    EXPECT_EQ(mixer.mixerFaders[0].customName, QStringLiteral("Lead Vox"));
    EXPECT_EQ(mixer.mixerFaders[0].displayLabel(), "Lead Vox");
    // A blank name clears customName, and displayLabel() goes back to the catalogue label.
    vtest::await(mixer.renameMixerFader(mixer.mixerFaders[0], "   "));
    EXPECT_FALSE(mixer.mixerFaders[0].customName);
    EXPECT_EQ(mixer.mixerFaders[0].displayLabel(), "Channel 2");

    // Put in by hand, because no driver runs here to report a mute. Removing the fader drops its
    // value but leaves the mute entry in place, and the checks below hold it to that.
    mixer.mixerMuted.insertOrAssign("input_2", true);
    vtest::await(mixer.removeMixerFader(input2));
    EXPECT_EQ(mixer.mixerFaders, MixerFaderList{bus1});
    EXPECT_FALSE(mixer.mixerValues.contains("input_2"));
    EXPECT_TRUE(mixer.mixerMuted.contains("input_2"));
    EXPECT_EQ(decodeMixerFaders(fixture.settings->getString("mixer_faders")), MixerFaderList{bus1});
    // No mixer is connected, so the periodic publication is not running; this status comes from
    // the change to the list itself.
    EXPECT_TRUE(pumpUntil([&] { return !log.statuses.empty() && log.statuses.back()["faders"].size() == 1u; }));
}

TEST_F(MixerConnectionTest, LoadingANewHostKeepsTheRunningConnection)
{
    vtest::StandInProcess standIn("xair-standin", {"--port", "0"});
    storeMixer("behringerXr18", standIn.port);
    auto& mixer = start();
    ASSERT_TRUE(pumpUntil([&] { return mixer.mixerConnected && !mixer.mixerConnecting; }));
    const MixerDriver* driver = mixer.mixerDriver.get();

    fixture.settings->setString("mixer_host", "127.0.0.2");
    fixture.settings->setString("mixer_faders", encodeMixerFaders({catalogue(MixerModel::behringerXr18, "input_1")}));
    vtest::await(mixer.loadMixerSettings());
    EXPECT_EQ(mixer.mixerSettings.host, "127.0.0.2");
    EXPECT_EQ(mixer.mixerDriver.get(), driver);
    EXPECT_TRUE(mixer.mixerConnected);
    EXPECT_EQ(mixer.mixerStatusMessage, "Connected to Behringer XR18");
    // The fader that came with the settings is read from the running connection.
    EXPECT_TRUE(pumpUntil([&] { return entry(mixer.mixerValues, "input_1") == 0.75; }));
}

// Disposing the controller while a connection attempt is paused must not touch freed state.
TEST_F(MixerConnectionTest, DisposedMidConnectStaysQuiet)
{
    storeMixer("behringerXr18", 9);  // nobody answers: the attempt sits in its pause
    // Puts the default periods back in place of the 20 ms set by the constructor, so a frequent
    // publication does not blur the count below.
    fixture.timing = {};
    // The fixture is used directly because start() waits until initialisation is complete, and
    // here the controller has to go while the attempt is still under way.
    auto& state = fixture.start(false);
    state.mixer->driverFactory.xAirTiming.subscribeDelayMs = 100;
    state.initState();
    ASSERT_TRUE(pumpUntil([&] { return state.mixer->mixerConnecting; }));
    // Destroys the controller; the reference state must not be used from here on.
    fixture.state.reset();
    const std::size_t published = log.statuses.size();
    // 250 ms outlast the 100 ms pause, so a leftover resumption of the attempt would happen within
    // this time.
    pumpFor(250);
    // Nothing of the gone controller publishes, and the abandoned attempt sends no more reports.
    EXPECT_EQ(log.statuses.size(), published);
}

// Fault: every line of a desk message started its own status publication with a full copy of the
// status, all queued before the event loop ran again (100,000 lines took 527 MB).
TEST_F(MixerConnectionTest, ALongMessageFromTheDeskIsPublishedOnce)
{
    QWebSocketServer desk(QStringLiteral("desk"), QWebSocketServer::NonSecureMode);
    ASSERT_TRUE(desk.listen(QHostAddress::LocalHost, 0));
    // Set by the newConnection handler, which runs only while the loop is pumped; hence the check
    // for client in the condition below.
    QWebSocket* client = nullptr;
    QObject::connect(&desk, &QWebSocketServer::newConnection, [&] {
        client = desk.nextPendingConnection();
        client->setParent(&desk);  // a pending connection belongs to whoever takes it
    });
    fixture.timing.mixerStatusPublishMs = 60000;  // only the publications the changes cause
    storeMixer("soundcraftUi24R", desk.serverPort(),
               {catalogue(MixerModel::soundcraftUi24R, "input_1"), catalogue(MixerModel::soundcraftUi24R, "input_2")});
    auto& mixer = start();
    ASSERT_TRUE(pumpUntil([&] { return client && mixer.mixerConnected && !mixer.mixerConnecting; }));
    // Lets the publications caused by connecting drain, so that the count taken next stands still.
    pumpFor(50);
    const std::size_t before = log.statuses.size();

    // The lines alternate between i.0 and i.1, which count from zero and belong to input_1 and
    // input_2. The loop's last value for i.0 comes from i = 19998 and is 0.998; the extra line
    // then sets 0.25, so a status showing 0.25 was built after the whole message had been read.
    QStringList lines;
    for (int i = 0; i < 20000; ++i)
        lines << QStringLiteral("SETD^i.%1.mix^%2").arg(i % 2).arg((i % 1000) / 1000.0);
    lines << QStringLiteral("SETD^i.0.mix^0.25") << QStringLiteral("SETD^i.1.mute^1");
    client->sendTextMessage(QStringLiteral("3:::") + lines.join(QLatin1Char('\n')));
    ASSERT_TRUE(pumpUntil([&] { return entry(mixer.mixerMuted, "input_2") == true; }));
    pumpFor(100);
    // Exactly one more: the changes of one message share a publication, and that publication
    // carries the state they ended in.
    ASSERT_EQ(log.statuses.size(), before + 1);
    EXPECT_EQ(log.statuses.back()["values"]["input_1"], 0.25);
    EXPECT_EQ(log.statuses.back()["muted"]["input_2"], true);
}

// The periodic status publication runs while a mixer is connected and only then, whichever way
// the connection came about: at start-up, by the automatic reconnection after a loss, and by the
// operator's CONNECT after a DISCONNECT. While it runs it publishes the full status, as before.
TEST_F(MixerConnectionTest, ThePeriodicStatusRunsExactlyWhileAMixerIsConnected)
{
    struct Desk {
        const char* model;
        const char* fader;
        std::function<std::unique_ptr<vtest::StandInProcess>(quint16 port)> launch;
        std::function<void(std::unique_ptr<vtest::StandInProcess>&)> drop;
    };
    const auto launch = [](const char* program) {
        return [program](quint16 port) {
            return std::make_unique<vtest::StandInProcess>(QString::fromLatin1(program),
                                                           QStringList{"--port", QString::number(port)});
        };
    };
    const std::vector<Desk> desks = {
        {"behringerXr18", "input_3", launch("xair-standin"),
         [](std::unique_ptr<vtest::StandInProcess>& desk) { desk->command("stop"); }},
        {"soundcraftUi12", "input_1", launch("soundcraft-standin"),
         [](std::unique_ptr<vtest::StandInProcess>& desk) { desk.reset(); }},
    };
    for (const Desk& d : desks) {
        SCOPED_TRACE(d.model);
        fixture.state.reset();
        fixture.settings->setString("mixer_host", "");
        log.statuses.clear();

        // Nothing configured: nothing to publish, and no timer waking the console for it.
        {
            auto& idle = start();
            ASSERT_TRUE(fixture.state->mixerStatusPublishTimer());
            EXPECT_FALSE(fixture.state->mixerStatusPublishTimer()->isActive());
            const std::size_t quiet = log.statuses.size();
            pumpFor(100);
            EXPECT_EQ(log.statuses.size(), quiet);
            EXPECT_FALSE(idle.mixerConnected);
            fixture.state.reset();
        }

        auto desk = d.launch(0);
        ASSERT_TRUE(desk->running());
        const quint16 port = desk->port;
        const MixerModel model
            = d.model == std::string("behringerXr18") ? MixerModel::behringerXr18 : MixerModel::soundcraftUi12;
        storeMixer(d.model, port, {catalogue(model, d.fader)});
        auto& mixer = start();
        QTimer* publication = fixture.state->mixerStatusPublishTimer();
        const auto publishesPeriodically = [&] {
            const std::size_t before = log.statuses.size();
            pumpFor(150);
            EXPECT_GE(log.statuses.size(), before + 3);
            // The meters move on between publications; everything else is what the status is now.
            Value published = log.statuses.back();
            Value now = mixer.mixerStatusMap();
            published.erase("meters");
            now.erase("meters");
            EXPECT_EQ(published.dump(), now.dump());
            EXPECT_EQ(published["connected"], true);
        };

        // Start-up connection.
        ASSERT_TRUE(pumpUntil([&] { return mixer.mixerConnected && !mixer.mixerConnecting; }));
        EXPECT_TRUE(publication->isActive());
        publishesPeriodically();

        // Lost, then found again by the reconnect timer.
        d.drop(desk);
        ASSERT_TRUE(pumpUntil([&] { return !mixer.mixerConnected; }, 3000));
        ASSERT_TRUE(pumpUntil([&] { return !publication->isActive(); }));
        if (desk)
            ASSERT_TRUE(desk->command("start"));
        else
            desk = d.launch(port);
        ASSERT_TRUE(pumpUntil([&] { return mixer.mixerConnected && !mixer.mixerConnecting; }, 3000));
        EXPECT_TRUE(publication->isActive());
        publishesPeriodically();

        // The operator's DISCONNECT and CONNECT.
        vtest::await(mixer.disconnectMixer());
        ASSERT_TRUE(pumpUntil([&] { return !publication->isActive(); }));
        const std::size_t down = log.statuses.size();
        pumpFor(100);
        EXPECT_EQ(log.statuses.size(), down);
        vtest::await(mixer.connectMixer());
        ASSERT_TRUE(pumpUntil([&] { return mixer.mixerConnected && !mixer.mixerConnecting; }, 3000));
        EXPECT_TRUE(publication->isActive());
        publishesPeriodically();
        fixture.state.reset();
    }
}

// Pins the replacement rule: a new attempt first disconnects the driver of the last one, whose
// own "Disconnected" reaches the console before the new driver reports.
TEST_F(MixerConnectionTest, ANewAttemptDisconnectsTheOldDriverFirst)
{
    QUdpSocket silentMixer;
    ASSERT_TRUE(silentMixer.bind(QHostAddress::LocalHost, 0));
    storeMixer("behringerXr18", silentMixer.localPort());
    auto& mixer = start();
    QStringList shown;
    QObject::connect(mixer.mixerStatus, &MixerStatusNotifier::changed,
                     [&shown](const MixerStatusSnapshot& s) { shown << s.message; });
    ASSERT_TRUE(pumpUntil([&] { return mixer.mixerDriver && !mixer.mixerConnecting; }));
    const MixerDriver* first = mixer.mixerDriver.get();
    shown.clear();
    // The silent mixer never identifies: the reconnect timer replaces the driver.
    ASSERT_TRUE(pumpUntil(
        [&] { return mixer.mixerDriver && mixer.mixerDriver.get() != first && !mixer.mixerConnecting; }, 3000));
    const QStringList expected = {"Connecting to Behringer XR18\u2026", "Disconnected",
                                  "OSC transport open; waiting for mixer identification"};
    EXPECT_EQ(shown.mid(0, 3), expected);
}

}  // namespace
