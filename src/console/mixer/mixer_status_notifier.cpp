/*
 * Stores each snapshot before announcing it, so an observer that calls value() from changed
 * already reads the new one.
 */
#include "console/mixer/mixer_status_notifier.h"

namespace vantorel::console {

MixerStatusNotifier::MixerStatusNotifier(QObject* parent)
    : QObject(parent)
{
}

void MixerStatusNotifier::setValue(MixerStatusSnapshot snapshot)
{
    _value = std::move(snapshot);
    emit changed(_value);
}

}  // namespace vantorel::console
