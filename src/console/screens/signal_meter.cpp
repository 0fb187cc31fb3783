/*
 * Draws a segmented level meter with a peak line that is held and then sinks. setLevel raises the
 * peak at once and starts its hold; a timer calls decayTick, which lowers it step by step towards
 * the level. Each meter copies the shared timing when it is built, so a later setDefaultTiming
 * affects only meters created after it.
 */
#include "console/screens/signal_meter.h"

#include "console/screens/screen_painting.h"

#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace vantorel::console {

namespace {
// std::clamp would let NaN through, so it is turned into silence first.
double clampedLevel(double level) { return std::isnan(level) ? 0.0 : std::clamp(level, 0.0, 1.0); }

qint64 steadyMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

SignalMeterTiming& sharedTiming()
{
    static SignalMeterTiming timing;
    return timing;
}

// Room above the meter for the peak line when the peak is at the very top.
constexpr int kTopRoom = 2;
}  // namespace

void SignalMeter::setDefaultTiming(SignalMeterTiming timing) { sharedTiming() = std::move(timing); }

SignalMeterTiming SignalMeter::defaultTiming() { return sharedTiming(); }

SignalMeter::SignalMeter(double level, QWidget* parent)
    : QWidget(parent)
    , _timing(sharedTiming())
    , _level(clampedLevel(level))
{
    if (!_timing.now)
        _timing.now = steadyMs;
    setObjectName(QStringLiteral("signalMeter"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

SignalMeter::~SignalMeter()
{
    if (_decayTimer)
        _decayTimer->stop();
}

// A segment lights when the level reaches its top edge: 0.52 lights 10, because the eleventh needs
// 0.55.
int SignalMeter::litSegmentsFor(double level)
{
    const double v = clampedLevel(level);
    int lit = 0;
    for (int k = 0; k < kSegments; ++k)
        if (v >= double(k + 1) / kSegments)
            lit = k + 1;
    return lit;
}

// k counts from 0 at the bottom, so red starts at k = 18, lit from level 0.95.
QColor SignalMeter::segmentColor(int k)
{
    if (k <= 13)
        return QColor::fromRgba(0xFF00E676);
    if (k <= 17)
        return QColor::fromRgba(0xFFFFD600);
    return QColor::fromRgba(0xFFFF3030);
}

QColor SignalMeter::unlitColor() { return QColor(0, 0, 0, int(std::lround(0.45 * 255))); }

void SignalMeter::setLevel(double level)
{
    const double v = clampedLevel(level);
    // Going from 0.51 to 0.54 keeps 10 segments lit and needs no repaint. The exact level is
    // stored anyway, since it is where the falling peak stops.
    bool changed = litSegmentsFor(v) != litSegmentsFor(_level);
    _level = v;
    if (v > _state.peak) {
        _state.peak = v;
        _state.peakHoldUntil = _timing.now() + _timing.holdMs;
        changed = true;
    }
    if (changed)
        requestRepaint();
}

void SignalMeter::decayTick()
{
    if (_timing.now() < _state.peakHoldUntil || _state.peak <= _level)
        return;
    // With the default step a peak of 0.50 falls to 0.485, but over a level of 0.49 it stops
    // there.
    _state.peak = std::min(1.0, std::max(_level, _state.peak - _timing.decayStep));
    requestRepaint();
}

void SignalMeter::requestRepaint()
{
    ++_repaintRequests;
    update();
}

void SignalMeter::showEvent(QShowEvent*)
{
    // The timer starts at the first show and runs on through later hides, so a repeated show must
    // not create another.
    if (_decayTimer)
        return;
    _decayTimer = new QTimer(this);
    _decayTimer->setInterval(_timing.decayIntervalMs);
    connect(_decayTimer, &QTimer::timeout, this, &SignalMeter::decayTick);
    _decayTimer->start();
}

QSize SignalMeter::sizeHint() const { return {kMeterWidth + 2 * kSideMargin, 160}; }

QSize SignalMeter::minimumSizeHint() const { return {kMeterWidth + 2 * kSideMargin, kSegments * 3 + kTopRoom}; }

void SignalMeter::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double meterH = std::max(0, height() - kTopRoom);
    const double bottom = height();
    const double slot = meterH / kSegments;
    const int lit = litSegments();
    for (int k = 0; k < kSegments; ++k) {
        // At height 162 each slot is 8 high: 6 of colour and 2 of gap. The 0.5 keeps a sliver
        // visible in very low meters.
        const QRectF segment(kSideMargin, bottom - (k + 1) * slot, kMeterWidth, std::max(0.5, slot - 2));
        fillRoundedRect(p, segment, 1.5, k < lit ? segmentColor(k) : unlitColor());
    }
    // At peak 1 this is kTopRoom, just enough for the 2-pixel line above it.
    const double lineBottom = bottom - _state.peak * meterH;
    p.fillRect(QRectF(kSideMargin - 2, lineBottom - 2, kMeterWidth + 4, 2), Qt::white);
}

}  // namespace vantorel::console
