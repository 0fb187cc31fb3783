/*
 * Stores a meter level and emits valueChanged only when the clamped level differs from the stored
 * one, so repeated readings wake no listener.
 */
#include "console/mixer/mixer_meter_notifier.h"

#include <algorithm>
#include <cmath>

namespace vantorel::console {

MixerMeterNotifier::MixerMeterNotifier(double value, QObject* parent)
    : QObject(parent)
    , _value(value)
{
}

void MixerMeterNotifier::setValue(double value)
{
    const double v = std::isnan(value) ? 0.0 : std::clamp(value, 0.0, 1.0);
    if (v == _value)
        return;
    _value = v;
    emit valueChanged(v);
}

}  // namespace vantorel::console
