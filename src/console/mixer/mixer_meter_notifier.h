#pragma once

#include <QObject>

namespace vantorel::console {

// One fader's meter level 0..1. Meters bypass the screen rebuild: only the meter listens here.
class MixerMeterNotifier : public QObject {
    Q_OBJECT
public:
    explicit MixerMeterNotifier(double value = 0.0, QObject* parent = nullptr);

    double value() const { return _value; }
    // Clamped to 0..1; NaN counts as silence.
    void setValue(double value);

signals:
    void valueChanged(double value);

private:
    double _value;
};

}  // namespace vantorel::console
