// What each model has, as the mixers' own meter frames and published capabilities count it, and
// what a stored fader list keeps when it names channels the chosen model lacks.
#include "console/mixer/mixer_fader_definition.h"
#include "console/mixer/mixer_models.h"

#include <gtest/gtest.h>

namespace {

using namespace vantorel::console;
using enum MixerModel;
using K = MixerFaderKind;

MixerFaderDefinition def(K kind, int index, int busIndex = 0)
{
    return {QStringLiteral("f"), QStringLiteral("Fader"), kind, index, busIndex, std::nullopt};
}

TEST(SoundcraftModels, FadersExistOnlyWhereTheModelHasTheChannel)
{
    struct Case {
        MixerModel model;
        MixerFaderDefinition fader;
        bool available;
    };
    for (const auto& c : std::vector<Case>{
             {soundcraftUi12, def(K::input, 8), true},      {soundcraftUi12, def(K::input, 9), false},
             {soundcraftUi12, def(K::bus, 4), true},        {soundcraftUi12, def(K::bus, 5), false},
             {soundcraftUi12, def(K::fxSend, 8, 4), true},  {soundcraftUi12, def(K::fxSend, 9, 1), false},
             {soundcraftUi12, def(K::fxSend, 1, 5), false}, {soundcraftUi16, def(K::input, 12), true},
             {soundcraftUi16, def(K::input, 13), false},    {soundcraftUi16, def(K::bus, 6), true},
             {soundcraftUi16, def(K::bus, 7), false},       {soundcraftUi24R, def(K::input, 24), true},
             {soundcraftUi24R, def(K::bus, 10), true},      {soundcraftUi24R, def(K::fxReturn, 4), true},
             {soundcraftUi24R, def(K::fxReturn, 5), false}, {soundcraftUi24R, def(K::auxInput, 2), true},
             {soundcraftUi24R, def(K::auxInput, 3), false}, {soundcraftUi24R, def(K::auxInput, 0), false},
             {soundcraftUi24R, def(K::main, 0), true},      {behringerXr18, def(K::auxInput, 0), true},
             {behringerXr12, def(K::input, 13), false},     {behringerXr18, def(K::input, 16), true},
         }) {
        EXPECT_EQ(isMixerFaderAvailable(c.model, c.fader), c.available)
            << mixerModelId(c.model).toStdString() << " " << mixerFaderKindName(c.fader.kind).toStdString() << " "
            << c.fader.index << "/" << c.fader.busIndex;
    }
    // Every catalogue offers only what its model has.
    for (MixerModel model : MixerModelInfo::all())
        for (const auto& f : availableMixerFaders(model))
            EXPECT_TRUE(isMixerFaderAvailable(model, f)) << f.id.toStdString();
}

TEST(SoundcraftModels, OnlyTheSoundcraftMainHasNoMute)
{
    for (MixerModel model : MixerModelInfo::all())
        for (K kind : {K::input, K::main, K::bus, K::fxReturn, K::auxInput, K::fxSend})
            EXPECT_EQ(mixerFaderHasMute(model, kind),
                      !(mixerModelFamily(model) == MixerFamily::soundcraftUi && kind == K::main))
                << mixerModelId(model).toStdString() << " " << mixerFaderKindName(kind).toStdString();
}

// A show saved on a Ui24R and opened with a Ui12 keeps channel 20 as channel 20: shown as not
// there, never moved onto a channel the Ui12 has.
TEST(SoundcraftModels, AStoredFaderTheModelLacksIsKeptAsItWas)
{
    const MixerFaderList stored = {def(K::input, 1), def(K::input, 20)};
    const MixerFaderList read = decodeMixerFaders(encodeMixerFaders(stored));
    ASSERT_EQ(read, stored);
    EXPECT_TRUE(isMixerFaderAvailable(soundcraftUi12, read[0]));
    EXPECT_FALSE(isMixerFaderAvailable(soundcraftUi12, read[1]));
}

}  // namespace
