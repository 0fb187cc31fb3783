/*
 * Builds a new driver per call, handing it its family's timings; a family other than xAir gets the
 * Soundcraft driver.
 */
#include "console/mixer/mixer_driver_factory.h"

namespace vantorel::console {

std::unique_ptr<MixerDriver> MixerDriverFactory::create(MixerModel model) const
{
    if (mixerModelFamily(model) == MixerFamily::xAir)
        return std::make_unique<XAirOscDriver>(xAirTiming);
    return std::make_unique<SoundcraftUiWebSocketDriver>(soundcraftTiming);
}

}  // namespace vantorel::console
