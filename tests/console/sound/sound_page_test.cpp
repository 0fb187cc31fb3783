#include "../mixer/standin_process.h"
#include "channels/platform_words.h"
#include "console/audio/system_audio_state.h"
#include "console/mixer/mixer_connection.h"
#include "console/screens/elided_text_block.h"
#include "console/screens/home_screen.h"
#include "console/screens/master_fader_strip.h"
#include "console/screens/mixer_fader_strip.h"
#include "console/screens/navigation_bar.h"
#include "console/screens/signal_meter.h"
#include "console/screens/sound_page.h"
#include "console/screens/sound_page_layout.h"
#include "console/screens/strip_button.h"
#include "console/screens/text_line.h"
#include "console/screens/vertical_fader.h"
#include "support/controller_fixture.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QScrollArea>
#include <QTest>

#include <cstring>

using namespace vantorel;
using namespace vantorel::console;
using channels::End;
using channels::MethodCall;
using channels::MethodResult;
using channels::Value;

namespace {

// Expected texts that depend on the platform come from this table, so rewording an entry there
// needs no edit in the expectations that use it.
const platform::PlatformWords& words = platform::kWords;

// Whether the fader draws a level at all: its thumb and lit track are the only green in it.
bool drawsALevel(QWidget* fader)
{
    // Works on rendered pixels rather than on the fader's value, because a fader without a reading
    // still holds a number (0.85 in the table below) that must not be drawn.
    const QImage image = fader->grab().toImage();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Green must lead both other channels by more than 60. 0xFF00F000 passes with 240
            // against 0 and 0, while greys and white fail because their channels are equal, and
            // amber 0xFFFFA000 fails because red is higher.
            if (c.green() > c.red() + 60 && c.green() > c.blue() + 60)
                return true;
        }
    return false;
}

// The shell's end of vantorel/system_audio, played by the test: answers from a script and
// records every setVolume.
struct FakeShellAudio {
    // The handler is installed in the body, after the scripted members below have their defaults.
    // It captures this, so the object must stay at the address where it was built.
    explicit FakeShellAudio(channels::Messenger& messenger)
        : channel(messenger, End::Shell, "vantorel/system_audio")
    {
        channel.setMethodCallHandler([this](MethodCall c) { return answer(std::move(c)); });
    }
    // The call is taken by value so that it lives in the coroutine's own frame; a reference could
    // outlive what it points to.
    QCoro::Task<MethodResult> answer(MethodCall call)
    {
        // Answers are copied into locals first: g++ 12 moves a member named in co_return.
        if (call.method == "getStatus") {
            MethodResult answer = getStatus;
            co_return answer;
        }
        if (call.method == "setVolume") {
            // Recorded before the answer is chosen, so a refused request is listed too. For the
            // same reason a grown list does not prove that the console has received the answer
            // yet.
            volumes << call.arguments["volume"].get<double>();
            // Without a scripted answer the shell behaves like a device that obeys: a request for
            // 0.0 returns the current status with volume 0.0.
            MethodResult answer
                = setVolume ? *setVolume : MethodResult::success(statusWith(call.arguments["volume"].get<double>()));
            co_return answer;
        }
        co_return MethodResult::notImplemented();
    }
    Value statusWith(double volume) const
    {
        // Works on a copy, so the scripted status keeps its own volume and a later getStatus still
        // reports 0.4 unless a test changes it. Fields other than the volume, such as muted and
        // deviceName, are passed on as scripted.
        Value s = getStatus.value();
        s["volume"] = volume;
        return s;
    }
    // Delivery goes through the event loop, so callers pump until the effect shows instead of
    // checking right after the push.
    void push(const Value& status) { channel.invokeMethod("audioStatusChanged", status); }

    channels::MethodChannel channel;
    MethodResult getStatus = MethodResult::success(Value{
        {"supported", true}, {"volume", 0.4}, {"muted", false}, {"deviceName", "Studio Speakers"}, {"message", "ok"}});
    // While empty, volume changes are accepted and echoed. Once set, the same answer is given to
    // each later setVolume until a test replaces it.
    std::optional<MethodResult> setVolume;
    QList<double> volumes;
};

