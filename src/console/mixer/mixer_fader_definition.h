#pragma once

#include "channels/value.h"
#include "console/mixer/mixer_models.h"

#include <QList>
#include <QString>

#include <optional>
#include <stdexcept>

namespace vantorel::console {

// A stored fader that cannot be read back.
class MixerFaderFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One fader placed on the Sound page. Immutable: renaming makes a new record.
struct MixerFaderDefinition {
    QString id;
    QString label;
    MixerFaderKind kind = MixerFaderKind::input;
    int index = 0;
    int busIndex = 0;
    std::optional<QString> customName;

    // The custom name without surrounding white space when there is one, else the label.
    QString displayLabel() const;
    MixerFaderDefinition withCustomName(std::optional<QString> name) const;

    channels::Value toJson() const;
    // Throws MixerFaderFormatError for a missing or wrongly typed key or an unknown kind.
    static MixerFaderDefinition fromJson(const channels::Value& object);

    bool operator==(const MixerFaderDefinition&) const = default;
};

using MixerFaderList = QList<MixerFaderDefinition>;

// The stored form: a JSON array without white space, in display order.
QString encodeMixerFaders(const MixerFaderList& faders);
// All or nothing: any flaw anywhere gives an empty list.
MixerFaderList decodeMixerFaders(const std::optional<QString>& text);

// What a model offers, in catalogue order: main, inputs, buses, FX returns, then FX sends.
MixerFaderList availableMixerFaders(MixerModel model);

// Whether `model` has the channel, bus or send `fader` names. A stored list is kept as it is
// when the model changes: a fader the model lacks is shown as unavailable, never moved to
// another channel, and the drivers refuse to send for it.
bool isMixerFaderAvailable(MixerModel model, const MixerFaderDefinition& fader);

// A fader position 0..1 as its caption in decibels, such as "-10.0 dB" or "-∞ dB".
QString mixerDbLabel(double value);

}  // namespace vantorel::console
