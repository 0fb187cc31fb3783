#include "console/screens/cue_progress_bar.h"

#include "console/screens/screen_geometry.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <algorithm>
#include <cmath>

namespace vantorel::console {

namespace {
constexpr int kTrackRadius = 5;
}  // namespace

CueProgressBar::CueProgressBar(QWidget* parent)
    : QWidget(parent)
    , _animation(new QTimer(this))
{
    setFixedHeight(10);
    _animation->setInterval(33);
    connect(_animation, &QTimer::timeout, this, [this] {
        _phase = (_phase + 1) % 60;
        update();
    });
}

void CueProgressBar::setValue(std::optional<double> value)
{
    if (value)
        value = std::clamp(*value, 0.0, 1.0);
    if (value == _value)
        return;
    const std::optional<double> before = _value;
    _value = value;
    updateAnimation();
    if (before && value && !_paused && _background) {
        // Only the fill's edge moved: repaint from the old edge to the new, with a pixel of
        // antialiasing either side. The paused glyph's ink depends on the value: not here.
        const double w = width();
        const int from = int(std::floor(std::min(*before, *value) * w)) - 1;
        const int to = int(std::ceil(std::max(*before, *value) * w)) + 1;
        update(QRect(from, 0, to - from + 1, height()));
        return;
    }
    update();
}

void CueProgressBar::setBackground(const QColor& fill)
{
    _background = fill;
    setAttribute(Qt::WA_OpaquePaintEvent);
    update();
}

void CueProgressBar::setPaused(bool paused)
{
    if (paused == _paused)
        return;
    _paused = paused;
    update();
}

QColor CueProgressBar::fillColor() const { return _paused ? kPausedFill : palette::kGreen; }

void CueProgressBar::showEvent(QShowEvent*) { updateAnimation(); }

void CueProgressBar::hideEvent(QHideEvent*) { updateAnimation(); }

void CueProgressBar::updateAnimation()
{
    const bool run = !_value && isVisible();
    if (run && !_animation->isActive())
        _animation->start();
    else if (!run)
        _animation->stop();
}

void CueProgressBar::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    if (_background)
        p.fillRect(rect(), *_background);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(rect());
    const QColor trackFill(0, 0, 0, int(std::lround(0.38 * 255)));
    // A moving value repaints a strip around its edge. Between the rounded ends the track
    // covers every pixel of the strip whole, so filling it plainly gives the pixels the rounded
    // track and its clip give, without rasterising either.
    const QRect dirty = event->rect();
    if (_value && !_paused && _background && dirty.left() > kTrackRadius + 1
        && dirty.right() < width() - kTrackRadius - 2) {
        p.fillRect(dirty, trackFill);
        p.fillRect(QRectF(r.left(), r.top(), r.width() * *_value, r.height()), fillColor());
        return;
    }
    QPainterPath track;
    track.addRoundedRect(r, kTrackRadius, kTrackRadius);
    p.fillPath(track, trackFill);
    p.setClipPath(track);
    if (_value) {
        p.fillRect(QRectF(r.left(), r.top(), r.width() * *_value, r.height()), fillColor());
    } else {
        // A segment a third of the track wide sweeping across.
        const double seg = r.width() / 3;
        const double x = -seg + (r.width() + seg) * (_phase / 60.0);
        p.fillRect(QRectF(x, r.top(), seg, r.height()), fillColor());
    }
    if (_paused) {
        // Two bars at the start, dark on the amber fill and amber on the bare track.
        const QRectF glyph(r.left() + 5, r.top() + 2, 6, r.height() - 4);
        const bool onFill = _value && r.width() * *_value >= glyph.right();
        const QColor ink = onFill ? QColor(Qt::black) : kPausedFill;
        p.setClipping(false);
        p.fillRect(QRectF(glyph.left(), glyph.top(), 2, glyph.height()), ink);
        p.fillRect(QRectF(glyph.right() - 2, glyph.top(), 2, glyph.height()), ink);
    }
}

}  // namespace vantorel::console
