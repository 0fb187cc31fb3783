#pragma once

#include "console/mixer/mixer_driver.h"
#include "console/mixer/soundcraft_ui_websocket_driver.h"
#include "console/mixer/xair_osc_driver.h"

#include <memory>

namespace vantorel::console {

// Picks the driver by the model's family. Carries the drivers' timings so tests can shrink them.
struct MixerDriverFactory {
    XAirOscDriver::Timing xAirTiming;
    SoundcraftUiWebSocketDriver::Timing soundcraftTiming;

    std::unique_ptr<MixerDriver> create(MixerModel model) const;
};

}  // namespace vantorel::console
