#pragma once

// What the driver tests share: fader definitions by kind and index, a recorder of the driver's
// callbacks, and quick timings.
#include "console/mixer/mixer_driver.h"
#include "console/mixer/mixer_fader_definition.h"
#include "console/mixer/soundcraft_ui_websocket_driver.h"

#include <QStringList>

#include <utility>

namespace vtest::mixer {

using vantorel::console::MixerDriverCallbacks;
using vantorel::console::MixerFaderDefinition;
using vantorel::console::MixerFaderKind;

inline MixerFaderDefinition fader(MixerFaderKind kind, int index, int busIndex = 0)
{
    static const QStringList prefixes = {"input_", "main", "bus_", "fx_return_", "aux_", "fx_send_"};
    const QString id = kind == MixerFaderKind::main
        ? QStringLiteral("main")
        : prefixes[static_cast<int>(kind)] + QString::number(index) + (busIndex ? "_" + QString::number(busIndex) : "");
    return {id, QStringLiteral("Fader"), kind, index, busIndex, std::nullopt};
}

// A Soundcraft driver that notices a dead socket in tens of milliseconds, not seconds.
inline vantorel::console::SoundcraftUiWebSocketDriver::Timing fastTiming()
{
    vantorel::console::SoundcraftUiWebSocketDriver::Timing t;
    t.keepAliveIntervalMs = 30;
    t.openTimeoutMs = 2000;
    t.closeTimeoutMs = 500;
    return t;
}

// Records every callback in order, as text, so a test can compare whole sequences.
struct Recorder {
    QStringList events;
    MixerDriverCallbacks callbacks()
    {
        MixerDriverCallbacks c;
        c.onFaderLevel
            = [this](const QString& id, double v) { events << QStringLiteral("level %1 %2").arg(id).arg(v); };
        c.onConnectionState = [this](bool up, const QString& m) { events << (up ? "up " : "down ") + m; };
        c.onMuteState = [this](const QString& id, bool m) { events << QStringLiteral("mute %1 %2").arg(id).arg(m); };
        c.onStereoLink = [this](const QString& id, bool l) { events << QStringLiteral("link %1 %2").arg(id).arg(l); };
        c.onMeterLevel
            = [this](const QString& id, double v) { events << QStringLiteral("meter %1 %2").arg(id).arg(v); };
        return c;
    }
    QStringList take() { return std::exchange(events, {}); }
    int count(const QString& e) const { return static_cast<int>(events.count(e)); }
    QStringList matching(const QString& prefix) const
    {
        QStringList out;
        for (const auto& e : events)
            if (e.startsWith(prefix))
                out << e;
        return out;
    }
};

}  // namespace vtest::mixer
