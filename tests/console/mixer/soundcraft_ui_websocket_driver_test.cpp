#include "console/mixer/soundcraft_ui_websocket_driver.h"
#include "driver_test_support.h"
#include "standin_process.h"

#include <QTcpServer>
#include <QWebSocket>
#include <QWebSocketServer>
#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace {

using namespace vantorel::console;
using vtest::awaitOrThrow;
using vtest::pumpFor;
using vtest::pumpUntil;

using vtest::mixer::fader;
using vtest::mixer::fastTiming;
using vtest::mixer::Recorder;

MixerConnectionSettings loopback(quint16 port, QString path = "/")
{
    return {MixerModel::soundcraftUi24R, QStringLiteral("127.0.0.1"), std::move(path), port};
}

TEST(SoundcraftUiDriverTest, PathsAndLevelTexts)
{
    struct Case {
        MixerFaderDefinition definition;
        const char* level;
        const char* mute;
    };
    for (const auto& c : std::vector<Case>{
             {fader(MixerFaderKind::input, 1), "i.0.mix", "i.0.mute"},
             {fader(MixerFaderKind::main, 0), "m.mix", ""},  // the mixer's main has no mute
             {fader(MixerFaderKind::bus, 2), "a.1.mix", "a.1.mute"},
             {fader(MixerFaderKind::fxReturn, 4), "f.3.mix", "f.3.mute"},
             {fader(MixerFaderKind::auxInput, 1), "l.0.mix", "l.0.mute"},
             {fader(MixerFaderKind::fxSend, 3, 2), "i.2.fx.1.value", "i.2.fx.1.mute"},
             // Indices at the ends of int give their number without overflow.
             {fader(MixerFaderKind::input, std::numeric_limits<int>::min()), "i.-2147483649.mix", "i.-2147483649.mute"},
             {fader(MixerFaderKind::fxSend, 1, std::numeric_limits<int>::min()), "i.0.fx.-2147483649.value",
              "i.0.fx.-2147483649.mute"},
         }) {
        EXPECT_EQ(SoundcraftUiWebSocketDriver::levelPath(c.definition), QString::fromLatin1(c.level));
        EXPECT_EQ(SoundcraftUiWebSocketDriver::mutePath(c.definition), QString::fromLatin1(c.mute));
    }
    for (const auto& [v, text] : std::vector<std::pair<double, QString>>{{0.0, "0.0"},
                                                                         {0.5, "0.5"},
                                                                         {1.0, "1.0"},
                                                                         {0.7529411764705882, "0.7529411764705882"},
                                                                         {0.1, "0.1"},
                                                                         {1e-7, "0.0000001"},
                                                                         {0.3, "0.3"}})
        EXPECT_EQ(SoundcraftUiWebSocketDriver::formatLevel(v), text) << v;
}