// Ties a controller, the scripted shell and a window built on demand into one object per test.
// Tests that need settings, timings or a clock in place before start-up pass init as false.
struct SoundFixture {
    // With `init` the controller runs its start-up, which installs its channel handlers and reads
    // the device once (with `status` as the shell's answer when given).
    explicit SoundFixture(bool init = true, std::optional<MethodResult> status = std::nullopt)
    {
        // Must come before start(), because start-up already reads the device and would otherwise
        // see the default 40 % status.
        if (status)
            shell.getStatus = *status;
        state = &fixture.start(init);
    }
    SystemAudioState& audio() { return *state->systemAudio; }
    // Waits for the whole round trip, so the state's fields can be checked as soon as this
    // returns. Widgets may still need a turn of the event loop.
    void refresh() { vtest::await(audio().refreshSystemAudio()); }
    // Builds the window on the first call and reuses it afterwards, so pointers to its strips can
    // be kept between calls. A later call without arguments resizes the window back to 1280x800,
    // and each call also runs pending events.
    SoundPage& page(int w = 1280, int h = 800)
    {
        if (!home) {
            // Page 1 is the Sound page; it is selected before the window is built so that the
            // window opens on it.
            state->selectPage(1);
            home = std::make_unique<HomeScreen>(*state);
        }
        home->resize(w, h);
        home->show();
        QApplication::processEvents();
        return *home->soundPage();
    }
    // Only appends to the list and emits nothing, so a test that already has a page must emit
    // mixerLevelsChanged and process events before it looks for the strip. The index follows the
    // list length: the first fader gets 1, the second 2, whatever their kind.
    MixerFaderDefinition addFader(const QString& id, MixerFaderKind kind = MixerFaderKind::input)
    {
        MixerFaderDefinition d{id, id, kind, int(state->mixer->mixerFaders.size()) + 1, 0, std::nullopt};
        state->mixer->mixerFaders.append(d);
        return d;
    }

    // The order of these members matters. The shell is constructed from the fixture's messenger
    // and so must follow it, and the window, declared last, is destroyed first, while the state it
    // was built on still exists.
    vtest::ControllerFixture fixture;
    VantorelHomeState* state = nullptr;
    FakeShellAudio shell{fixture.messenger};
    std::unique_ptr<HomeScreen> home;
};

