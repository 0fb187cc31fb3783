// The system-audio channel against a real PulseAudio daemon: a private one, on its own socket
// and runtime directory, with null sinks only, started and stopped by the test itself.
#include "channels/platform_words.h"
#include "shell/app_delegate.h"
#include "shell/audio/pulse_audio_backend.h"
#include "shell/audio/system_audio_service.h"
#include "support/private_pulse_server.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QTimer>

#include <csignal>

using namespace vantorel;
using namespace vantorel::shell;
using channels::End;
using channels::MethodCall;
using channels::MethodResult;
using channels::Value;

namespace {

QCoro::Task<MethodResult> recordPush(std::vector<Value>* pushed, MethodCall call)
{
    if (call.method == "audioStatusChanged")
        pushed->push_back(call.arguments);
    co_return MethodResult::success();
}

TEST(PulseAudioIntegration, readsSetsFollowsAndSurvivesTheServer)
{
    if (!vtest::PrivatePulseServer::available())
        GTEST_SKIP() << "pulseaudio and pactl are not installed";
    vtest::PrivatePulseServer server;
    ASSERT_TRUE(server.start());

    vtest::LogCapture log;
    channels::Messenger messenger;
    AppDelegate delegate;
    PulseAudioOptions options;
    options.server = server.server().toStdString();
    options.requestTimeoutMs = 1000;
    options.reconnectIntervalMs = 100;
    delegate.systemAudio->setBackend(std::make_unique<PulseAudioBackend>(options));
    std::vector<Value> pushed;
    channels::MethodChannel console(messenger, End::Console, "vantorel/system_audio");
    console.setMethodCallHandler([&pushed](MethodCall c) { return recordPush(&pushed, std::move(c)); });
    auto pushedWhere = [&pushed](auto predicate) {
        return vtest::pumpUntil([&] { return !pushed.empty() && predicate(pushed.back()); }, 10000);
    };
    delegate.registerSystemAudioChannel(&messenger);
    ASSERT_TRUE(pushedWhere([](const Value& s) { return s["deviceName"] == "Vantorel-A"; }));

    // The sink's real volume, then ours written to it.
    MethodResult status = vtest::await(console.invokeMethod("getStatus"));
    ASSERT_TRUE(status.isSuccess());
    EXPECT_EQ(status.value()["supported"], true);
    EXPECT_NEAR(status.value()["volume"].get<double>(), 1.0, 1e-3);
    Value volume{{"volume", 0.4}};
    const MethodResult set = vtest::await(console.invokeMethod("setVolume", volume));
    ASSERT_TRUE(set.isSuccess()) << set.errorText();
    EXPECT_NEAR(set.value()["volume"].get<double>(), 0.4, 1e-3);
    const QString reported = server.pactl({"get-sink-volume", "vantorel_a"}).first;
    EXPECT_EQ(reported.count("/  40% /"), 2) << reported.toStdString();

    // Setting the volume keeps the balance between the channels: 100 % / 50 % averages 75 %;
    // asking for 37.5 % halves both.
    ASSERT_EQ(server.pactl({"set-sink-volume", "vantorel_a", "100%", "50%"}).second, 0);
    Value balanced{{"volume", 0.375}};
    ASSERT_TRUE(vtest::await(console.invokeMethod("setVolume", balanced)).isSuccess());
    const QString halves = server.pactl({"get-sink-volume", "vantorel_a"}).first;
    EXPECT_TRUE(halves.contains("/  50% /") && halves.contains("/  25% /")) << halves.toStdString();

    // A change made elsewhere reaches the console by itself.
    ASSERT_EQ(server.pactl({"set-sink-volume", "vantorel_a", "25%"}).second, 0);
    ASSERT_TRUE(pushedWhere([](const Value& s) { return std::abs(s["volume"].get<double>() - 0.25) < 1e-3; }));

    // A new default sink becomes the device.
    ASSERT_EQ(server
                  .pactl({"load-module", "module-null-sink", "sink_name=vantorel_b",
                          "sink_properties=device.description=Vantorel-B"})
                  .second,
              0);
    ASSERT_EQ(server.pactl({"set-default-sink", "vantorel_b"}).second, 0);
    ASSERT_TRUE(pushedWhere([](const Value& s) { return s["deviceName"] == "Vantorel-B"; }));

    // A hung server costs its time-out on the audio queue, never on the main thread: while the
    // question is open the event loop keeps running.
    server.signal(SIGSTOP);
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        if (messenger.callsInFlight() > 0)
            ++ticks;
    });
    ticker.start(10);
    status = vtest::await(console.invokeMethod("getStatus"));
    ticker.stop();
    EXPECT_GT(ticks, 5);
    EXPECT_EQ(status.value()["supported"], false);
    EXPECT_EQ(status.value()["message"], platform::kWords.serverNotAnsweringMessage);
    server.signal(SIGCONT);

    // A dead server: the console hears that control is gone, and every call answers at once.
    server.stop();
    ASSERT_TRUE(pushedWhere([](const Value& s) { return s["supported"] == false; }));
    status = vtest::await(console.invokeMethod("getStatus"));
    EXPECT_EQ(status.value()["message"], platform::kWords.serverNotAnsweringMessage);
    const MethodResult refused = vtest::await(console.invokeMethod("setVolume", volume));
    EXPECT_EQ(refused.code(), "VOLUME_UNAVAILABLE");
    EXPECT_EQ(refused.errorText(), platform::kWords.setServerNotAnswering);

    // The server back: control comes back without anyone asking.
    ASSERT_TRUE(server.start());
    ASSERT_TRUE(pushedWhere([](const Value& s) { return s["supported"] == true && s["deviceName"] == "Vantorel-A"; }));
    Value quieter{{"volume", 0.3}};
    ASSERT_TRUE(vtest::await(console.invokeMethod("setVolume", quieter)).isSuccess());
    EXPECT_EQ(server.pactl({"get-sink-volume", "vantorel_a"}).first.count("/  30% /"), 2);
}

}  // namespace