// Lines straight into the decoder of a driver that never connected: nothing needs answering.
TEST(SoundcraftUiDriverTest, DecodesParameterLinesAndStereoLinks)
{
    SoundcraftUiWebSocketDriver driver(fastTiming());
    Recorder r;
    // Callbacks come with connect; a refused connect still leaves them in place.
    try {
        awaitOrThrow(driver.connect(loopback(1), r.callbacks()));
    } catch (const MixerError&) {
    }
    for (int i : {1, 2, 5})
        awaitOrThrow(driver.getFader(fader(MixerFaderKind::input, i)));
    awaitOrThrow(driver.getFader(fader(MixerFaderKind::bus, 2)));
    awaitOrThrow(driver.getFader(fader(MixerFaderKind::fxSend, 3, 2)));
    r.take();

    struct Case {
        const char* message;
        QStringList events;
    };
    const std::vector<Case> cases = {
        {"SETD^i.4.mix^0.25", {"level input_5 0.25"}},
        {"3:::SETD^I.4.MIX^0.75", {"level input_5 0.75"}},
        {"3:::SETD^i.4.mix^7", {"level input_5 1"}},
        {"3:::SETD^i.4.mute^1\r\n3:::SETD^i.4.mute^0.2", {"mute input_5 1", "mute input_5 0"}},
        {"3:::SETD^a.1.mix^0.4", {"level bus_2 0.4"}},
        {"3:::SETD^a.1.mute^1", {"mute bus_2 1"}},
        {"3:::SETD^i.2.fx.1.value^0.6", {"level fx_send_3_2 0.6"}},
        {"3:::SETD^i.2.fx.1^0.6", {}},  // not a parameter the mixer has
        {"3:::SETD^i.2.fx.1.mute^1", {"mute fx_send_3_2 1"}},
        {"SETD^a.3.mix^0.4", {}},                    // nobody registered
        {"SETD^i.4.mix", {}},                        // two parts
        {"SETD^i.4.mix^loud", {}},                   // not a number
        {"SETD^i.4.mix^nan\nSETD^i.4.mix^inf", {}},  // not finite
        {"SETS^i.4.name^Vox", {}},
        {"SETD^i.99999999999.mix^0.5", {}},
        {"   \n\n", {}},
        // Link 1+2: both report linked. The mixer reports each side itself: a level reaches the
        // channel it names, never copied to the partner (it would show what the mixer lacks).
        {"3:::SETD^i.0.stereoIndex^0", {"link input_2 1", "link input_1 1"}},
        {"SETD^i.1.mix^0.3", {"level input_2 0.3"}},
        {"SETD^i.0.stereoindex^-1", {"link input_2 0", "link input_1 0"}},
        {"SETD^i.1.mix^0.2", {"level input_2 0.2"}},
        // Linking from the second channel: stereoIndex 1 pairs with the channel below.
        {"SETD^i.1.stereoIndex^1", {"link input_1 1", "link input_2 1"}},
        // Halves round away from zero: 0.5 is 1 (pair with the channel below), -0.4 is 0. Taking
        // channel 2 (index 1) into a new pair with 3 unlinks its old partner first.
        {"SETD^i.1.stereoIndex^-0.4", {"link input_1 0", "link input_2 1"}},
    };
    for (const auto& c : cases) {
        driver.handleMessage(QString::fromLatin1(c.message));
        EXPECT_EQ(r.take(), c.events) << c.message;
    }
    EXPECT_EQ(driver.stereoPartner(1), 2);
    EXPECT_EQ(driver.stereoPartner(2), 1);
    EXPECT_FALSE(driver.stereoPartner(0));

    // getFader reports link and cached values, for a bus registered after the mixer's report as
    // for an input: the state arrives on connecting, before the console registers its faders.
    awaitOrThrow(driver.getFader(fader(MixerFaderKind::input, 2)));
    EXPECT_EQ(r.take(), (QStringList{"link input_2 1", "level input_2 0.2"}));
    driver.handleMessage("SETD^a.5.mix^0.9\nSETD^a.5.mute^1");
    awaitOrThrow(driver.getFader(fader(MixerFaderKind::bus, 6)));
    EXPECT_EQ(r.take(), (QStringList{"link bus_6 0", "level bus_6 0.9", "mute bus_6 1"}));
}

QString meterFrame(int inputCount, int length, int firstLevel = 12)
{
    QByteArray frame(length, '\0');
    frame[0] = static_cast<char>(inputCount);
    for (int k = 0; 10 + 6 * k < length; ++k)
        frame[10 + 6 * k] = static_cast<char>(firstLevel * (k + 1));
    return QStringLiteral("3:::VU2^") + QString::fromLatin1(frame.toBase64());
}