// Runs one refresh per row against a fresh, unstarted fixture, so fields the answer does not
// supply must still show their initial values.
TEST(SystemAudioState, refreshShowsWhatTheShellAnswers)
{
    struct Case {
        const char* what;
        std::optional<MethodResult> answer;  // none: no shell at all
        bool supported;
        QString name, message;
        double volume;
        const char* shown;  // the master strip's reading: never the default as if read
    };
    const QString keep = QStringLiteral("Checking audio output…");
    // A volume counts only when the device is supported: 1.7 is limited to 1.0 and shown as 100%,
    // but the read-only device's 0.2 is dropped. Rows without a usable volume keep 0.85 internally
    // and show a dash, so the default is not mistaken for a reading.
    const Case cases[] = {
        {"full status",
         MethodResult::success(Value{{"supported", true}, {"volume", 0.4}, {"deviceName", "Desk"}, {"message", "m"}}),
         true, "Desk", "m", 0.4, "40%"},
        {"clamped", MethodResult::success(Value{{"supported", true}, {"volume", 1.7}}), true, "Unknown audio device",
         words.availableMessage, 1.0, "100%"},
        {"no volume keeps the fader", MethodResult::success(Value{{"supported", true}}), true, "Unknown audio device",
         words.availableMessage, 0.85, "\u2014"},
        {"read-only ignores the volume",
         MethodResult::success(Value{{"supported", false}, {"volume", 0.2}, {"deviceName", "TV"}}), false, "TV",
         "This output device does not expose software volume control.", 0.85, "\u2014"},
        {"channel error", MethodResult::error("X", std::string("Device lost.")), false, keep, "Device lost.", 0.85,
         "\u2014"},
        {"error without message", MethodResult::error("X"), false, keep, words.unreadableMessage, 0.85, "\u2014"},
        {"no shell", std::nullopt, false, keep, words.onlyInAppMessage, 0.85, "\u2014"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Start-up is skipped so that the refresh below is the first read and the initial device
        // name is still in place for the error rows.
        SoundFixture f(false);
        if (c.answer)
            f.shell.getStatus = *c.answer;
        else
            f.shell.channel.setMethodCallHandler(nullptr);
        f.refresh();
        EXPECT_EQ(f.audio().systemAudioSupported, c.supported);
        EXPECT_EQ(f.audio().systemAudioDeviceName, c.name);
        EXPECT_EQ(f.audio().systemAudioMessage, c.message);
        EXPECT_DOUBLE_EQ(f.audio().masterVolume, c.volume);
        auto* percent = f.page().masterStrip()->findChild<TextLine*>(QStringLiteral("masterPercent"));
        ASSERT_TRUE(percent);
        EXPECT_EQ(percent->text(), QString::fromUtf8(c.shown));
        // Nor does the fader stand at a level nobody read.
        EXPECT_EQ(drawsALevel(f.page().masterStrip()->fader()), std::strcmp(c.shown, "\u2014") != 0);
    }
}

// Follows the level through mute and unmute by button, then covers the cases with no earlier level
// and with a level just above zero.
TEST(SystemAudioState, muteRemembersTheLevelAndUnmuteReturnsToIt)
{
    SoundFixture f;
    vtest::MessageLog messages(*f.state);
    f.refresh();  // 40 %
    MasterFaderStrip* strip = f.page().masterStrip();
    EXPECT_EQ(strip->percentLabel()->text(), "40%");
    EXPECT_EQ(strip->muteButton()->text(), "MUTE");
    EXPECT_EQ(strip->muteButton()->fillColor().rgba(), 0xFFF44336);

    QTest::mouseClick(strip->muteButton(), Qt::LeftButton);
    // Checked straight after the click, before events are pumped: the state changes at once and
    // does not wait for the shell to confirm.
    EXPECT_DOUBLE_EQ(f.audio().masterVolume, 0.0);
    EXPECT_TRUE(f.audio().masterMuted);
    EXPECT_EQ(messages.messages.last(), "SYSTEM AUDIO MUTED");
    QApplication::processEvents();
    EXPECT_EQ(strip->muteButton()->text(), "UNMUTE");
    EXPECT_EQ(strip->muteButton()->fillColor().rgba(), 0xFF00F000);
    EXPECT_EQ(strip->muteButton()->textColor().rgba(), 0xFF000000);

    QTest::mouseClick(strip->muteButton(), Qt::LeftButton);
    EXPECT_DOUBLE_EQ(f.audio().masterVolume, 0.4);
    EXPECT_EQ(messages.messages.last(), "SYSTEM AUDIO UNMUTED");
    // Both requests have to reach the shell, and in this order. If 0.4 came first, the device
    // would end up silent while the page shows it unmuted.
    ASSERT_TRUE(vtest::pumpUntil([&] { return f.shell.volumes.size() == 2; }));
    EXPECT_EQ(f.shell.volumes, (QList<double>{0.0, 0.4}));

    // Silent from the start: nothing to return to but the default.
    SoundFixture g(true, MethodResult::success(Value{{"supported", true}, {"volume", 0.0}}));
    // Start-up has already read the 0.0, so no refresh is needed here.
    EXPECT_TRUE(g.audio().masterMuted);
    g.audio().toggleMute();
    EXPECT_DOUBLE_EQ(g.audio().masterVolume, 0.85);
    // A reported 0.00005 counts as muted.
    g.shell.push(Value{{"supported", true}, {"volume", 0.00005}});
    ASSERT_TRUE(vtest::pumpUntil([&] { return g.audio().masterMuted; }));
}

// While the operator holds the fader, a pushed status may change the name and message but must not
// pull the fader away from the hand.
TEST(SystemAudioState, aStatusPushedDuringADragMovesTheTextsButNotTheFader)
{
    SoundFixture f;
    f.refresh();
    MasterFaderStrip* strip = f.page().masterStrip();
    VerticalFader* fader = strip->fader();
    const QRect r = fader->rect();
    QTest::mousePress(fader, Qt::LeftButton, {}, QPoint(r.width() / 2, r.height() / 2));
    ASSERT_TRUE(f.audio().draggingMasterFader);
    // The press itself sent a volume; its answer is in before the push.
    ASSERT_TRUE(vtest::pumpUntil([&] { return f.shell.volumes.size() == 1; }));
    // The shell lists the volume before it answers, so the wait above can end too early. Without
    // this pause the answer to the press, naming Studio Speakers, could arrive after the push and
    // overwrite its texts.
    vtest::pumpFor(20);
    // Taken from the state rather than written as a number, since the level under the middle of
    // the fader depends on its geometry.
    const double held = f.audio().masterVolume;
    f.shell.push(Value{{"supported", true}, {"volume", 0.1}, {"deviceName", "Headphones"}, {"message", "pushed"}});
    ASSERT_TRUE(vtest::pumpUntil([&] { return f.audio().systemAudioDeviceName == "Headphones"; }));
    EXPECT_EQ(f.audio().systemAudioMessage, "pushed");
    EXPECT_DOUBLE_EQ(f.audio().masterVolume, held);
    // The widget counts in whole percent while the state holds 0 to 1, so a held 0.504 would stand
    // at 50.
    EXPECT_EQ(fader->value(), std::lround(held * 100));
    EXPECT_EQ(strip->deviceLabel()->text(), "Headphones");
    EXPECT_EQ(f.page().messageLabel()->text(), "pushed");

    // The release reads the device again.
    f.shell.getStatus
        = MethodResult::success(Value{{"supported", true}, {"volume", 0.66}, {"deviceName", "Headphones"}});
    // Released at the point where it was pressed, so the later change to 0.66 comes from reading
    // the device and not from a movement.
    QTest::mouseRelease(fader, Qt::LeftButton, {}, QPoint(r.width() / 2, r.height() / 2));
    EXPECT_FALSE(f.audio().draggingMasterFader);
    ASSERT_TRUE(vtest::pumpUntil([&] { return f.audio().masterVolume == 0.66; }, 2000)) << f.audio().masterVolume;
    EXPECT_EQ(fader->value(), 66);
}

// The new level is shown before the shell agrees. When the shell refuses, its reason goes out as a
// message and a second read finds out what the device still allows.
TEST(SystemAudioState, aRefusedVolumeChangeIsShownAndTheDeviceReadAgain)
{
    SoundFixture f;
    vtest::MessageLog messages(*f.state);
    f.refresh();
    f.shell.setVolume = MethodResult::error("VOLUME_UNAVAILABLE", std::string(words.setNotSettable));
    // Scripted before the change is made, because the read that follows the refusal picks it up
    // without another call from the test.
    f.shell.getStatus = MethodResult::success(Value{
        {"supported", false}, {"volume", 0.4}, {"message", "The selected output volume can be read but not changed."}});
    f.audio().updateMasterVolume(0.7);
    EXPECT_DOUBLE_EQ(f.audio().masterVolume, 0.7);
    ASSERT_TRUE(vtest::pumpUntil([&] { return !f.audio().systemAudioSupported; }));
    EXPECT_EQ(messages.messages.first(), words.setNotSettable);
    EXPECT_EQ(f.audio().systemAudioMessage, "The selected output volume can be read but not changed.");
    // The strip shows that control is gone.
    MasterFaderStrip* strip = f.page().masterStrip();
    EXPECT_EQ(strip->statusLine()->text(), "CONTROL UNAVAILABLE");
    // Yellow marks a device that answers but cannot be controlled. The same words appear in red
    // when the sound server itself does not answer, as the next test checks.
    EXPECT_EQ(strip->statusLine()->style().color->rgba(), 0xFFFFFF00);
    EXPECT_FALSE(strip->fader()->isEnabled());
    EXPECT_FALSE(strip->muteButton()->isEnabled());
    QTest::mouseClick(strip->muteButton(), Qt::LeftButton);
    // Still the requested 0.7: the unsupported status does not bring in its 0.4, and the click on
    // the disabled button does nothing.
    EXPECT_DOUBLE_EQ(f.audio().masterVolume, 0.7);
}

// A sound server that stopped answering kept its last reading on screen as if current.
TEST(SystemAudioState, aSilentSoundServerIsMarkedOldThenLost)
{
    SoundFixture f(false);
    auto clock = std::chrono::steady_clock::now();
    // Installed before the first refresh so that the good reading is timed by this clock too. The
    // lambda refers to the local variable, so adding to it ages the reading without real waiting.
    f.audio().now = [&] { return clock; };
    f.refresh();  // 40 %
    MasterFaderStrip* strip = f.page().masterStrip();
    // The shell still answers successfully here; it is the sound server behind it that is silent.
    // The 0.0 in this status must not appear as a real level of 0%.
    f.shell.getStatus = MethodResult::success(Value{{"supported", false},
                                                    {"volume", 0.0},
                                                    {"deviceName", "No selected output device"},
                                                    {"message", words.serverNotAnsweringMessage}});
    struct Step {
        int secondsLater;
        const char* percent;
        const char* status;
        QRgb color;
    };
    // The seconds add up, giving ages of 15, 30 and 45 since the last good reading. The old 40%
    // stays through the first two steps, with a warning from 30, and gives way to a dash at 45.
    const Step steps[] = {
        {15, "40%", words.masterStatusLine, 0xFF00F000},  // one missed poll: a blip
        {15, "40%", "No answer for 30 s", 0xFFFFA000},
        {15, "\u2014", "No answer for 45 s", 0xFFF44336},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.status);
        // Time moves before the refresh, because the refresh is what brings the page up to date
        // with the new age.
        clock += std::chrono::seconds(step.secondsLater);
        f.refresh();
        QApplication::processEvents();
        EXPECT_EQ(strip->percentLabel()->text(), QString::fromUtf8(step.percent));
        EXPECT_EQ(strip->statusLine()->text(), QString::fromUtf8(step.status));
        EXPECT_EQ(strip->statusLine()->style().color->rgba(), step.color);
        EXPECT_EQ(f.page().messageLabel()->text(), words.serverNotAnsweringMessage);
    }
    // A server that never answered is lost from the start, with no age to give.
    SoundFixture g(false, f.shell.getStatus);
    g.refresh();
    EXPECT_EQ(g.page().masterStrip()->statusLine()->text(), "CONTROL UNAVAILABLE");
    EXPECT_EQ(g.page().masterStrip()->statusLine()->style().color->rgba(), 0xFFF44336);

    // Back: a reading again.
    f.shell.getStatus = MethodResult::success(Value{{"supported", true}, {"volume", 0.5}});
    // One good answer is enough to end the outage; the percentage and the normal status line
    // return together.
    f.refresh();
    QApplication::processEvents();
    EXPECT_EQ(strip->percentLabel()->text(), "50%");
    EXPECT_EQ(strip->statusLine()->text(), words.masterStatusLine);
}

