/*
 * Registers fader definitions by id through a linear search, so re-registering an id updates its
 * details without moving its position.
 */
#include "console/mixer/mixer_driver.h"

namespace vantorel::console {

qsizetype MixerDriver::registerFader(const MixerFaderDefinition& definition)
{
    for (qsizetype i = 0; i < _registry.size(); ++i) {
        if (_registry[i].id == definition.id) {
            _registry[i] = definition;
            return i;
        }
    }
    _registry << definition;
    return _registry.size() - 1;
}

}  // namespace vantorel::console
