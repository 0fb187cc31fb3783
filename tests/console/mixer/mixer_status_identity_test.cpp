// The status the console publishes to the shell for a full desk, and after each kind of change,
// byte for byte as the straightforward build of it below gives (the one the console used
// before it kept the fader list and stopped looking each id up): the remote devices read it.
#include "console/main/vantorel_home_state.h"
#include "console/mixer/mixer_connection.h"
#include "console/mixer/mixer_meter_notifier.h"
#include "support/controller_fixture.h"

#include <gtest/gtest.h>

using namespace vantorel::console;

namespace {

MixerFaderDefinition fader(int i)
{
    MixerFaderDefinition f;
    f.id = QStringLiteral("fader-%1").arg(i);
    f.label = QStringLiteral("CH %1").arg(i + 1);
    f.kind = i < 64 ? MixerFaderKind::input : MixerFaderKind::bus;
    f.index = i + 1;
    f.busIndex = i % 8;
    if (i % 7 == 0)
        f.customName = QStringLiteral("Voc \u00e9 %1").arg(i);
    return f;
}

// Every section rebuilt from nothing, each id looked up as it is added.
std::string referenceStatus(const MixerConnection& m)
{
    using vantorel::channels::Value;
    Value faders = Value::array();
    for (const auto& f : m.mixerFaders)
        faders.push_back(f.toJson());
    Value values = Value::object();
    for (const auto& [id, v] : m.mixerValues)
        values[id.toStdString()] = v;
    Value meters = Value::object();
    for (const auto& [id, notifier] : m.mixerMeters)
        meters[id.toStdString()] = notifier ? notifier->value() : 0.0;
    Value muted = Value::object();
    for (const auto& [id, v] : m.mixerMuted)
        muted[id.toStdString()] = v;
    Value linked = Value::object();
    for (const auto& [id, v] : m.mixerLinked)
        linked[id.toStdString()] = v;
    Value status = Value::object();
    status["connected"] = m.mixerConnected;
    status["connecting"] = m.mixerConnecting;
    status["message"] = m.mixerStatusMessage.toStdString();
    status["endpoint"] = m.mixerEndpoint().toStdString();
    status["faders"] = std::move(faders);
    status["values"] = std::move(values);
    status["meters"] = std::move(meters);
    status["muted"] = std::move(muted);
    status["linked"] = std::move(linked);
    return status.dump();
}

}  // namespace

TEST(MixerStatusIdentity, PublishedStatusIsByteForByteAsBefore)
{
    vtest::ControllerFixture fixture;
    auto& mixer = *fixture.start(false).mixer;
    MixerMeterNotifier* meter = nullptr;  // the controller deletes its notifiers
    for (int i = 0; i < 91; ++i) {
        const auto f = fader(i);
        mixer.mixerFaders << f;
        mixer.mixerValues[f.id] = i / 91.0;
        if (i % 3 == 0)
            mixer.mixerMuted[f.id] = i % 2 == 0;
        if (i % 5 == 0)
            mixer.mixerLinked[f.id] = true;
        if (i % 11 == 0)
            mixer.mixerMeters[f.id] = i % 2 ? (meter = new MixerMeterNotifier(0.25)) : nullptr;
    }
    mixer.mixerConnected = true;
    mixer.mixerStatusMessage = QStringLiteral("Connected to XR18");

    int step = 0;
    const auto publish = [&] { EXPECT_EQ(mixer.mixerStatusMap().dump(), referenceStatus(mixer)) << "step " << step++; };
    publish();
    mixer.mixerValues[QStringLiteral("fader-40")] = 0.75;  // one fader moved on the desk
    publish();
    mixer.mixerMuted[QStringLiteral("fader-41")] = true;  // a mute not seen before
    mixer.mixerLinked[QStringLiteral("fader-3")] = false;
    meter->setValue(0.5);
    publish();
    mixer.mixerFaders[5] = mixer.mixerFaders[5].withCustomName(QStringLiteral("Renamed"));
    publish();
    mixer.mixerFaders.removeAt(10);
    mixer.mixerValues.remove(QStringLiteral("fader-10"));
    publish();
    mixer.mixerFaders << fader(200);
    mixer.mixerValues[QStringLiteral("fader-200")] = 1.0;
    mixer.mixerValues[QStringLiteral("fader-0")] = 0.0;
    mixer.mixerConnected = false;
    mixer.mixerStatusMessage = QStringLiteral("Mixer stopped responding to OSC identification");
    publish();
    // Two ids that are not valid UTF-16 become the same key: merged, as a lookup merges them.
    mixer.mixerValues[QString(QChar(0xD800)) + QStringLiteral("x")] = 0.1;
    mixer.mixerValues[QString(QChar(0xDC00)) + QStringLiteral("x")] = 0.2;
    publish();
    mixer.mixerFaders.clear();
    mixer.mixerValues.clear();
    publish();
}

// The status is kept between publications and rewritten in place while its ids stay the same:
// an id replaced, moved, made invalid or removed must still give the section as built afresh.
TEST(MixerStatusIdentity, IdsReplacedMovedOrRemovedArePublishedAsBuilt)
{
    vtest::ControllerFixture fixture;
    auto& mixer = *fixture.start(false).mixer;
    for (int i = 0; i < 91; ++i) {
        const auto f = fader(i);
        mixer.mixerFaders << f;
        mixer.mixerValues[f.id] = i / 91.0;
        mixer.mixerMuted[f.id] = i % 2 == 0;
    }
    mixer.mixerMeters[QStringLiteral("fader-1")] = nullptr;
    int step = 0;
    const auto publish = [&] { EXPECT_EQ(mixer.mixerStatusMap().dump(), referenceStatus(mixer)) << "step " << step++; };
    publish();
    mixer.mixerValues.remove(QStringLiteral("fader-10"));  // one id gone, another come
    mixer.mixerValues[QStringLiteral("fader-300")] = 0.5;
    publish();
    const bool muted = *mixer.mixerMuted.get(QStringLiteral("fader-0"));  // moved to the end
    mixer.mixerMuted.remove(QStringLiteral("fader-0"));
    mixer.mixerMuted[QStringLiteral("fader-0")] = !muted;
    publish();
    const QString invalid = QString(QChar(0xD800)) + QStringLiteral("x");
    mixer.mixerValues.remove(QStringLiteral("fader-300"));  // an id that is not valid UTF-16, and back
    mixer.mixerValues[invalid] = 0.25;
    publish();
    mixer.mixerValues.remove(invalid);
    mixer.mixerValues[QStringLiteral("fader-300")] = -0.0;
    publish();
    auto* meter = new MixerMeterNotifier(0.125, &mixer);  // a meter notifier appears for an id
    mixer.mixerMeters[QStringLiteral("fader-1")] = meter;
    publish();
    meter->setValue(0.75);
    publish();
    mixer.mixerMeters[QStringLiteral("fader-1")] = nullptr;
    delete meter;
    publish();
    mixer.mixerValues.remove(QStringLiteral("fader-300"));  // the last id removed, then all of them
    publish();
    mixer.mixerMuted.clear();
    publish();
}