// A desk gone silent kept a green "MIXER CONNECTED" until the driver gave up on it.
TEST(SoundPage, aSilentMixerIsMarkedOldThenLostWithItsAge)
{
    vtest::StandInProcess desk(QStringLiteral("xair-standin"), {"--port", "0"});
    ASSERT_TRUE(desk.running());
    // Left unstarted, because the settings and the short timings below must be in place before
    // initState() connects to the desk.
    SoundFixture f(false);
    f.fixture.settings->setString("mixer_model", "behringerXr18");
    f.fixture.settings->setString("mixer_host", "127.0.0.1");
    f.fixture.settings->setInt("mixer_port", desk.port);
    MixerConnection& mixer = *f.state->mixer;
    mixer.driverFactory.xAirTiming.probeIntervalMs = 50;
    // The desk counts as lost after 1.5 s of silence, which leaves room for the page to warn at
    // about 1 s while the connection still stands. A limit below that would leave no amber stage
    // to observe.
    mixer.driverFactory.xAirTiming.silenceLimitMs = 1500;
    mixer.driverFactory.xAirTiming.subscribeDelayMs = 10;
    mixer.reconnectIntervalMs = 100;
    f.state->initState();
    ASSERT_TRUE(vtest::pumpUntil([&] { return mixer.mixerConnected; }, 5000));
    SoundPage& page = f.page();
    // Read afresh on each call, so the same lambda can serve as a condition while events are
    // pumped.
    const auto dot = [&] { return page.connectionDot()->property("dotColor").value<QColor>().rgba(); };
    ASSERT_TRUE(vtest::pumpUntil([&] { return dot() == 0xFF00F000; }, 1000));
    EXPECT_EQ(page.connectionLabel()->text(), "MIXER CONNECTED");

    // The process is frozen rather than ended, so the lack of answers is what the console has to
    // notice.
    desk.pause();
    ASSERT_TRUE(vtest::pumpUntil([&] { return dot() == 0xFFFFA000; }, 1500))
        << page.connectionLabel()->text().toStdString();
    EXPECT_EQ(page.connectionLabel()->text(), "MIXER CONNECTED \u2022 no answer for 1 s");
    // Amber is a warning only: the driver has not given up yet, so the mixer must still count as
    // connected.
    EXPECT_TRUE(mixer.mixerConnected);
    ASSERT_TRUE(vtest::pumpUntil([&] { return dot() == 0xFFF44336; }, 3000))
        << page.connectionLabel()->text().toStdString();
    EXPECT_FALSE(mixer.mixerConnected);
    // Lost stays lost while the console keeps trying, and keeps counting.
    ASSERT_TRUE(vtest::pumpUntil(
        [&] { return page.connectionLabel()->text() == "MIXER OFFLINE \u2022 no answer for 2 s"; }, 2000))
        << page.connectionLabel()->text().toStdString();
    // Red is kept for a desk that was connected and then lost; one that was never reached shows
    // 0xFFFFAB40, as in withoutFadersAndOffline.
    EXPECT_EQ(dot(), 0xFFF44336);

    // The test makes no reconnect call: the console's own retries, 100 ms apart here, have to find
    // the desk again.
    desk.resume();
    ASSERT_TRUE(vtest::pumpUntil([&] { return mixer.mixerConnected && dot() == 0xFF00F000; }, 5000))
        << page.connectionLabel()->text().toStdString();
    EXPECT_EQ(page.connectionLabel()->text(), "MIXER CONNECTED");
}