TEST(SoundcraftUiDriverTest, MeterFramesReachOnlyInputFadersOfTheirChannel)
{
    SoundcraftUiWebSocketDriver driver(fastTiming());
    Recorder r;
    try {
        awaitOrThrow(driver.connect(loopback(1), r.callbacks()));
    } catch (const MixerError&) {
    }
    for (int i = 1; i <= 12; ++i)
        awaitOrThrow(driver.getFader(fader(MixerFaderKind::input, i)));
    awaitOrThrow(driver.getFader(fader(MixerFaderKind::bus, 1)));
    awaitOrThrow(driver.getFader(fader(MixerFaderKind::fxSend, 1, 1)));
    r.take();
    vtest::LogCapture log;

    // Byte 0 says 12 inputs but 50 bytes hold only seven blocks (k = 6 needs 6 × 6 + 14 = 50).
    driver.handleMessage(meterFrame(12, 50));
    const QStringList meters = r.take();
    ASSERT_EQ(meters.size(), 7) << meters.join(", ").toStdString();
    EXPECT_EQ(meters.first(), QStringLiteral("meter input_1 %1").arg(12 * 0.004167508166392142));
    EXPECT_EQ(meters.last(), QStringLiteral("meter input_7 %1").arg(84 * 0.004167508166392142));
    EXPECT_TRUE(log.containsPrefix("VU PAYLOAD DIAGNOSTIC: length=50, inputCount=12, bytes=0c 00 00 00"));

    driver.handleMessage(meterFrame(12, 49));  // one byte short of the seventh block
    EXPECT_EQ(r.take().size(), 6);

    // 250 and 500 % 256 = 244: both at the top. Ended as a line, as the mixer may send it.
    driver.handleMessage(meterFrame(2, 26, 250) + "\r\n");
    EXPECT_EQ(r.take(), (QStringList{"meter input_1 1", "meter input_2 1"}));

    for (const QString& bad : QStringList{"VU2^", "VU2^AAAA", "VU2^not*base64!", meterFrame(3, 7)})
        driver.handleMessage(bad);
    EXPECT_TRUE(r.take().isEmpty());
    // The payload line is written at most once per five seconds.
    EXPECT_EQ(log.lines().filter("VU PAYLOAD DIAGNOSTIC").size(), 1);
}

// A bare WebSocket server playing the mixer, to see the exact texts the driver sends.
struct FakeMixer {
    FakeMixer()
    {
        server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server, &QWebSocketServer::newConnection, &server, [this] {
            client = server.nextPendingConnection();
            client->setParent(&server);  // ours to free; the server's lifetime will do
            QObject::connect(client, &QWebSocket::textMessageReceived, client,
                             [this](const QString& m) { received << m; });
        });
    }
    QStringList sets() const { return received.filter("SETD"); }
    QWebSocketServer server{QStringLiteral("fake"), QWebSocketServer::NonSecureMode};
    QWebSocket* client = nullptr;
    QStringList received;
};

