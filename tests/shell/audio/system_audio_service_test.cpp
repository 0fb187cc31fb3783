/*
 * Drives the system-audio service through an application delegate and its method channel, the way
 * a console does, with an in-memory audio system underneath. Each test builds a fixture, adds
 * devices, registers the channel, and then either calls methods and compares the answers or
 * changes the fake system and waits for pushed statuses. The service's clock is replaced by a
 * number that the test advances, so the limit on publications can be checked without depending on
 * real time. Devices and failure statuses have to be in place before the channel is registered,
 * since the service starts reading then.
 */
#include "channels/platform_words.h"
#include "fake_system_audio_backend.h"
#include "shell/app_delegate.h"
#include "shell/audio/system_audio_service.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace vantorel;
using namespace vantorel::shell;
using channels::End;
using channels::MethodCall;
using channels::MethodResult;
using channels::Value;

namespace {

const platform::PlatformWords& words = platform::kWords;

// Answers every call with success but records only status pushes, so the size of `pushed` is the
// number of publications so far. The vector is held by pointer and must outlive the channel's
// calls.
QCoro::Task<MethodResult> recordPush(std::vector<Value>* pushed, MethodCall call)
{
    if (call.method == "audioStatusChanged")
        pushed->push_back(call.arguments);
    co_return MethodResult::success();
}

// An application delegate on a fake audio system, its channel answered by a console end that
// records every pushed status. Time is the test's: it moves only when the test moves it.
struct AudioFixture {
    AudioFixture()
    {
        auto backend = std::make_unique<vtest::FakeSystemAudioBackend>();
        // The plain pointer is taken before ownership moves to the service; it stays usable only
        // while the service keeps this backend.
        fake = backend.get();
        delegate->systemAudio->setBackend(std::move(backend));
        // The lambda reads `clock` at each call, so a later change to the field takes effect
        // without setting it again.
        delegate->systemAudio->now = [this] { return clock; };
        // Installed before any test registers the service's channel, so the first push already
        // finds a handler.
        console.setMethodCallHandler([this](MethodCall c) { return recordPush(&pushed, std::move(c)); });
    }
    // Pass makeDefault = false to have a device ready for a later switchDefault without selecting
    // it now.
    void addDevice(AudioDeviceID id, vtest::FakeAudioDevice device = {}, bool makeDefault = true)
    {
        fake->devices[id] = std::move(device);
        if (makeDefault)
            fake->defaultDevice = id;
    }
    // Returns once the first status has been pushed, which gives tests a known starting count. A
    // failed ASSERT here leaves only this method, not the test that called it.
    void start()
    {
        delegate->registerSystemAudioChannel(&messenger);
        ASSERT_TRUE(vtest::pumpUntil([this] { return !pushed.empty(); }));
    }
    MethodResult call(const std::string& method, Value arguments = nullptr)
    {
        return vtest::await(console.invokeMethod(method, std::move(arguments)));
    }
    // Moves time past the publication window, so the next change publishes at once.
    void later() { clock += 1000; }