TEST(SoundPage, layoutAtTwoWindowSizes)
{
    struct Case {
        int w, h;
        int pageH;
        double p, strip_w, strip_h, spacing;
        int perRow;
    };
    // The row counts follow from the widths. At 1280, margins of 32 leave 1216: four strips need 4
    // x 235 + 3 x 15.36 = 986.08, and a fifth would need 1236.44. At 1920, 1848 remain: seven
    // strips take 1765 and eight would take 2020.
    const Case cases[] = {
        {1920, 1080, 872, 36, 235, 430, 20, 7},
        {1280, 800, 607, 32, 235, 400.62, 15.36, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        SoundFixture f;
        // Seven faders and the master make eight strips, enough to wrap at both sizes: seven and
        // one, or four and four.
        for (int i = 0; i < 7; ++i)
            f.addFader(QStringLiteral("ch%1").arg(i));
        SoundPage& page = f.page(c.w, c.h);
        emit f.state->mixer->mixerLevelsChanged();
        QApplication::processEvents();
        // Stops the case here if it fails, since the metrics below are computed from this height
        // and would only repeat the failure.
        ASSERT_EQ(page.height(), c.pageH);
        const auto m = geometry::soundPageMetrics(page.width(), page.height());
        EXPECT_DOUBLE_EQ(m.horizontalMargin, c.p);
        EXPECT_NEAR(m.strip.width(), c.strip_w, 0.01);
        EXPECT_NEAR(m.strip.height(), c.strip_h, 0.01);
        EXPECT_NEAR(m.spacing, c.spacing, 0.01);
        // Master first, then the faders in list order, wrapping onto a second row.
        QList<QWidget*> shown{page.masterStrip()};
        for (auto* s : page.strips())
            shown << s;
        ASSERT_EQ(shown.size(), 8);
        const int firstRowY = shown[0]->y();
        int firstRow = 0;
        for (QWidget* s : shown)
            firstRow += s->y() == firstRowY;
        EXPECT_EQ(firstRow, c.perRow);
        for (int i = 1; i < c.perRow; ++i)
            EXPECT_GT(shown[i]->x(), shown[i - 1]->x());
        EXPECT_GT(shown[c.perRow]->y(), firstRowY);
        // Each row is centred in the page's width.
        const int left = shown[0]->x();
        // QRect's right() is the last column inside the rectangle, x + width - 1, so one more is
        // subtracted to get the empty columns beside the strip.
        const int right = page.flowContent()->width() - shown[c.perRow - 1]->geometry().right() - 1;
        // An odd number of spare pixels cannot be split evenly, so the two sides may differ by
        // one.
        EXPECT_LE(std::abs(left - right), 1);
        EXPECT_EQ(shown[0]->width(), int(c.strip_w));
    }
}

// Sets the mixer's fields by hand, without a driver, and takes one page from empty to connected,
// muted and offline again.
TEST(SoundPage, withoutFadersAndOffline)
{
    SoundFixture f(false);
    SoundPage& page = f.page();
    EXPECT_TRUE(page.emptyPanel()->isVisible());
    EXPECT_TRUE(page.strips().isEmpty());
    EXPECT_EQ(page.connectionLabel()->text(), "MIXER OFFLINE");
    EXPECT_EQ(page.connectionDot()->property("dotColor").value<QColor>().rgba(), 0xFFFFAB40);
    EXPECT_EQ(page.subtitle()->text(), "MASTER AUDIO & DIGITAL MIXER");
    EXPECT_EQ(page.messageLabel()->text(), words.checkingMessage);

    const auto input = f.addFader("in1");
    f.addFader("main", MixerFaderKind::main);
    f.state->mixer->mixerValues.insertOrAssign("in1", 0.5);
    // Set before the strip exists; the strip must pick up the value when it is built. A level of
    // 0.9 lights 18 segments.
    f.state->mixer->mixerMeterNotifier("in1")->setValue(0.9);
    f.state->mixer->mixerConnected = true;
    emit f.state->mixer->mixerLevelsChanged();
    QApplication::processEvents();
    EXPECT_FALSE(page.emptyPanel()->isVisible());
    ASSERT_EQ(page.strips().size(), 2);
    MixerFaderStrip* strip = page.strips()[0];
    EXPECT_EQ(strip->meter()->litSegments(), 18);
    EXPECT_EQ(page.connectionLabel()->text(), "MIXER CONNECTED");
    EXPECT_EQ(page.connectionDot()->property("dotColor").value<QColor>().rgba(), 0xFF00F000);
    // A muted channel sends nothing: its strip never says "LIVE".
    EXPECT_EQ(strip->footer()->text(), "LIVE");
    f.state->mixer->mixerMuted.insertOrAssign("in1", true);
    emit f.state->mixer->mixerLevelsChanged();
    QApplication::processEvents();
    EXPECT_EQ(strip->footer()->text(), "MUTED");
    EXPECT_EQ(strip->footer()->style().color->rgba(), 0xFFE00000);
    f.state->mixer->mixerMuted.insertOrAssign("in1", false);
    emit f.state->mixer->mixerLevelsChanged();
    QApplication::processEvents();
    EXPECT_EQ(strip->footer()->text(), "LIVE");
    // The X Air main mix has an "on" switch of its own, so its strip offers a mute.
    EXPECT_NE(page.strips()[1]->muteButton(), nullptr);

    // A level from the mixer arrives through the status notifier, without a rebuild.
    f.state->mixer->mixerValues.insertOrAssign("in1", 0.25);
    // The label is checked without processing events, so the new level has to reach the strip
    // within this call.
    f.state->mixer->publishMixerStatus();
    EXPECT_EQ(strip->dbLabel()->text(), "-30.0 dB");

    f.state->mixer->mixerConnected = false;
    emit f.state->mixer->mixerLevelsChanged();
    QApplication::processEvents();
    EXPECT_EQ(strip->footer()->text(), "OFFLINE");
    // The meter's last value is still 0.9, but an offline strip must not show signal. The fader
    // reading stays at its last known level, and the fader is disabled.
    EXPECT_EQ(strip->meter()->litSegments(), 0);
    EXPECT_FALSE(strip->fader()->isEnabled());
    EXPECT_EQ(strip->dbLabel()->text(), "-30.0 dB");
    Q_UNUSED(input);
}

// Builds the window itself, because page() would select the Sound page beforehand and leave no tab
// change to test.
TEST(SoundPage, selectingTheTabReadsTheDevice)
{
    SoundFixture f;
    f.state->selectPage(0);
    f.home = std::make_unique<HomeScreen>(*f.state);
    f.home->resize(1280, 800);
    f.home->show();
    f.home->navigation()->onTabPressed(1, QStringLiteral("Sound"));
    ASSERT_TRUE(vtest::pumpUntil([&] { return f.audio().systemAudioDeviceName == "Studio Speakers"; }));
    EXPECT_EQ(f.home->currentPage(), f.home->soundPage());
}

TEST(PlatformWords, linuxTextsNeverNameTheMac)
{
    // Reads the struct as an array of C strings, so a text added later is checked without touching
    // this test. That holds only while the members are all const char*; one of another type would
    // be read as a pointer.
    const char* const* texts = reinterpret_cast<const char* const*>(&platform::kLinuxWords);
    const size_t count = sizeof(platform::PlatformWords) / sizeof(const char*);
    for (size_t i = 0; i < count; ++i) {
        const QString t = QString::fromUtf8(texts[i]);
        // Mac is matched in any case and inside longer words, so a text containing "machine" fails
        // as well.
        EXPECT_FALSE(t.contains("Mac", Qt::CaseInsensitive) || t.contains("Core Audio")) << t.toStdString();
    }
}

}  // namespace
