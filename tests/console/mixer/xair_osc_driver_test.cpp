#include "console/mixer/xair_osc_driver.h"
#include "driver_test_support.h"
#include "osc/osc_codec.h"
#include "standin_process.h"

#include <QElapsedTimer>
#include <QFile>
#include <QNetworkDatagram>
#include <QProcess>
#include <QTemporaryDir>
#include <QUdpSocket>
#include <gtest/gtest.h>

namespace {

using namespace vantorel::console;
using vantorel::channels::Value;
using vtest::pumpFor;
using vtest::pumpUntil;

const QString kWaiting = QStringLiteral("OSC transport open; waiting for mixer identification");

using vtest::mixer::fader;

// The shared recorder, with the liveness and read-back reports this driver makes.
struct Recorder : vtest::mixer::Recorder {
    MixerDriverCallbacks callbacks()
    {
        MixerDriverCallbacks c = vtest::mixer::Recorder::callbacks();
        c.onLiveness = [this](bool answering) { events << (answering ? "answering" : "silent"); };
        c.onSynced = [this] { events << "synced"; };
        return c;
    }
};

XAirOscDriver::Timing fastTiming()
{
    XAirOscDriver::Timing t;
    t.probeIntervalMs = 40;
    t.silenceLimitMs = 120;
    t.subscribeDelayMs = 5;
    return t;
}

MixerConnectionSettings loopback(quint16 port, MixerModel model = MixerModel::behringerXr18)
{
    return {model, QStringLiteral("127.0.0.1"), QStringLiteral("/"), port};
}

// What the stand-in answers a query of `address` with, from a client of its own; none if silent.
std::optional<double> queryStandIn(quint16 port, const std::string& address)
{
    QUdpSocket client;
    client.bind(QHostAddress::LocalHost, 0);
    client.writeDatagram(vantorel::osc::OscCodec::encode(address), QHostAddress::LocalHost, port);
    if (!pumpUntil([&] { return client.hasPendingDatagrams(); }, 300))
        return std::nullopt;
    const auto reply = vantorel::osc::OscCodec::decode(client.receiveDatagram().data());
    if (reply.address != address || reply.arguments.empty())
        return std::nullopt;
    if (const auto* d = std::get_if<double>(&reply.arguments.front()))
        return *d;
    if (const auto* i = std::get_if<std::int32_t>(&reply.arguments.front()))
        return *i;
    return std::nullopt;
}

TEST(XAirOscDriverTest, AddressesByFaderKind)
{
    struct Case {
        MixerFaderDefinition definition;
        const char* level;
        const char* mute;
    };
    // Checked against the X Air remote-control protocol's parameter list: every fader and "on"
    // switch below is one the mixer has.
    const std::vector<Case> cases = {
        {fader(MixerFaderKind::input, 3), "/ch/03/mix/fader", "/ch/03/mix/on"},
        {fader(MixerFaderKind::input, 12), "/ch/12/mix/fader", "/ch/12/mix/on"},
        {fader(MixerFaderKind::main, 0), "/lr/mix/fader", "/lr/mix/on"},
        {fader(MixerFaderKind::bus, 3), "/bus/3/mix/fader", "/bus/3/mix/on"},
        {fader(MixerFaderKind::fxReturn, 2), "/rtn/2/mix/fader", "/rtn/2/mix/on"},
        {fader(MixerFaderKind::auxInput, 1), "/rtn/aux/mix/fader", "/rtn/aux/mix/on"},
        // Sends 01-06 of a channel feed the aux buses; FX 1-4 are sends 07-10.
        {fader(MixerFaderKind::fxSend, 12, 4), "/ch/12/mix/10/level", nullptr},
        {fader(MixerFaderKind::fxSend, 3, 1), "/ch/03/mix/07/level", nullptr},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(XAirOscDriver::levelAddress(c.definition), QString::fromLatin1(c.level));
        EXPECT_EQ(XAirOscDriver::muteAddress(c.definition),
                  c.mute ? std::optional<QString>(QString::fromLatin1(c.mute)) : std::nullopt);
    }
}

// A bare socket playing the mixer, to see the exact datagrams the driver sends.
struct FakeMixer {
    FakeMixer() { socket.bind(QHostAddress::LocalHost, 0); }
    vantorel::osc::OscMessage next()
    {
        if (!pumpUntil([&] { return socket.hasPendingDatagrams(); }, 2000))
            return {"<nothing>", {}};
        last = socket.receiveDatagram();
        return vantorel::osc::OscCodec::decode(last.data());
    }
    void answer(const std::string& address, const std::vector<Value>& args = {})
    {
        socket.writeDatagram(vantorel::osc::OscCodec::encode(address, args), last.senderAddress(), last.senderPort());
    }
    QUdpSocket socket;
    QNetworkDatagram last;
};

TEST(XAirOscDriverTest, SendsClampedLevelsMutesAndQueries)
{
    FakeMixer mixer;
    XAirOscDriver driver(fastTiming());
    Recorder recorder;
    vtest::awaitOrThrow(driver.connect(loopback(mixer.socket.localPort()), recorder.callbacks()));
    EXPECT_EQ(mixer.next().address, "/xinfo");
    EXPECT_EQ(mixer.next().address, "/xremote");
    const auto meters = mixer.next();
    EXPECT_EQ(meters.address, "/meters");
    EXPECT_EQ(meters.arguments, std::vector<vantorel::osc::OscArgument>{std::string("/meters/1")});
    EXPECT_EQ(recorder.events, QStringList{"down " + kWaiting});

    struct Case {
        std::function<QCoro::Task<>()> call;
        std::string address;
        std::vector<vantorel::osc::OscArgument> arguments;
    };
    const auto in3 = fader(MixerFaderKind::input, 3);
    const std::vector<Case> cases = {
        {[&] { return driver.setFader(in3, 1.7); }, "/ch/03/mix/fader", {1.0}},
        {[&] { return driver.setFader(in3, -0.2); }, "/ch/03/mix/fader", {0.0}},
        {[&] { return driver.setFader(fader(MixerFaderKind::fxSend, 12, 4), 0.5); }, "/ch/12/mix/10/level", {0.5}},
        {[&] { return driver.setMute(in3, true); }, "/ch/03/mix/on", {std::int32_t{0}}},
        {[&] { return driver.setMute(in3, false); }, "/ch/03/mix/on", {std::int32_t{1}}},
        {[&] { return driver.setMute(fader(MixerFaderKind::main, 0), true); }, "/lr/mix/on", {std::int32_t{0}}},
        {[&] { return driver.setMute(fader(MixerFaderKind::bus, 2), true); }, "/bus/2/mix/on", {std::int32_t{0}}},
        {[&] { return driver.setMute(fader(MixerFaderKind::fxReturn, 4), false); }, "/rtn/4/mix/on", {std::int32_t{1}}},
        // A query reads the level and the mute.
        {[&]() -> QCoro::Task<> { co_await driver.getFader(fader(MixerFaderKind::bus, 3)); }, "/bus/3/mix/fader", {}},
        {[]() -> QCoro::Task<> { co_return; }, "/bus/3/mix/on", {}},
    };
    for (const auto& c : cases) {
        vtest::awaitOrThrow(c.call());
        const auto sent = mixer.next();
        EXPECT_EQ(sent.address, c.address);
        EXPECT_EQ(sent.arguments, c.arguments) << c.address;
    }

    // Mute on a fader without a mute address fails, sends nothing, and still registers it.
    const auto send = fader(MixerFaderKind::fxSend, 2, 1);
    try {
        vtest::awaitOrThrow(driver.setMute(send, true));
        ADD_FAILURE() << "muted an FX send";
    } catch (const MixerError& e) {
        EXPECT_EQ(e.kind(), MixerError::Kind::unsupportedOperation);
        EXPECT_STREQ(e.what(), "Mute control is not available for FX sends on this mixer.");
    }
    pumpFor(20);
    while (mixer.socket.hasPendingDatagrams()) {
        const auto d = mixer.next();
        EXPECT_TRUE(d.address == "/xinfo" || d.address == "/bus/3/mix/fader" || d.address == "/bus/3/mix/on")
            << d.address;
    }
    EXPECT_EQ(driver.registeredFaders().back().id, send.id);
}

TEST(XAirOscDriverTest, ReportsOnlyRegisteredFadersAndOnlyFromTheMixer)
{
    FakeMixer mixer;
    auto timing = fastTiming();
    timing.probeIntervalMs = 60000;  // no probes in the middle of the sequence
    XAirOscDriver driver(timing);
    Recorder recorder;
    vtest::awaitOrThrow(driver.connect(loopback(mixer.socket.localPort()), recorder.callbacks()));
    mixer.next();
    vtest::awaitOrThrow(driver.getFader(fader(MixerFaderKind::input, 3)));
    vtest::awaitOrThrow(driver.getFader(fader(MixerFaderKind::main, 0)));
    recorder.events.clear();

    mixer.answer("/ch/03/mix/fader", {Value(0.25)});
    mixer.answer("/ch/03/mix/fader", {Value(1.5)});
    mixer.answer("/ch/03/mix/on", {Value(0)});
    mixer.answer("/ch/03/mix/on", {Value(1)});
    mixer.answer("/ch/03/mix/on", {Value(0.3)});
    mixer.answer("/ch/09/mix/fader", {Value(0.5)});  // nobody registered
    mixer.answer("/lr/mix/fader", {Value("loud")});  // text: ignored
    mixer.answer("/lr/mix/fader");                   // no arguments: ignored
    mixer.socket.writeDatagram(QByteArray("garbage"), mixer.last.senderAddress(), mixer.last.senderPort());
    mixer.answer("/lr/mix/fader", {Value(1)});

    // Someone else on the network pretending to be the mixer is not listened to.
    QUdpSocket stranger;
    stranger.bind(QHostAddress::LocalHost, 0);
    stranger.writeDatagram(vantorel::osc::OscCodec::encode("/ch/03/mix/fader", {Value(0.9)}),
                           mixer.last.senderAddress(), mixer.last.senderPort());
    stranger.writeDatagram(vantorel::osc::OscCodec::encode("/xinfo"), mixer.last.senderAddress(),
                           mixer.last.senderPort());

    ASSERT_TRUE(pumpUntil([&] { return recorder.events.contains("level main 1"); }))
        << recorder.events.join(", ").toStdString();
    pumpFor(50);
    EXPECT_EQ(recorder.events,
              (QStringList{"level input_3 0.25", "level input_3 1", "mute input_3 1", "mute input_3 0",
                           "mute input_3 1", "level main 1"}));
}

TEST(XAirOscDriverTest, ConnectFailuresAndDisconnect)
{
    XAirOscDriver driver(fastTiming());
    Recorder recorder;
    // Never connected, no callbacks: disconnect reports nothing.
    vtest::awaitOrThrow(driver.disconnect());
    EXPECT_TRUE(recorder.events.isEmpty());

    try {
        vtest::awaitOrThrow(driver.setFader(fader(MixerFaderKind::input, 1), 0.5));
        ADD_FAILURE() << "sent without a socket";
    } catch (const MixerError& e) {
        EXPECT_EQ(e.kind(), MixerError::Kind::state);
        EXPECT_STREQ(e.what(), "Mixer is not connected");
    }

    for (const QString host :
         {"mixer.local", "192.168.1.256", "", "300.1.1.1", "1.2.3.4.5", "1", "127.1", "0x7f.0.0.1"}) {
        try {
            vtest::awaitOrThrow(
                driver.connect({MixerModel::behringerXr18, host, "/", std::nullopt}, recorder.callbacks()));
            ADD_FAILURE() << "connected to " << host.toStdString();
        } catch (const MixerError& e) {
            EXPECT_EQ(e.kind(), MixerError::Kind::invalidAddress) << host.toStdString();
        }
    }
    EXPECT_EQ(driver.mixerPort(), 10024);

    FakeMixer mixer;
    vtest::awaitOrThrow(driver.connect(loopback(mixer.socket.localPort()), recorder.callbacks()));
    vtest::awaitOrThrow(driver.getFader(fader(MixerFaderKind::input, 1)));
    recorder.events.clear();
    vtest::awaitOrThrow(driver.disconnect());
    EXPECT_EQ(recorder.events, QStringList{"down Disconnected"});
    EXPECT_TRUE(driver.registeredFaders().isEmpty());
    EXPECT_EQ(driver.localPort(), 0);
}

class XAirStandInTest : public ::testing::Test {
protected:
    vtest::StandInProcess standIn{QStringLiteral("xair-standin"), {"--port", "0"}};
};

TEST_F(XAirStandInTest, IdentifiesWithinTheSubscribePause)
{
    ASSERT_TRUE(standIn.running());
    auto timing = fastTiming();
    timing.subscribeDelayMs = 1000;  // long enough that the reply lands inside it even on a busy machine
    XAirOscDriver driver(timing);
    Recorder recorder;
    vtest::awaitOrThrow(driver.connect(loopback(standIn.port), recorder.callbacks()));
    EXPECT_EQ(recorder.events, QStringList{"up Connected to Behringer XR18"});
    pumpFor(100);
    EXPECT_EQ(recorder.count("down " + kWaiting), 0);
}

TEST_F(XAirStandInTest, PushedChangesReachRegisteredFaders)
{
    ASSERT_TRUE(standIn.running());
    XAirOscDriver driver(fastTiming());
    Recorder recorder;
    vtest::awaitOrThrow(driver.connect(loopback(standIn.port, MixerModel::midasMr18), recorder.callbacks()));
    ASSERT_TRUE(pumpUntil([&] { return recorder.events.contains("up Connected to Midas MR18"); }));

    // Registering queries the current value, which the stand-in answers. Bus send 2 and FX send 2
    // of channel 3 hold different levels: the FX-send fader must read the FX one.
    standIn.command("set /ch/03/mix/02/level 0.125");
    standIn.command("set /ch/03/mix/08/level 0.625");
    vtest::awaitOrThrow(driver.getFader(fader(MixerFaderKind::input, 3)));
    vtest::awaitOrThrow(driver.getFader(fader(MixerFaderKind::fxSend, 3, 2)));
    ASSERT_TRUE(pumpUntil([&] { return recorder.events.contains("level input_3 0.75"); }));
    ASSERT_TRUE(pumpUntil([&] { return recorder.events.contains("level fx_send_3_2 0.625"); }));
    EXPECT_FALSE(recorder.events.contains("level fx_send_3_2 0.125"));

    // Changes made on the mixer by someone else are pushed to us after /xremote.
    standIn.command("set /ch/03/mix/fader 0.5");
    standIn.command("set /ch/03/mix/on 0");
    standIn.command("set /ch/03/mix/08/level 0.25");
    standIn.command("set /ch/04/mix/fader 0.5");
    ASSERT_TRUE(pumpUntil([&] { return recorder.events.contains("level fx_send_3_2 0.25"); }));
    EXPECT_EQ(recorder.count("level input_3 0.5"), 1);
    EXPECT_EQ(recorder.count("mute input_3 1"), 1);
    EXPECT_FALSE(recorder.events.join(',').contains("input_4"));

    // Our own change is not echoed back to us.
    recorder.events.clear();
    vtest::awaitOrThrow(driver.setFader(fader(MixerFaderKind::input, 3), 0.1));
    pumpFor(100);
    EXPECT_FALSE(recorder.events.join(',').contains("level input_3"));

    // Our FX-send move lands on the mixer's FX send, not on the bus send of the same number.
    vtest::awaitOrThrow(driver.setFader(fader(MixerFaderKind::fxSend, 3, 2), 0.375));
    EXPECT_TRUE(pumpUntil([&] { return queryStandIn(standIn.port, "/ch/03/mix/08/level") == 0.375; }));
    EXPECT_EQ(queryStandIn(standIn.port, "/ch/03/mix/02/level"), 0.125);
}

// Fault: the X Air FX-send address used the send number as given, which on the mixer is an aux
// bus send; the stand-in answers only addresses a real mixer has, so a made-up one reads nothing.
TEST_F(XAirStandInTest, AnswersOnlyAddressesTheMixerHas)
{
    ASSERT_TRUE(standIn.running());
    for (const char* address : {"/ch/03/mix/07/level", "/ch/16/mix/fader", "/bus/6/mix/fader", "/rtn/aux/mix/fader"})
        EXPECT_TRUE(queryStandIn(standIn.port, address).has_value()) << address;
    for (const char* address :
         {"/ch/03/mix/11/level", "/ch/17/mix/fader", "/ch/3/mix/fader", "/bus/7/mix/fader", "/ch/03/mix/fx/1/level"})
        EXPECT_FALSE(queryStandIn(standIn.port, address).has_value()) << address;
}

// The stand-in answers as the mixer's remote-control protocol says: /info and /status to the
// sender, a set only when the value is in range and of the parameter's type, and a change echoed
// to its own sender only with --echo.
TEST(XAirStandIn, AnswersAndRefusesAsTheMixerDoes)
{
    for (const bool echo : {false, true}) {
        SCOPED_TRACE(echo);
        QStringList options{"--port", "0"};
        if (echo)
            options << "--echo";
        vtest::StandInProcess standIn(QStringLiteral("xair-standin"), options);
        ASSERT_TRUE(standIn.running());
        QUdpSocket client;
        client.bind(QHostAddress::LocalHost, 0);
        const auto ask = [&](const std::string& address, const std::vector<Value>& args = {}) {
            while (client.hasPendingDatagrams())
                client.receiveDatagram();
            client.writeDatagram(vantorel::osc::OscCodec::encode(address, args), QHostAddress::LocalHost, standIn.port);
            std::optional<vantorel::osc::OscMessage> reply;
            if (pumpUntil([&] { return client.hasPendingDatagrams(); }, 300))
                reply = vantorel::osc::OscCodec::decode(client.receiveDatagram().data());
            return reply;
        };
        using Args = std::vector<vantorel::osc::OscArgument>;
        EXPECT_EQ(ask("/info")->arguments,
                  (Args{std::string("V0.04"), std::string("XR18-5E-91-5A"), std::string("XR18"), std::string("1.17")}));
        EXPECT_EQ(ask("/status")->arguments,
                  (Args{std::string("active"), std::string("127.0.0.1"), std::string("XR18-5E-91-5A")}));

        const struct {
            std::string address;
            Value sent;
            vantorel::osc::OscArgument kept;
        } sets[] = {
            {"/ch/01/mix/fader", Value(0.25), 0.25},
            {"/ch/01/mix/fader", Value(1.7), 0.25},          // out of range: ignored
            {"/ch/01/mix/fader", Value(1), 0.25},            // an integer for a float: ignored
            {"/ch/01/mix/on", Value(0), std::int32_t{0}},    //
            {"/ch/01/mix/on", Value(2), std::int32_t{0}},    // not a switch position
            {"/ch/01/mix/on", Value(1.0), std::int32_t{0}},  // a float for an integer
        };
        ASSERT_TRUE(ask("/xremote") == std::nullopt);
        for (const auto& set : sets) {
            SCOPED_TRACE(set.address + " " + set.sent.dump());
            const auto echoed = ask(set.address, {set.sent});
            const bool applied = set.sent.is_number_float() == std::holds_alternative<double>(set.kept)
                && set.sent
                    == (std::holds_alternative<double>(set.kept) ? Value(std::get<double>(set.kept))
                                                                 : Value(std::get<std::int32_t>(set.kept)));
            EXPECT_EQ(echoed.has_value(), echo && applied);
            EXPECT_EQ(ask(set.address)->arguments, Args{set.kept});
        }
    }

    // A state file with a value the mixer would refuse does not start.
    QTemporaryDir dir;
    QFile state(dir.filePath("state"));
    ASSERT_TRUE(state.open(QIODevice::WriteOnly));
    state.write("/ch/01/mix/fader 0.5\n/ch/02/mix/fader 1.5\n");
    state.close();
    QProcess refused;
    refused.start(vtest::binaryPath("bin/xair-standin"), {"--port", "0", "--state", state.fileName()});
    ASSERT_TRUE(refused.waitForFinished(5000));
    EXPECT_EQ(refused.exitCode(), 2);
    EXPECT_TRUE(refused.readAllStandardError().contains(":2: not a value the mixer takes"));
}

// Pins the liveness rules on a clock the test moves: a probe every tick, silence reported once
// the limit has passed since the last datagram (not before), subscriptions renewed on their own
// period, and a mixer heard again is resubscribed and read back before the faders count as synced.
TEST(XAirOscDriverTest, ProbesNoticeSilenceAndAReturnIsReadBack)
{
    FakeMixer mixer;
    const auto start = std::chrono::steady_clock::now();
    std::chrono::milliseconds elapsed{0};
    auto timing = fastTiming();
    timing.probeIntervalMs = 100;
    timing.silenceLimitMs = 2000;
    XAirOscDriver driver(timing, [&] { return start + elapsed; });
    Recorder recorder;
    vtest::awaitOrThrow(driver.connect(loopback(mixer.socket.localPort()), recorder.callbacks()));
    EXPECT_EQ(mixer.next().address, "/xinfo");
    mixer.answer("/xinfo", {Value("127.0.0.1"), Value("XR18-5E-91-5A"), Value("XR18"), Value("1.17")});
    EXPECT_EQ(mixer.next().address, "/xremote");
    EXPECT_EQ(mixer.next().address, "/meters");
    ASSERT_TRUE(pumpUntil([&] { return recorder.events.contains("up Connected to Behringer XR18"); }));
    vtest::awaitOrThrow(driver.getFader(fader(MixerFaderKind::input, 2)));
    EXPECT_EQ(mixer.next().address, "/ch/02/mix/fader");
    EXPECT_EQ(mixer.next().address, "/ch/02/mix/on");
    mixer.answer("/ch/02/mix/fader", {Value(0.5)});
    mixer.answer("/ch/02/mix/on", {Value(1)});
    ASSERT_TRUE(pumpUntil([&] { return recorder.events.contains("synced"); }));
    EXPECT_EQ(recorder.take(),
              (QStringList{"down " + kWaiting, "up Connected to Behringer XR18", "level input_2 0.5", "mute input_2 0",
                           "synced"}));

    // Each row: the clock at the tick, what the driver sends then, what it reports.
    struct Tick {
        int ms;
        std::vector<std::string> sent;
        QStringList reported;
    };
    const std::vector<Tick> ticks = {
        {1000, {"/xinfo"}, {}},
        {2000, {"/xinfo"}, {}},  // exactly at the limit: not yet
        {2001, {"/xinfo"}, {"silent"}},
        {3000, {"/xinfo"}, {}},  // reported once
        {8000, {"/xinfo", "/xremote", "/meters"}, {}},
    };
    for (const Tick& t : ticks) {
        SCOPED_TRACE(t.ms);
        elapsed = std::chrono::milliseconds(t.ms);
        for (const auto& address : t.sent)
            EXPECT_EQ(mixer.next().address, address);
        EXPECT_EQ(recorder.take(), t.reported);
    }

    // Heard again: resubscribed, every fader asked again, synced only once both answers came.
    mixer.answer("/xinfo", {Value("127.0.0.1"), Value("XR18-5E-91-5A"), Value("XR18"), Value("1.17")});
    for (const char* address : {"/xremote", "/meters", "/ch/02/mix/fader", "/ch/02/mix/on"})
        EXPECT_EQ(mixer.next().address, address);
    EXPECT_EQ(recorder.take(), QStringList{"answering"});
    mixer.answer("/ch/02/mix/fader", {Value(0.25)});
    ASSERT_TRUE(pumpUntil([&] { return recorder.events.contains("level input_2 0.25"); }));
    EXPECT_FALSE(recorder.events.contains("synced"));
    mixer.answer("/ch/02/mix/on", {Value(0)});
    ASSERT_TRUE(pumpUntil([&] { return recorder.events.contains("synced"); }));
    EXPECT_EQ(recorder.take(), (QStringList{"level input_2 0.25", "mute input_2 1", "synced"}));
}

// Silence is noticed when the limit runs out after the last answer, not at the probe after it:
// with a probe a second the operator would otherwise wait up to a second longer.
TEST(XAirOscDriverTest, SilenceIsNoticedWhenTheLimitRunsOut)
{
    FakeMixer mixer;
    auto timing = fastTiming();
    timing.probeIntervalMs = 3000;
    timing.silenceLimitMs = 200;
    XAirOscDriver driver(timing);
    Recorder recorder;
    vtest::awaitOrThrow(driver.connect(loopback(mixer.socket.localPort()), recorder.callbacks()));
    EXPECT_EQ(mixer.next().address, "/xinfo");
    QElapsedTimer quiet;
    mixer.answer("/xinfo", {Value("127.0.0.1"), Value("XR18-5E-91-5A"), Value("XR18"), Value("1.17")});
    quiet.start();
    ASSERT_TRUE(pumpUntil([&] { return recorder.events.contains("up Connected to Behringer XR18"); }));
    ASSERT_TRUE(pumpUntil([&] { return recorder.events.contains("silent"); }, 2500));
    EXPECT_GE(quiet.elapsed(), 200);
    EXPECT_LT(quiet.elapsed(), 2500) << "noticed only by a probe";
}

// The /meters/1 batch: a little-endian count and 16-bit values in 1/256 dB; inputs sit at 0-15,
// buses at 26-31 and the main mix at 36/37 (the louder side shown). A count larger than the
// blob holds reads only what is there.
TEST(XAirOscDriverTest, MeterBatchesLightTheRegisteredFaders)
{
    FakeMixer mixer;
    auto timing = fastTiming();
    timing.probeIntervalMs = 60000;
    XAirOscDriver driver(timing);
    Recorder recorder;
    vtest::awaitOrThrow(driver.connect(loopback(mixer.socket.localPort()), recorder.callbacks()));
    mixer.next();
    for (const auto& f :
         {fader(MixerFaderKind::input, 3), fader(MixerFaderKind::bus, 2), fader(MixerFaderKind::main, 0),
          fader(MixerFaderKind::fxReturn, 1), fader(MixerFaderKind::input, 16)})
        vtest::awaitOrThrow(driver.getFader(f));
    recorder.events.clear();

    const auto batch = [](std::uint32_t count, const std::vector<std::pair<int, int>>& values, int length) {
        std::vector<std::uint8_t> blob(4 + 2 * static_cast<std::size_t>(length), 0);
        for (int k = 0; k < 4; ++k)
            blob[static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(count >> (8 * k));
        for (int k = 0; k < length; ++k) {
            const auto v = static_cast<std::uint16_t>(static_cast<std::int16_t>(-90 * 256));
            blob[4 + 2 * static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(v & 0xFF);
            blob[5 + 2 * static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(v >> 8);
        }
        for (const auto& [position, db] : values) {
            if (position >= length)  // a value past the cut is not in the blob at all
                continue;
            const auto v = static_cast<std::uint16_t>(static_cast<std::int16_t>(db * 256));
            blob[4 + 2 * static_cast<std::size_t>(position)] = static_cast<std::uint8_t>(v & 0xFF);
            blob[5 + 2 * static_cast<std::size_t>(position)] = static_cast<std::uint8_t>(v >> 8);
        }
        return Value::binary(std::move(blob));
    };
    mixer.answer("/meters/1", {batch(40, {{2, -30}, {27, -15}, {36, -60}, {37, -6}, {15, 3}}, 40)});
    ASSERT_TRUE(pumpUntil([&] { return recorder.events.size() >= 4; }));
    pumpFor(30);
    EXPECT_EQ(recorder.take(),
              (QStringList{"meter input_3 0.5", "meter bus_2 0.75", "meter main 0.9", "meter input_16 1"}));

    mixer.answer("/meters/1", {batch(40, {{2, 0}, {15, -30}}, 8)});  // cut after input 8
    ASSERT_TRUE(pumpUntil([&] { return !recorder.events.isEmpty(); }));
    pumpFor(30);
    EXPECT_EQ(recorder.take(), QStringList{"meter input_3 1"});
}

TEST_F(XAirStandInTest, StoppedAndStartedAgainItIsReadBack)
{
    ASSERT_TRUE(standIn.running());
    XAirOscDriver driver(fastTiming());
    Recorder recorder;
    vtest::awaitOrThrow(driver.connect(loopback(standIn.port), recorder.callbacks()));
    ASSERT_TRUE(pumpUntil([&] { return recorder.events.contains("up Connected to Behringer XR18"); }, 2000));
    vtest::awaitOrThrow(driver.getFader(fader(MixerFaderKind::bus, 1)));
    ASSERT_TRUE(pumpUntil([&] { return recorder.events.contains("synced"); }, 2000));
    EXPECT_TRUE(recorder.events.contains("mute bus_1 0"));

    ASSERT_TRUE(standIn.command("stop"));
    ASSERT_TRUE(pumpUntil([&] { return recorder.count("silent") > 0; }, 2000));
    pumpFor(300);
    EXPECT_EQ(recorder.count("silent"), 1);
    recorder.events.clear();
    ASSERT_TRUE(standIn.command("set /bus/1/mix/on 0"));
    ASSERT_TRUE(standIn.command("start"));
    ASSERT_TRUE(pumpUntil([&] { return recorder.events.contains("synced"); }, 2000));
    EXPECT_EQ(recorder.events.first(), "answering");
    EXPECT_TRUE(recorder.events.contains("mute bus_1 1"));
}

}  // namespace