TEST(SoundcraftUiDriverTest, SpeaksTheMixersTextProtocol)
{
    FakeMixer mixer;
    SoundcraftUiWebSocketDriver driver(fastTiming());
    Recorder r;
    awaitOrThrow(driver.connect(loopback(mixer.server.serverPort(), "ws"), r.callbacks()));
    EXPECT_EQ(r.take(), QStringList{"up Connected to Soundcraft Ui24R"});
    ASSERT_TRUE(pumpUntil([&] { return mixer.client && mixer.received.size() >= 3; }));
    EXPECT_EQ(mixer.client->requestUrl().path(), "/ws");
    EXPECT_EQ(mixer.received.mid(0, 3), (QStringList{"3:::ALIVE", "3:::ALIVE", "3:::ALIVE"}));

    mixer.received.clear();
    // A heartbeat is answered once, spaces and CR LF around it or not; "2::x" is no heartbeat.
    mixer.client->sendTextMessage("2::x\n 2:: \r\n3:::SETD^i.0.mix^0.5");
    mixer.client->sendTextMessage("3:::SETD^i.0.stereoIndex^0");
    awaitOrThrow(driver.getFader(fader(MixerFaderKind::input, 2)));
    ASSERT_TRUE(pumpUntil([&] { return mixer.received.contains("2::"); }));

    awaitOrThrow(driver.setFader(fader(MixerFaderKind::input, 1), 0.5));
    awaitOrThrow(driver.setFader(fader(MixerFaderKind::input, 2), 0.3));
    awaitOrThrow(driver.setFader(fader(MixerFaderKind::bus, 2), 1));
    awaitOrThrow(driver.setFader(fader(MixerFaderKind::fxSend, 3, 2), -4));
    awaitOrThrow(driver.setMute(fader(MixerFaderKind::input, 1), false));
    // Refused without a word to the mixer: the main has no mute, and a Ui24R has no channel 25.
    struct Refusal {
        std::function<QCoro::Task<>()> call;
        const char* message;
    };
    for (const auto& c : std::vector<Refusal>{
             {[&] { return driver.setMute(fader(MixerFaderKind::main, 0), true); },
              "Soundcraft Ui24R has no main mute."},
             {[&] { return driver.setFader(fader(MixerFaderKind::input, 25), 0.5); }, "Soundcraft Ui24R has no Fader."},
             {[&] { return driver.setMute(fader(MixerFaderKind::fxSend, 1, 5), true); },
              "Soundcraft Ui24R has no Fader."},
         }) {
        try {
            awaitOrThrow(c.call());
            ADD_FAILURE() << c.message;
        } catch (const MixerError& e) {
            EXPECT_EQ(e.kind(), MixerError::Kind::unsupportedOperation);
            EXPECT_STREQ(e.what(), c.message);
        }
    }
    const QStringList expected
        = {"3:::SETD^i.0.mix^0.5", "3:::SETD^i.1.mix^0.5",        "3:::SETD^i.1.mix^0.3", "3:::SETD^i.0.mix^0.3",
           "3:::SETD^a.1.mix^1.0", "3:::SETD^i.2.fx.1.value^0.0", "3:::SETD^i.0.mute^0",  "3:::SETD^i.1.mute^0"};
    ASSERT_TRUE(pumpUntil([&] { return mixer.sets().size() >= expected.size(); }));
    EXPECT_EQ(mixer.sets(), expected);
    EXPECT_EQ(mixer.received.count("2::"), 1) << mixer.received.join(" / ").toStdString();
    // Both faders of the linked pair moved with input 2.
    EXPECT_EQ(r.matching("level input_1 0.3").size(), 1);
    EXPECT_EQ(r.matching("level input_2 0.3").size(), 1);

    // The mixer goes away: reported once as closed, and sending is refused.
    r.take();
    mixer.client->close();
    ASSERT_TRUE(pumpUntil([&] { return r.events.contains("down Soundcraft Ui WebSocket closed"); }));
    EXPECT_FALSE(driver.isConnected());
    r.take();
    try {
        awaitOrThrow(driver.setFader(fader(MixerFaderKind::input, 1), 0.5));
        ADD_FAILURE() << "sent after close";
    } catch (const MixerError& e) {
        EXPECT_EQ(e.kind(), MixerError::Kind::state);
        EXPECT_STREQ(e.what(), "Soundcraft Ui is not connected");
    }
    EXPECT_TRUE(r.take().isEmpty()) << "a change that was not sent was shown as made";
    // Caches survive the close; disconnect empties them and drops link and meter callbacks.
    awaitOrThrow(driver.getFader(fader(MixerFaderKind::input, 1)));
    EXPECT_TRUE(r.take().contains("link input_1 1"));
    awaitOrThrow(driver.disconnect());
    EXPECT_EQ(r.take(), QStringList{"down Disconnected"});
    awaitOrThrow(driver.getFader(fader(MixerFaderKind::input, 1)));
    EXPECT_TRUE(r.take().isEmpty());
}

TEST(SoundcraftUiDriverTest, RefusedConnectionFailsTheCall)
{
    quint16 freePort;
    {
        QWebSocketServer probe(QStringLiteral("probe"), QWebSocketServer::NonSecureMode);
        probe.listen(QHostAddress::LocalHost, 0);
        freePort = probe.serverPort();
    }
    SoundcraftUiWebSocketDriver driver(fastTiming());
    Recorder r;
    try {
        awaitOrThrow(driver.connect(loopback(freePort), r.callbacks()));
        ADD_FAILURE() << "connected to a closed port";
    } catch (const MixerError& e) {
        ASSERT_EQ(r.events.size(), 1);
        EXPECT_EQ(r.events[0], "down Could not connect to Soundcraft Ui: " + QString::fromUtf8(e.what()));
        EXPECT_FALSE(QString::fromUtf8(e.what()).isEmpty());
    }
}

