#pragma once

#include "console/mixer/mixer_models.h"

#include <QString>

#include <variant>

namespace vantorel::console {

// The DIGITAL MIXER SETUP form as the operator left it: the texts untrimmed.
struct MixerSetupForm {
    MixerModel model = MixerModel::behringerXr18;
    QString host;
    QString port;
};

// The settings a save of `form` stores, or the operator's message saying why it cannot be saved.
// It decides alone, so a refusal leaves the connection and the stored settings untouched.
std::variant<QString, MixerConnectionSettings> validateMixerSetup(const MixerSetupForm& form);

}  // namespace vantorel::console
