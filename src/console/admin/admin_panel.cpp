/*
 * Paints a rounded, filled box with an optional black border behind whatever child widgets it
 * holds.
 */
#include "console/admin/admin_panel.h"

#include <QPainter>
#include <QPainterPath>

namespace vantorel::console {

AdminPanel::AdminPanel(const QColor& fill, int border, int radius, QWidget* parent)
    : QFrame(parent)
    , _fill(fill)
    , _border(border)
    , _radius(radius)
{
    setObjectName(QStringLiteral("adminPanel"));
    setFrameShape(QFrame::NoFrame);
}

void AdminPanel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double half = _border / 2.0;
    // The pen straddles the path, so half its width is taken off each side: a border of 2 insets
    // by 1 and isn't clipped.
    const QRectF r = QRectF(rect()).adjusted(half, half, -half, -half);
    QPainterPath path;
    path.addRoundedRect(r, _radius, _radius);
    p.fillPath(path, _fill);
    // Needed because QPen draws a width of 0 as a one-pixel line, not as nothing.
    if (_border > 0) {
        p.setPen(QPen(Qt::black, _border));
        p.drawPath(path);
    }
}

}  // namespace vantorel::console