TEST(SoundcraftUiDriverTest, AgainstTheStandIn)
{
    vtest::StandInProcess standIn(QStringLiteral("soundcraft-standin"),
                                  {"--port", "0", "--meter-ms", "20", "--link", "2", "--inputs", "12"});
    ASSERT_TRUE(standIn.running());
    SoundcraftUiWebSocketDriver driver(fastTiming());
    Recorder r;
    awaitOrThrow(driver.connect(loopback(standIn.port), r.callbacks()));
    // The whole state arrives unordered and unannounced; the link of inputs 3 and 4 is in it.
    ASSERT_TRUE(pumpUntil([&] { return driver.stereoPartner(2) == 3; }));
    pumpFor(100);
    for (int i : {1, 3, 4})
        awaitOrThrow(driver.getFader(fader(MixerFaderKind::input, i)));
    awaitOrThrow(driver.getFader(fader(MixerFaderKind::bus, 1)));
    EXPECT_TRUE(r.events.contains("link input_3 1"));
    EXPECT_TRUE(r.events.contains("level input_4 0.5"));
    EXPECT_TRUE(r.events.contains("mute input_1 0"));

    r.take();
    ASSERT_TRUE(pumpUntil([&] { return r.matching("meter input_4").size() >= 3; }));
    EXPECT_FALSE(r.matching("meter bus_1").isEmpty());
    EXPECT_TRUE(r.matching("meter input_2").isEmpty());

    // A change made at the mixer reaches the channel it names; our change to a linked channel
    // reaches the mixer for both sides.
    r.take();
    standIn.command("set i.3.mix 0.125");
    ASSERT_TRUE(pumpUntil([&] { return r.events.contains("level input_4 0.125"); }));
    EXPECT_FALSE(r.events.contains("level input_3 0.125"));

    // FX sends, both ways, on the paths the mixer has: a second client of the stand-in hears our
    // change only if the mixer took it.
    QWebSocket other;
    QStringList heard;
    QObject::connect(&other, &QWebSocket::textMessageReceived, [&heard](const QString& m) { heard << m; });
    other.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/").arg(standIn.port)));
    ASSERT_TRUE(pumpUntil([&] { return other.state() == QAbstractSocket::ConnectedState; }));
    standIn.command("set i.2.fx.1.value 0.4");
    awaitOrThrow(driver.getFader(fader(MixerFaderKind::fxSend, 3, 2)));
    ASSERT_TRUE(pumpUntil([&] { return r.events.contains("level fx_send_3_2 0.4"); }));
    awaitOrThrow(driver.setFader(fader(MixerFaderKind::fxSend, 3, 2), 0.7));
    awaitOrThrow(driver.setMute(fader(MixerFaderKind::fxSend, 3, 2), true));
    EXPECT_TRUE(pumpUntil([&] { return heard.contains("3:::SETD^i.2.fx.1.mute^1"); }));
    EXPECT_TRUE(heard.contains("3:::SETD^i.2.fx.1.value^0.7"));

    // Like the mixer, the stand-in takes only parameters it has: a made-up path is not passed on.
    QWebSocket third;
    QStringList thirdHeard;
    QObject::connect(&third, &QWebSocket::textMessageReceived, [&thirdHeard](const QString& m) { thirdHeard << m; });
    third.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/").arg(standIn.port)));
    ASSERT_TRUE(pumpUntil([&] { return third.state() == QAbstractSocket::ConnectedState; }));
    // Values are clamped as the mixer clamps them, a value that is no number is dropped, and the
    // sender is not told its own change.
    pumpFor(100);  // the state every new client is sent
    heard.clear();
    thirdHeard.clear();
    other.sendTextMessage("3:::SETD^i.2.fx.1^0.5");
    other.sendTextMessage("3:::SETD^i.2.mix^loud\nSETD^i.2.aux.3.value^1.5\nSETD^i.2.mute^7");
    other.sendTextMessage("3:::SETD^i.2.fx.1.value^0.5");
    ASSERT_TRUE(pumpUntil([&] { return thirdHeard.contains("3:::SETD^i.2.fx.1.value^0.5"); }));
    EXPECT_FALSE(thirdHeard.contains("3:::SETD^i.2.fx.1^0.5"));
    EXPECT_EQ(thirdHeard.filter("SETD^i.2."),
              (QStringList{"3:::SETD^i.2.aux.3.value^1", "3:::SETD^i.2.mute^1", "3:::SETD^i.2.fx.1.value^0.5"}));
    EXPECT_TRUE(heard.filter("SETD^i.2.").isEmpty()) << heard.join(" ").toStdString();

    standIn.command("stop");
    ASSERT_TRUE(pumpUntil([&] { return r.events.contains("down Soundcraft Ui WebSocket closed"); }));
}