    vtest::LogCapture log;
    channels::Messenger messenger;
    // Declared after the messenger, so it is destroyed before it: the delegate never outlives the
    // messenger its channel is registered on.
    std::unique_ptr<AppDelegate> delegate = std::make_unique<AppDelegate>();
    vtest::FakeSystemAudioBackend* fake = nullptr;
    channels::MethodChannel console{messenger, End::Console, "vantorel/system_audio"};
    std::vector<Value> pushed;
    // In milliseconds. It stands still unless a test adds to it, however long the event loop runs.
    qint64 clock = 1'000'000;
};

Value status(bool supported, double volume, bool muted, const std::string& name, const std::string& message)
{
    return Value{
        {"supported", supported}, {"volume", volume}, {"muted", muted}, {"deviceName", name}, {"message", message}};
}

// Volumes travel as 32-bit floats; compare the map with that in mind.
void expectStatus(const Value& actual, const Value& expected)
{
    ASSERT_TRUE(actual.is_object()) << actual.dump();
    std::vector<std::string> keys;
    for (const auto& [key, value] : actual.items())
        keys.push_back(key);
    // Compared as an ordered list, so a missing, extra or reordered key fails, not just a wrong
    // value.
    EXPECT_EQ(keys, (std::vector<std::string>{"supported", "volume", "muted", "deviceName", "message"}));
    EXPECT_EQ(actual["supported"], expected["supported"]);
    // 0.4 stored as a 32-bit float and widened again is off by about 6e-9, well inside the
    // tolerance but enough to fail an exact comparison.
    EXPECT_NEAR(actual["volume"].get<double>(), expected["volume"].get<double>(), 1e-6);
    EXPECT_EQ(actual["muted"], expected["muted"]);
    EXPECT_EQ(actual["deviceName"], expected["deviceName"]);
    EXPECT_EQ(actual["message"], expected["message"]);
}

// Runs a table of devices and arguments through getStatus and then setVolume, checking the status
// before the change, the answer to it and what reached the device.
TEST(SystemAudioService, statusAndVolumeChangesOnEveryKindOfDevice)
{
    const std::string name = "Studio Speakers";
    const std::string readOnly = "The selected output volume can be read but not changed.";
    // Starts from the default device, readable and settable at 0.5, so a case spells out only what
    // differs.
    auto device = [](auto change) {
        vtest::FakeAudioDevice d;
        change(d);
        return d;
    };
    struct Case {
        const char* what;
        std::optional<vtest::FakeAudioDevice> device;  // none: no default output device
        Value status;
        Value setArgument;
        // The answer to setVolume: a status, or an error code and message.
        std::optional<Value> setStatus;
        // When both setStatus and errorCode are empty, the answer to setVolume is not checked,
        // only the writes. The unreadable volume uses this.
        std::string errorCode, errorMessage;
        // The exact values that must reach the backend, in order. An empty list means the request
        // was turned down before any write was attempted.
        std::vector<float> writes;
        int serverStatus = 0;  // the default-device read fails with this: the server is not answering
    };
    // The numeric edges: 1.5 is written as 1.0, and -1 as 0.0, which then reads as muted. Muted
    // follows from the volume alone and does not need exact zero, since 0.00005 and 0.0001 both
    // count. A refused write of 0.9 still appears in the writes, with its status 7 closing the
    // error message.
    const Case cases[] = {
        {"settable",
         device([](auto&) {}),
         status(true, 0.5, false, name, words.controllingMessage),
         {{"volume", 0.4}},
         status(true, 0.4, false, name, words.controllingMessage),
         "",
         "",
         {0.4f}},
        {"read-only",
         device([](auto& d) {
             // A device that cannot be set still reports its real volume of 0.3, although
             // `supported` is false.
             d.settable = false;
             d.volume = 0.3f;
         }),
         status(false, 0.3, false, name, readOnly),
         {{"volume", 0.4}},
         std::nullopt,
         "VOLUME_UNAVAILABLE",
         words.setNotSettable,
         {}},
        {"no device",
         std::nullopt,
         status(false, 0.0, false, "No selected output device", words.noDefaultDeviceMessage),
         {{"volume", 0.4}},
         std::nullopt,
         "VOLUME_UNAVAILABLE",
         words.setNoDevice,
         {}},
        {"sound server not answering",
         device([](auto&) {}),
         status(false, 0.0, false, "No selected output device", words.serverNotAnsweringMessage),
         {{"volume", 0.4}},
         std::nullopt,
         "VOLUME_UNAVAILABLE",
         words.setServerNotAnswering,
         {},
         6},
        {"channel volumes only",
         device([](auto& d) {
             // Three channel volumes do not make up for the missing system volume: the status is
             // unsupported with volume 0, and nothing is written.
             d.hasSystemVolume = false;
             d.volumeScalarElements = 3;
         }),
         status(false, 0.0, false, name, words.noSystemVolumeMessage),
         {{"volume", 0.4}},
         std::nullopt,
         "VOLUME_UNAVAILABLE",
         words.setNoSystemVolume,
         {}},
        {"name unreadable",
         device([](auto& d) { d.nameReadable = false; }),
         status(true, 0.5, false, words.fallbackDeviceName, words.controllingMessage),
         {{"volume", 0.5}},
         status(true, 0.5, false, words.fallbackDeviceName, words.controllingMessage),
         "",
         "",
         {0.5f}},
        {"volume unreadable",
         device([](auto& d) { d.readStatus = 1852797029; }),
         status(false, 0.0, false, name, std::string(words.readFailedPrefix) + "1852797029)."),
         {{"volume", 0.5}},
         std::nullopt,
         "",
         "",
         {0.5f}},
        {"write refused",
         device([](auto& d) { d.writeStatus = 7; }),
         status(true, 0.5, false, name, words.controllingMessage),
         {{"volume", 0.9}},
         std::nullopt,
         "VOLUME_UNAVAILABLE",
         std::string(words.setFailedPrefix) + "7).",
         {0.9f}},
        {"above 1",
         device([](auto&) {}),
         status(true, 0.5, false, name, words.controllingMessage),
         {{"volume", 1.5}},
         status(true, 1.0, false, name, words.controllingMessage),
         "",
         "",
         {1.0f}},
        {"below 0",
         device([](auto&) {}),
         status(true, 0.5, false, name, words.controllingMessage),
         {{"volume", -1}},
         status(true, 0.0, true, name, words.controllingMessage),
         "",
         "",
         {0.0f}},
        {"nearly silent",
         device([](auto& d) { d.volume = 0.00005f; }),
         status(true, 0.00005, true, name, words.controllingMessage),
         {{"volume", 0.0001}},
         status(true, 0.0001, true, name, words.controllingMessage),
         "",
         "",
         {0.0001f}},
        {"volume as text",
         device([](auto&) {}),
         status(true, 0.5, false, name, words.controllingMessage),
         {{"volume", "0.5"}},
         std::nullopt,
         "INVALID_ARGUMENT",
         "A numeric volume value is required.",
         {}},
        {"not a map",
         device([](auto&) {}),
         status(true, 0.5, false, name, words.controllingMessage),
         Value::array({0.5}),
         std::nullopt,
         "INVALID_ARGUMENT",
         "A numeric volume value is required.",
         {}},
        {"no argument",
         device([](auto&) {}),
         status(true, 0.5, false, name, words.controllingMessage),
         nullptr,
         std::nullopt,
         "INVALID_ARGUMENT",
         "A numeric volume value is required.",
         {}},
        {"a truth value",
         device([](auto&) {}),
         status(true, 0.5, false, name, words.controllingMessage),
         {{"volume", true}},
         std::nullopt,
         "INVALID_ARGUMENT",
         "A numeric volume value is required.",
         {}},
        // NaN passes as a number but clamps to NaN: it must never reach the device.
        {"NaN",
         device([](auto&) {}),
         status(true, 0.5, false, name, words.controllingMessage),
         {{"volume", std::numeric_limits<double>::quiet_NaN()}},
         std::nullopt,
         "INVALID_ARGUMENT",
         "A numeric volume value is required.",
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new fixture per case, so volumes, writes and listeners from one case cannot affect the
        // next.
        AudioFixture f;
        // Without a device the default id stays 0, which the service reports as no selected
        // output.
        if (c.device)
            f.addDevice(7, *c.device);
        f.fake->defaultReadStatus = c.serverStatus;
        // Registered directly rather than through start(), because the cases ask for the status
        // themselves and need no push first.
        f.delegate->registerSystemAudioChannel(&f.messenger);
        const MethodResult got = f.call("getStatus");
        ASSERT_TRUE(got.isSuccess());
        // Has to come before setVolume, which changes the volume that this status reports.
        expectStatus(got.value(), c.status);

        const MethodResult set = f.call("setVolume", c.setArgument);
        if (c.setStatus) {
            ASSERT_TRUE(set.isSuccess()) << set.code() << " " << set.errorText();
            expectStatus(set.value(), *c.setStatus);
        } else if (!c.errorCode.empty()) {
            ASSERT_TRUE(set.isError());
            EXPECT_EQ(set.code(), c.errorCode);
            EXPECT_EQ(set.message().value_or(""), c.errorMessage);
            EXPECT_TRUE(set.details().is_null());
        }
        // Checked for error cases as well, which proves that a rejected argument such as NaN or
        // text never got as far as the device. Plain equality works because the expected values
        // are floats too.
        EXPECT_EQ(f.fake->writes, c.writes);
    }
}

// An unknown method must be answered as not implemented rather than as an error, and a call that
// arrives with no service left must still get an answer.
TEST(SystemAudioService, otherMethodsAndAGoneDelegate)
{
    AudioFixture f;
    f.delegate->registerSystemAudioChannel(&f.messenger);
    EXPECT_TRUE(f.call("mute").isNotImplemented());
    // The handler is called directly with a null service, standing in for a delegate that has
    // already gone.
    const MethodResult gone = vtest::await(SystemAudioService::handle(nullptr, MethodCall{"getStatus", nullptr}));
    EXPECT_EQ(gone.code(), "APP_UNAVAILABLE");
    EXPECT_EQ(gone.message().value_or(""), "Application unavailable.");
}

// The clock runs like this: the first status goes out at 1,000,000, the 0.2 change at 1,001,000,
// the 0.6 change arrives at 1,001,050 and may be published from 1,001,100 on.
TEST(SystemAudioService, changesPublishAtMostEveryTenthOfASecondAndTheLastOneIsNeverLost)
{
    AudioFixture f;
    f.addDevice(7);
    std::vector<Value> remote;
    // Connected before start(), so the first status is counted here too and both lists end with
    // three entries.
    QObject::connect(f.delegate->systemAudio, &SystemAudioService::audioStatusPublished, f.delegate.get(),
                     [&remote](const Value& message) { remote.push_back(message); });
    f.start();
    ASSERT_EQ(f.pushed.size(), 1u);
    EXPECT_TRUE(f.log.contains("Vantorel: Listener registered for selector 1986885219, element 0."));

    // Without this step the clock would still read the time of the first publication, and the
    // change would be held back instead of going out at once.
    f.later();
    f.fake->changeVolume(7, 0.2f);
    ASSERT_TRUE(vtest::pumpUntil([&] { return f.pushed.size() == 2; }));
    EXPECT_NEAR(f.pushed.back()["volume"].get<double>(), 0.2, 1e-6);

    // 50 ms later, inside the window: not at once, but once the window is over.
    f.clock += 50;
    f.fake->changeVolume(7, 0.6f);
    // These 30 ms are real time for the event loop to deliver the change; the service's clock
    // stays 50 ms into the window.
    vtest::pumpFor(30);
    EXPECT_EQ(f.pushed.size(), 2u);
    // Shows that the change is waiting, not dropped.
    EXPECT_TRUE(f.delegate->systemAudio->publicationPending());
    // Now exactly 100 ms after the last publication, which is enough: the waiting change goes out
    // without another event from the device.
    f.clock += 50;
    ASSERT_TRUE(vtest::pumpUntil([&] { return f.pushed.size() == 3; }));
    EXPECT_NEAR(f.pushed.back()["volume"].get<double>(), 0.6, 1e-6);
    // Longer than the window in real time, so a second publication of the same change would show
    // up as a fourth entry.
    vtest::pumpFor(150);
    EXPECT_EQ(f.pushed.size(), 3u);

    // Remote devices receive the same statuses, wrapped for them.
    ASSERT_EQ(remote.size(), 3u);
    EXPECT_EQ(remote.back()["type"], "audioStatus");
    EXPECT_EQ(remote.back()["audioStatus"], f.pushed.back());
}

// Walks the default through a device with a system volume, one with channel volumes only, one with
// neither, and none at all. Each switch must move the listeners and publish a status.
TEST(SystemAudioService, listenersFollowTheDefaultDevice)
{
    AudioFixture f;
    f.addDevice(1);
    vtest::FakeAudioDevice channelsOnly;
    channelsOnly.name = "USB Interface";
    channelsOnly.hasSystemVolume = false;
    channelsOnly.volumeScalarElements = 3;
    // Added without becoming the default, so the service starts on device 1.
    f.addDevice(2, channelsOnly, false);
    vtest::FakeAudioDevice bare;
    bare.name = "HDMI";
    bare.hasSystemVolume = false;
    f.addDevice(3, bare, false);
    f.start();
    EXPECT_EQ(f.fake->defaultListeners(), 1);
    EXPECT_EQ(f.fake->listenersOn(1), 1);

    f.later();
    f.fake->switchDefault(2);
    ASSERT_TRUE(vtest::pumpUntil([&] { return f.pushed.size() == 2; }));
    // The fake drops a listener only when device, address and token all match, so a count of 0
    // means the service removed it with the same details it had used to add it.
    EXPECT_EQ(f.fake->listenersOn(1), 0);
    // One listener for each of the channel elements 0, 1 and 2, in place of the single one on the
    // system volume.
    EXPECT_EQ(f.fake->listenersOn(2), 3);
    EXPECT_EQ(f.pushed.back()["deviceName"], "USB Interface");
    EXPECT_EQ(f.pushed.back()["supported"], false);
    for (std::uint32_t element : {0u, 1u, 2u})
        EXPECT_TRUE(f.log.contains(
            QStringLiteral("Vantorel: Listener registered for selector 1987013741, element %1.").arg(element)));

    // Without the system-volume property, a channel's own volume change still publishes.
    f.later();
    // No stored value changes here, so the status equals the previous one. It is published all the
    // same: equal statuses are not filtered out.
    f.fake->changeChannelVolume(2, 1);
    ASSERT_TRUE(vtest::pumpUntil([&] { return f.pushed.size() == 3; }));

    f.later();
    // Nothing can be listened to on this device, yet the switch itself is still published.
    f.fake->switchDefault(3);
    ASSERT_TRUE(vtest::pumpUntil([&] { return f.pushed.size() == 4; }));
    EXPECT_TRUE(f.log.contains("Vantorel: No output volume change listeners could be registered."));

    f.later();
    // Id 0 leaves no default device; the listener for default changes stays, so a later device
    // would still be noticed.
    f.fake->switchDefault(0);
    ASSERT_TRUE(vtest::pumpUntil([&] { return f.pushed.size() == 5; }));
    EXPECT_EQ(f.pushed.back()["deviceName"], "No selected output device");

    // Shutting down has to remove the default-device listener as well, which the switches above
    // never touched.
    f.delegate->applicationWillTerminate();
    EXPECT_EQ(f.fake->defaultListeners(), 0);
    EXPECT_EQ(f.fake->listenersOn(2), 0);
}

TEST(SystemAudioService, aRefusedDefaultDeviceListenerIsLoggedAndNothingElseIsInstalled)
{
    AudioFixture f;
    f.addDevice(1);
    // Set before registration, because the listener is requested at that point.
    f.fake->addDefaultListenerStatus = -10;
    f.delegate->registerSystemAudioChannel(&f.messenger);
    // Gives the event loop time to deliver a push or install further listeners, so that the two
    // checks for nothing below mean something.
    vtest::pumpFor(30);
    EXPECT_TRUE(
        f.log.contains(QStringLiteral("Vantorel: Could not register default audio device listener (%1 error -10).")
                           .arg(words.audioErrorName)));
    // Device 1 is present and readable, so the absence of a listener comes from the refusal alone.
    EXPECT_EQ(f.fake->listenersOn(1), 0);
    EXPECT_TRUE(f.pushed.empty());
    // The channel itself still answers.
    EXPECT_TRUE(f.call("getStatus").isSuccess());
}

}  // namespace
