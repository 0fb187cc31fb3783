/*
 * A slider that tells the operator's changes from levels shown by the program. Mouse presses and
 * drags become slider positions through valueAt, and the resulting valueChanged is passed on as
 * operatorChanged. showLevel goes through the same setValue but raises _external around it, so a
 * shown level is not reported back as an operator's move. Painting uses the same track ends as
 * valueAt, which keeps the thumb under the pointer.
 */
#include "console/screens/vertical_fader.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace vantorel::console {

VerticalFader::VerticalFader(int steps, const FaderLook& look, QWidget* parent)
    : QSlider(Qt::Vertical, parent)
    , _look(look)
{
    setRange(0, steps);
    setSingleStep(1);
    // Fewer than 10 steps would divide to 0, so the page step is at least 1.
    setPageStep(std::max(1, steps / 10));
    setCursor(Qt::PointingHandCursor);
    // A focused slider moves on arrow and page keys: a stray key must not change a level.
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    connect(this, &QSlider::valueChanged, this, [this](int) {
        if (!_external)
            emit operatorChanged(level());
    });
}

double VerticalFader::level() const { return maximum() > 0 ? double(value()) / maximum() : 0.0; }

void VerticalFader::showLevel(double level)
{
    // While the operator holds the thumb, shown levels are dropped, not queued; the next call
    // after the release takes effect.
    if (isSliderDown())
        return;
    // NaN passes through clamp unchanged and has no defined rounding, so it is shown as 0.
    const double v = std::isnan(level) ? 0.0 : std::clamp(level, 0.0, 1.0);
    // valueChanged is emitted inside setValue, so the flag needs to be up only for this one call.
    _external = true;
    setValue(int(std::lround(v * maximum())));
    _external = false;
}

QSize VerticalFader::sizeHint() const
{
    const int w = int(std::ceil(2 * _look.thumbRadius)) + 8;
    return {w, 160};
}

// Two thumb diameters high, which leaves the thumb one diameter of travel.
QSize VerticalFader::minimumSizeHint() const { return {sizeHint().width(), int(4 * _look.thumbRadius)}; }

int VerticalFader::valueAt(double y) const
{
    const double r = _look.thumbRadius;
    const double span = std::max(1.0, height() - 2 * r);
    // The thumb's centre travels from height - r up to r. With height 200, radius 12 and 100
    // steps, y = 100 gives (200 - 12 - 100) / 176 = 0.5, so value 50; points beyond either end
    // clamp.
    const double share = std::clamp((height() - r - y) / span, 0.0, 1.0);
    return int(std::lround(share * maximum()));
}

void VerticalFader::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !isEnabled()) {
        event->ignore();
        return;
    }
    event->accept();
    // Down comes before the position, so a showLevel called in answer to operatorChanged is
    // already ignored.
    setSliderDown(true);
    setSliderPosition(valueAt(event->position().y()));
}

void VerticalFader::mouseMoveEvent(QMouseEvent* event)
{
    if (!isSliderDown()) {
        event->ignore();
        return;
    }
    event->accept();
    setSliderPosition(valueAt(event->position().y()));
}

void VerticalFader::mouseReleaseEvent(QMouseEvent* event)
{
    if (!isSliderDown()) {
        event->ignore();
        return;
    }
    event->accept();
    // The final position is set while the slider still counts as held, so showLevel cannot step in
    // before it.
    setSliderPosition(valueAt(event->position().y()));
    setSliderDown(false);
}

void VerticalFader::setLevelKnown(bool known)
{
    if (known == _known)
        return;
    _known = known;
    update();
}

void VerticalFader::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        p.setOpacity(0.45);
    const double r = _look.thumbRadius;
    const double top = r;
    const double bottom = height() - r;
    const double cx = width() / 2.0;
    const double y = bottom - level() * (bottom - top);
    const double t = _look.trackThickness;
    p.setPen(Qt::NoPen);
    p.setBrush(_look.inactiveTrack);
    // An unknown level draws the bare track without a thumb; the value itself is kept and appears
    // again once known.
    if (!_known) {
        p.drawRoundedRect(QRectF(cx - t / 2, top, t, std::max(0.0, bottom - top)), t / 2, t / 2);
        return;
    }
    p.drawRoundedRect(QRectF(cx - t / 2, top, t, std::max(0.0, y - top)), t / 2, t / 2);
    p.setBrush(_look.activeTrack);
    p.drawRoundedRect(QRectF(cx - t / 2, y, t, std::max(0.0, bottom - y)), t / 2, t / 2);
    p.setBrush(_look.activeTrack);
    p.setPen(QPen(QColor(0, 0, 0, 90), 1));
    p.drawEllipse(QPointF(cx, y), r, r);
}

}  // namespace vantorel::console
