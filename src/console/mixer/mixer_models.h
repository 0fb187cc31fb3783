#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

namespace vantorel::console {

enum class MixerFamily { soundcraftUi, xAir };

// Member names are the persistent ids (settings key mixer_model); the order is the drop-down's.
enum class MixerModel {
    soundcraftUi12,
    soundcraftUi16,
    soundcraftUi24R,
    midasMr12,
    midasMr18,
    behringerXr12,
    behringerXr16,
    behringerXr18,
    behringerX18,
};

enum class MixerFaderKind { input, main, bus, fxReturn, auxInput, fxSend };

// What a model is and offers. Immutable; one entry per member of MixerModel.
struct MixerModelInfo {
    MixerModel model;
    const char* id;
    const char* displayName;
    MixerFamily family;
    int inputCount;
    int busCount;
    int fxReturnCount;
    int fxCount;
    // Stereo line inputs and the media player's channels, each counted as its mono halves.
    int lineInputCount;
    int playerCount;

    static const MixerModelInfo& of(MixerModel model);
    // Every model in drop-down order.
    static const QList<MixerModel>& all();
    // The model whose id equals `id` exactly; behringerXr18 for anything else.
    static MixerModel fromId(QStringView id);
};

QString mixerModelId(MixerModel model);
QString mixerModelDisplayName(MixerModel model);
MixerFamily mixerModelFamily(MixerModel model);

// Whether a fader of this kind has a mute on this model. The Soundcraft Ui main has none (its
// "m." parameters hold no mute): a screen offers no mute button there and a driver refuses it.
bool mixerFaderHasMute(MixerModel model, MixerFaderKind kind);

QString mixerFaderKindName(MixerFaderKind kind);
// The kind whose member name equals `name` exactly; none otherwise.
std::optional<MixerFaderKind> mixerFaderKindFromName(QStringView name);

// Where the console connects. Empty host means no mixer is configured; no port means the
// family default (10024 for X Air, 80 for Soundcraft Ui).
struct MixerConnectionSettings {
    MixerModel model = MixerModel::behringerXr18;
    QString host;
    QString soundcraftWebSocketPath = QStringLiteral("/");
    std::optional<int> port;

    bool operator==(const MixerConnectionSettings&) const = default;
};

}  // namespace vantorel::console
