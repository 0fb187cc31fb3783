/*
 * Answers questions about mixer models from one constant table, and converts models and fader
 * kinds to and from their text names. The enum value is the index into each table, so the rows and
 * names must stay in the order of their enums. The id, display name and family functions go
 * through MixerModelInfo::of, and the mute rule builds on the family. Text that matches nothing
 * gives a default model but no fader kind.
 */
#include "console/mixer/mixer_models.h"

#include <array>

namespace vantorel::console {

namespace {

using enum MixerModel;
using enum MixerFamily;

// The Soundcraft counts are the mixers' own meter frames (a Ui12 frame's header counts 8
// inputs, 2 player channels, 4 FX and 4 aux buses; a Ui24R's 24, 2, 4 and 10) and the
// published capabilities of each model (the Ui16: 12 inputs and 6 aux buses).
constexpr std::array<MixerModelInfo, 9> kModels{{
    {soundcraftUi12, "soundcraftUi12", "Soundcraft Ui12", soundcraftUi, 8, 4, 4, 4, 2, 2},
    {soundcraftUi16, "soundcraftUi16", "Soundcraft Ui16", soundcraftUi, 12, 6, 4, 4, 2, 2},
    {soundcraftUi24R, "soundcraftUi24R", "Soundcraft Ui24R", soundcraftUi, 24, 10, 4, 4, 2, 2},
    {midasMr12, "midasMr12", "Midas MR12", xAir, 12, 2, 4, 4, 1, 0},
    {midasMr18, "midasMr18", "Midas MR18", xAir, 16, 6, 4, 4, 1, 0},
    {behringerXr12, "behringerXr12", "Behringer XR12", xAir, 12, 2, 4, 4, 1, 0},
    {behringerXr16, "behringerXr16", "Behringer XR16", xAir, 16, 4, 4, 4, 1, 0},
    {behringerXr18, "behringerXr18", "Behringer XR18", xAir, 16, 6, 4, 4, 1, 0},
    {behringerX18, "behringerX18", "Behringer X18", xAir, 16, 6, 4, 4, 1, 0},
}};

constexpr std::array<const char*, 6> kKindNames{"input", "main", "bus", "fxReturn", "auxInput", "fxSend"};

}  // namespace

// A model's row is found by position: midasMr18 has the value 4 and so reads the fifth row. at()
// throws std::out_of_range for a value cast from beyond the table.
const MixerModelInfo& MixerModelInfo::of(MixerModel model) { return kModels.at(static_cast<std::size_t>(model)); }

const QList<MixerModel>& MixerModelInfo::all()
{
    // Built on the first call and kept until the program ends, so callers may hold the reference.
    static const QList<MixerModel> models = [] {
        QList<MixerModel> list;
        for (const auto& info : kModels)
            list << info.model;
        return list;
    }();
    return models;
}

MixerModel MixerModelInfo::fromId(QStringView id)
{
    // The comparison is case-sensitive: "midasmr12" matches no row and falls through to
    // behringerXr18.
    for (const auto& info : kModels)
        if (id == QLatin1String(info.id))
            return info.model;
    return behringerXr18;
}

QString mixerModelId(MixerModel model) { return QString::fromLatin1(MixerModelInfo::of(model).id); }
QString mixerModelDisplayName(MixerModel model) { return QString::fromLatin1(MixerModelInfo::of(model).displayName); }
MixerFamily mixerModelFamily(MixerModel model) { return MixerModelInfo::of(model).family; }

bool mixerFaderHasMute(MixerModel model, MixerFaderKind kind)
{
    return !(mixerModelFamily(model) == soundcraftUi && kind == MixerFaderKind::main);
}

QString mixerFaderKindName(MixerFaderKind kind)
{
    return QString::fromLatin1(kKindNames.at(static_cast<std::size_t>(kind)));
}

std::optional<MixerFaderKind> mixerFaderKindFromName(QStringView name)
{
    // Reverses mixerFaderKindName: "bus" matches at i = 2, which casts back to
    // MixerFaderKind::bus.
    for (std::size_t i = 0; i < kKindNames.size(); ++i)
        if (name == QLatin1String(kKindNames[i]))
            return static_cast<MixerFaderKind>(i);
    return std::nullopt;
}

}  // namespace vantorel::console
