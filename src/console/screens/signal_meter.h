#pragma once

#include <QColor>
#include <QWidget>

#include <functional>

class QTimer;

namespace vantorel::console {

// The meter's clock and periods; tests and benchmarks shrink or drive them.
struct SignalMeterTiming {
    int decayIntervalMs = 80;
    int holdMs = 900;
    double decayStep = 0.015;
    // Milliseconds on a clock that never goes back; the default is the steady clock.
    std::function<qint64()> now;
};

// What a meter remembers between rebuilds.
struct SignalMeterState {
    double peak = 0.0;
    qint64 peakHoldUntil = 0;  // the clock's epoch: no hold
};

// A level meter: 20 segments from the bottom, green, yellow then red, and a white peak line that
// holds for 900 ms and then falls 0.015 every 80 ms until it meets the level. The widget is the
// 13-pixel meter with 5 pixels on each side; the peak line reaches 2 pixels into them.
class SignalMeter : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSegments = 20;
    static constexpr int kMeterWidth = 13;
    static constexpr int kSideMargin = 5;

    // The level a meter is created with does not set the peak.
    explicit SignalMeter(double level = 0.0, QWidget* parent = nullptr);
    ~SignalMeter() override;

    // The timing every new meter takes; tests set it before building strips.
    static void setDefaultTiming(SignalMeterTiming timing);
    static SignalMeterTiming defaultTiming();

    // The meter rebuilt with a new level. Repaints only when what it shows changed.
    void setLevel(double level);
    double level() const { return _level; }
    const SignalMeterState& state() const { return _state; }
    int litSegments() const { return litSegmentsFor(_level); }
    // Decay step, run by the timer; public so tests drive it with their own clock.
    void decayTick();
    QTimer* decayTimer() const { return _decayTimer; }
    // Repaints since creation; lets benchmarks and tests see that only changed meters redraw.
    int repaintRequests() const { return _repaintRequests; }

    static int litSegmentsFor(double level);
    static QColor segmentColor(int k);
    static QColor unlitColor();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void requestRepaint();

    SignalMeterTiming _timing;
    double _level = 0.0;
    SignalMeterState _state;
    QTimer* _decayTimer = nullptr;
    int _repaintRequests = 0;
};

}  // namespace vantorel::console
