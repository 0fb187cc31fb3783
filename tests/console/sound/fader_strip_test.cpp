/*
 * Checks the mixer strip and its level meter through real widgets, driven by simulated mouse
 * clicks and, for the peak, by a clock the test sets. Values from the mixer go in through setters
 * and a MixerMeterNotifier, and the operator's moves come out through callbacks; the tests keep
 * these two directions apart. They also pin what each connection phase shows and accepts. A strip
 * and its meter hold on to what they are given, so a notifier has to outlive its strip.
 */
#include "console/mixer/mixer_meter_notifier.h"
#include "console/screens/elided_text_block.h"
#include "console/screens/mixer_fader_strip.h"
#include "console/screens/signal_meter.h"
#include "console/screens/strip_button.h"
#include "console/screens/text_line.h"
#include "console/screens/vertical_fader.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTimer>

#include <memory>

namespace vantorel::console {
namespace {

// The id is built from the label alone and the index is fixed at 1, so strips that must be told
// apart need labels of their own.
MixerFaderDefinition fader(MixerFaderKind kind, const QString& label = QStringLiteral("Ch 1"),
                           std::optional<QString> customName = std::nullopt)
{
    MixerFaderDefinition d;
    d.id = QStringLiteral("f-") + label;
    d.label = label;
    d.kind = kind;
    d.index = 1;
    d.customName = std::move(customName);
    return d;
}

// The strip is really shown, since a child of a hidden parent reports isVisible() as false
// whatever its own setting. The caller owns it; it has no parent widget.
std::unique_ptr<MixerFaderStrip> shownStrip(const MixerFaderDefinition& d)
{
    auto strip = std::make_unique<MixerFaderStrip>(d);
    strip->resize(200, 400);
    strip->show();
    QApplication::processEvents();
    return strip;
}

TEST(SignalMeter, LitSegmentsAndColours)
{
    // Twenty segments, each worth 0.05, and a segment lights only once its whole share is reached:
    // 0.049 lights none, 0.05 one, 0.70 fourteen. Levels outside 0 to 1 are clamped, so 1.7 gives
    // 20 and -0.2 gives 0.
    const std::pair<double, int> cases[] = {
        {0.0, 0}, {0.049, 0}, {0.05, 1}, {0.70, 14}, {0.9, 18}, {1.0, 20}, {1.7, 20}, {-0.2, 0},
    };
    for (const auto& [level, lit] : cases)
        EXPECT_EQ(SignalMeter::litSegmentsFor(level), lit) << level;
    // 0.70 is the last green segment; 0.9 adds exactly the four yellow ones.
    for (int k = 0; k < 20; ++k) {
        // k counts from 0, so segment 13 is the fourteenth and lights at 0.70. Segments 14 to 17
        // are yellow, which leaves 18 and 19 red.
        const QRgb expected = k <= 13 ? 0xFF00E676 : k <= 17 ? 0xFFFFD600 : 0xFFFF3030;
        EXPECT_EQ(SignalMeter::segmentColor(k).rgba(), expected) << k;
    }
    EXPECT_EQ(SignalMeter::unlitColor().alpha(), 115);
}

TEST(SignalMeter, PeakHoldsThenFallsToTheLevel)
{
    // The meter reads this variable through the lambda, so assigning to it moves the meter's time
    // without any waiting.
    qint64 now = 1000;
    SignalMeterTiming timing;
    timing.now = [&now] { return now; };
    SignalMeter::setDefaultTiming(timing);
    SignalMeter meter(0.6);
    // A meter takes the default timing when it is built, so the default can be put back at once.
    // Left in place, it would keep a reference to a local variable beyond this test.
    SignalMeter::setDefaultTiming({});
    // The level a meter starts with is no peak.
    EXPECT_EQ(meter.state().peak, 0.0);

    // The rise to 0.8 at time 1000 sets the peak and holds it for 900 ms, until 1900. The drop to
    // 0 changes neither.
    meter.setLevel(0.8);
    meter.setLevel(0.0);
    EXPECT_DOUBLE_EQ(meter.state().peak, 0.8);
    EXPECT_EQ(meter.state().peakHoldUntil, 1900);
    now = 1899;
    meter.decayTick();
    EXPECT_DOUBLE_EQ(meter.state().peak, 0.8);

    // From the end of the hold: 0.015 per tick, stopping exactly at the level.
    int ticks = 0;
    double previous = meter.state().peak;
    // The tick at 1900 itself already lowers the peak. The limit of 100 ends the loop should the
    // peak never reach 0.
    for (now = 1900; meter.state().peak > 0.0 && ticks < 100; now += 80, ++ticks) {
        meter.decayTick();
        // The last step is the shorter one: 53 ticks take off 0.795, and the 54th only the
        // remaining 0.005.
        EXPECT_NEAR(previous - meter.state().peak, std::min(0.015, previous), 1e-9);
        previous = meter.state().peak;
    }
    EXPECT_EQ(ticks, 54);  // ceil(0.8 / 0.015)
    EXPECT_EQ(meter.state().peak, 0.0);

    // A peak never falls below a level that is still there.
    meter.setLevel(0.5);
    meter.setLevel(0.45);
    // Ends the hold that began with 0.5. From there to 0.45 takes three full steps and a part of a
    // fourth; the other six ticks must change nothing.
    now += 900;
    for (int i = 0; i < 10; ++i)
        meter.decayTick();
    EXPECT_DOUBLE_EQ(meter.state().peak, 0.45);
}

// The timer does not exist until the meter is first shown, so a meter that is never shown costs no
// ticks.
TEST(SignalMeter, DecayTimerRunsFromFirstShownEvery80ms)
{
    SignalMeter meter;
    EXPECT_EQ(meter.decayTimer(), nullptr);
    meter.show();
    QApplication::processEvents();
    ASSERT_NE(meter.decayTimer(), nullptr);
    EXPECT_TRUE(meter.decayTimer()->isActive());
    EXPECT_EQ(meter.decayTimer()->interval(), 80);
}

TEST(MixerFaderStrip, OfflineStripKeepsItsLevelButShowsNothingLive)
{
    // Declared before the strip, so it is destroyed after it: the strip is handed a bare pointer.
    MixerMeterNotifier level(0.9);
    auto strip = shownStrip(fader(MixerFaderKind::input));
    strip->setMeter(&level);
    strip->setValue(0.5);
    strip->setConnected(true);
    EXPECT_EQ(strip->meter()->litSegments(), 18);
    EXPECT_TRUE(strip->fader()->isEnabled());
    EXPECT_TRUE(strip->muteButton()->isEnabled());
    EXPECT_EQ(strip->footer()->text(), "LIVE");
    EXPECT_EQ(strip->footer()->style().color->rgba(), 0xFF00F000);

    strip->setConnected(false);
    EXPECT_EQ(strip->meter()->litSegments(), 0);
    EXPECT_FALSE(strip->fader()->isEnabled());
    EXPECT_FALSE(strip->muteButton()->isEnabled());
    EXPECT_EQ(strip->footer()->text(), "OFFLINE");
    EXPECT_EQ(strip->footer()->style().color->rgba(), 0xFFFFAB40);
    // The level of 0.5 reads as -10.0 dB, and going offline does not blank it, unlike a value
    // marked as unknown.
    EXPECT_EQ(strip->dbLabel()->text(), "-10.0 dB");
    // Levels arriving while offline stay dark.
    level.setValue(1.0);
    EXPECT_EQ(strip->meter()->litSegments(), 0);
}

// Fault: an offline strip took no touch at all, so a move made then was neither sent nor said to
// be refused. Only a live strip takes input; the others are greyed and report each touch of the
// fader or mute as refused; a level or mute the mixer never reported shows "—".
TEST(MixerFaderStrip, OnlyALiveStripTakesInputAndTheOthersSayTheyRefused)
{
    struct Case {
        MixerFaderStrip::Phase phase;
        const char* footer;
        QRgb footerColour;
        bool live;
    };
    const Case cases[] = {
        {MixerFaderStrip::Phase::live, "LIVE", 0xFF00F000, true},
        {MixerFaderStrip::Phase::syncing, "SYNCING", 0xFFFFFF00, false},
        {MixerFaderStrip::Phase::offline, "OFFLINE", 0xFFFFAB40, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.footer);
        auto strip = shownStrip(fader(MixerFaderKind::main, "Main"));
        // A main strip has no mute button of its own accord; this gives it one, which the clicks
        // further down need.
        strip->setMuteAvailable(true);
        int refused = 0;
        QList<double> moved;
        strip->setOnRefused([&] { ++refused; });
        strip->setOnChanged([&](double v) { moved << v; });
        strip->setPhase(c.phase);
        strip->setValue(0.5);
        QApplication::processEvents();
        ASSERT_TRUE(strip->muteButton());
        EXPECT_EQ(strip->footer()->text(), c.footer);
        EXPECT_EQ(strip->footer()->style().color->rgba(), c.footerColour);
        EXPECT_EQ(strip->fader()->isEnabled(), c.live);
        // Looked up by object name, so renaming the shade in the strip makes this a null pointer.
        EXPECT_EQ(strip->findChild<QWidget*>(QStringLiteral("stripShade"))->isVisible(), !c.live);

        // Aimed below the middle, so that the fader is asked for a level clearly different from
        // the 0.5 it was given.
        QTest::mouseClick(strip->fader(), Qt::LeftButton, {}, strip->fader()->rect().center() + QPoint(0, 30));
        EXPECT_EQ(refused, c.live ? 0 : 1);
        QTest::mouseClick(strip->muteButton(), Qt::LeftButton);
        // The counter runs on from the fader click: one refusal there and one here make 2.
        EXPECT_EQ(refused, c.live ? 0 : 2);
        EXPECT_EQ(moved.isEmpty(), !c.live);

        strip->setValueKnown(false);
        strip->setMuteKnown(false);
        EXPECT_EQ(strip->dbLabel()->text(), "\u2014");
        EXPECT_EQ(strip->muteButton()->text(), "\u2014");
        EXPECT_FALSE(strip->fader()->levelKnown());  // a bare track, no thumb at a level nobody read
        // The value given by setValue survives being unknown. That holds for the live strip too,
        // although its fader was clicked elsewhere in between: the label goes back to the 0.5 the
        // strip was given.
        strip->setValueKnown(true);
        EXPECT_TRUE(strip->fader()->levelKnown());
        EXPECT_EQ(strip->dbLabel()->text(), "-10.0 dB");
    }

    // The administration form shows the state but takes no touch, live or not.
    auto shown = shownStrip(fader(MixerFaderKind::input));
    shown->setPhase(MixerFaderStrip::Phase::live);
    shown->setInteractive(false);
    QList<double> moved;
    shown->setOnChanged([&](double v) { moved << v; });
    // Sent to the strip at the fader's place, not to the fader itself, so it tests what the strip
    // does with a touch there.
    QTest::mouseClick(shown.get(), Qt::LeftButton, {}, shown->fader()->geometry().center() + QPoint(0, 30));
    EXPECT_TRUE(moved.isEmpty());
}

TEST(MixerFaderStrip, OnlyInputsHaveAMuteButton)
{
    const std::pair<MixerFaderKind, bool> cases[] = {
        {MixerFaderKind::input, true},     {MixerFaderKind::main, false},     {MixerFaderKind::bus, false},
        {MixerFaderKind::fxReturn, false}, {MixerFaderKind::auxInput, false}, {MixerFaderKind::fxSend, false},
    };
    for (const auto& [kind, hasMute] : cases) {
        auto strip = shownStrip(fader(kind));
        EXPECT_EQ(strip->muteButton() != nullptr, hasMute) << int(kind);
    }
    auto strip = shownStrip(fader(MixerFaderKind::input));
    strip->setConnected(true);
    bool asked = false;
    // The callback receives the state asked for, not the present one: a click on UNMUTED passes
    // true. The test then sets the muted state itself, as a report from the mixer would.
    strip->setOnMuteChanged([&asked](bool muted) { asked = muted; });
    EXPECT_EQ(strip->muteButton()->text(), "UNMUTED");
    EXPECT_EQ(strip->muteButton()->fillColor().rgba(), 0xFF00A000);
    QTest::mouseClick(strip->muteButton(), Qt::LeftButton);
    EXPECT_TRUE(asked);
    strip->setMuted(true);
    EXPECT_EQ(strip->muteButton()->text(), "MUTED");
    EXPECT_EQ(strip->muteButton()->fillColor().rgba(), 0xFFE00000);
    EXPECT_EQ(strip->muteButton()->icon(), StripButton::Icon::SpeakerOff);
}

TEST(MixerFaderStrip, LabelsAndTheEditableForm)
{
    // The title prefers the custom name to the label, trims it and puts it in capitals, and the &
    // has to come through as written.
    auto strip = shownStrip(fader(MixerFaderKind::input, QStringLiteral("Ch 1"), QStringLiteral("  Lead vox & co ")));
    EXPECT_EQ(strip->titleLabel()->text(), "LEAD VOX & CO");
    // A strip that was never given a value stands at the bottom of its scale; that is not the dash
    // of an unknown level.
    EXPECT_EQ(strip->dbLabel()->text(), "-\u221E dB");
    EXPECT_FALSE(strip->renameButton()->isVisible());
    EXPECT_FALSE(strip->removeButton()->isVisible());
    EXPECT_FALSE(strip->stereoBadge()->isVisible());

    int removed = 0, renamed = 0;
    strip->setOnRemove([&removed] { ++removed; });
    // Removal appears now because its callback is already set. Rename appears as soon as its own
    // callback arrives, with no second call to setEditable.
    strip->setEditable(true);
    // Without a rename action the strip offers only removal.
    EXPECT_FALSE(strip->renameButton()->isVisible());
    EXPECT_TRUE(strip->removeButton()->isVisible());
    strip->setOnRename([&renamed] { ++renamed; });
    EXPECT_TRUE(strip->renameButton()->isVisible());
    EXPECT_EQ(strip->renameButton()->toolTip(), "Rename fader");
    EXPECT_EQ(strip->removeButton()->toolTip(), "Remove fader");
    QTest::mouseClick(strip->renameButton(), Qt::LeftButton);
    QTest::mouseClick(strip->removeButton(), Qt::LeftButton);
    EXPECT_EQ(renamed, 1);
    EXPECT_EQ(removed, 1);

    strip->setStereoLinked(true);
    EXPECT_TRUE(strip->stereoBadge()->isVisible());
    EXPECT_EQ(strip->stereoBadge()->text(), "STEREO LINKED");
    EXPECT_EQ(strip->stereoBadge()->textColor().rgba(), 0xFF00F000);
}

TEST(MixerFaderStrip, OnlyTheOperatorsMovesReachTheMixer)
{
    auto strip = shownStrip(fader(MixerFaderKind::main));
    strip->setConnected(true);
    QList<double> sent;
    strip->setOnChanged([&sent](double v) { sent << v; });
    // A value set from outside must not come back through the callback, or each report from the
    // mixer would be sent to it again.
    strip->setValue(0.75);
    EXPECT_TRUE(sent.isEmpty());
    EXPECT_DOUBLE_EQ(strip->fader()->level(), 0.75);
    const QRect f = strip->fader()->rect();
    // The press alone has to send a level, because sent.last() is read before the release.
    QTest::mousePress(strip->fader(), Qt::LeftButton, {}, QPoint(f.width() / 2, f.height() - 1));
    // A value arriving while the finger holds the thumb does not pull it away.
    strip->setValue(0.3);
    EXPECT_EQ(strip->fader()->level(), sent.last());
    // Released at the very top with no move in between, so the release position itself must be
    // taken as the final level, 1.0.
    QTest::mouseRelease(strip->fader(), Qt::LeftButton, {}, QPoint(f.width() / 2, 0));
    ASSERT_FALSE(sent.isEmpty());
    EXPECT_DOUBLE_EQ(sent.last(), 1.0);
}

TEST(MixerFaderStrip, AMeterChangeRepaintsOnlyItsOwnMeter)
{
    // Declared before the strips, so the notifiers outlive the strips that point to them.
    QList<std::shared_ptr<MixerMeterNotifier>> levels;
    std::vector<std::unique_ptr<MixerFaderStrip>> strips;
    for (int i = 0; i < 4; ++i) {
        levels << std::make_shared<MixerMeterNotifier>();
        strips.push_back(shownStrip(fader(MixerFaderKind::input, QStringLiteral("Ch %1").arg(i))));
        strips.back()->setConnected(true);
        strips.back()->setMeter(levels.back().get());
    }
    // Showing and connecting the strips may already have asked for repaints, so only the increase
    // from here on is compared.
    QList<int> before;
    for (auto& s : strips)
        before << s->meter()->repaintRequests();
    levels[2]->setValue(0.5);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(strips[size_t(i)]->meter()->repaintRequests() - before[i], i == 2 ? 1 : 0) << i;
}

}  // namespace
}  // namespace vantorel::console