// Fault: channel numbers from the wire went into the caches unchecked (and `channel + 1`
// overflowed at INT_MAX), so a desk could grow them without bound.
TEST(SoundcraftUiDriverTest, CachesHoldOnlyChannelsTheModelHas)
{
    SoundcraftUiWebSocketDriver driver(fastTiming());
    Recorder r;
    try {
        awaitOrThrow(driver.connect({MixerModel::soundcraftUi12, "127.0.0.1", "/", 1}, r.callbacks()));
    } catch (const MixerError&) {
    }
    r.take();
    awaitOrThrow(driver.getFader(fader(MixerFaderKind::input, 8)));
    awaitOrThrow(driver.getFader(fader(MixerFaderKind::input, 12)));  // a Ui12 has 8 inputs
    awaitOrThrow(driver.getFader(fader(MixerFaderKind::input, std::numeric_limits<int>::min())));
    EXPECT_EQ(r.take(), QStringList{"link input_8 0"});
    driver.handleMessage("SETD^i.8.mix^0.5\nSETD^i.11.mute^1\nSETD^i.2147483647.stereoindex^0\n"
                         "SETD^i.2147483647.mix^0.5\nSETD^i.999.mute^1\nSETD^a.4.mix^1\nSETD^i.0.fx.4.value^1\n"
                         "SETD^i.7.stereoindex^0");
    EXPECT_EQ(driver.cachedChannelCount(), 0);
    // Channel 8 (index 7) is the Ui12's last: linking upwards finds no partner.
    EXPECT_FALSE(driver.stereoPartner(7));
    EXPECT_EQ(r.take(), QStringList{"link input_8 0"});
    driver.handleMessage("SETD^i.7.mix^0.25\nSETD^i.6.stereoindex^0");
    EXPECT_EQ(driver.stereoPartner(6), 7);
    EXPECT_EQ(driver.cachedChannelCount(), 3);
}

// A host is an address as the console reads addresses, or a name passed to the socket as typed;
// what is neither never reaches the resolver.
TEST(SoundcraftUiDriverTest, RefusesHostsThatAreNeitherAddressNorName)
{
    for (const char* host : {"127.1", "1", "2130706433", "mixer name", "mixer.local:80", "", "  "}) {
        SoundcraftUiWebSocketDriver driver(fastTiming());
        Recorder r;
        try {
            awaitOrThrow(
                driver.connect({MixerModel::soundcraftUi24R, QString::fromLatin1(host), "/", 1}, r.callbacks()));
            ADD_FAILURE() << host;
        } catch (const MixerError& e) {
            EXPECT_EQ(e.kind(), MixerError::Kind::invalidAddress) << host;
        }
    }
}

// Pins the open limit: a mixer that takes the TCP connection but never answers the handshake
// fails the connect with a timeout instead of leaving it pending for ever.
TEST(SoundcraftUiDriverTest, AnOpenThatNeverCompletesTimesOut)
{
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    auto timing = fastTiming();
    timing.openTimeoutMs = 150;
    SoundcraftUiWebSocketDriver driver(timing);
    Recorder r;
    std::optional<vtest::CapturedFailure> outcome;
    QCoro::connect(vtest::captureFailure(driver.connect(loopback(silent.serverPort()), r.callbacks())), &silent,
                   [&outcome](vtest::CapturedFailure f) { outcome = std::move(f); });
    ASSERT_TRUE(pumpUntil([&] { return outcome.has_value(); }, 3000)) << "the open never gave up";
    ASSERT_TRUE(outcome->error);
    try {
        std::rethrow_exception(outcome->error);
    } catch (const MixerError& e) {
        EXPECT_EQ(e.kind(), MixerError::Kind::timeout);
        EXPECT_STREQ(e.what(), "Connection timed out after 150 ms");
    }
    EXPECT_EQ(r.events, QStringList{"down Could not connect to Soundcraft Ui: Connection timed out after 150 ms"});
}

}  // namespace
