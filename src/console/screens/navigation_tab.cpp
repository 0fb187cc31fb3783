/*
 * Draws a navigation tab with square top corners and rounded bottom ones, its label scaled down
 * when too long. The setters ask for a repaint only when their value really changes.
 */
#include "console/screens/navigation_tab.h"

#include "console/widgets/outlined_text.h"
#include "console/widgets/plain_button_text.h"

#include <QPainter>
#include <QPainterPath>

namespace vantorel::console {

NavigationTab::NavigationTab(const QString& label, QWidget* parent)
    : QAbstractButton(parent)
{
    setPlainButtonText(*this, label);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
}

void NavigationTab::setSelected(bool selected)
{
    if (selected == _selected)
        return;
    _selected = selected;
    update();
}

void NavigationTab::setLabel(const QString& label)
{
    if (label == text())
        return;
    setPlainButtonText(*this, label);
    update();
}

void NavigationTab::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double bw = borderWidth();
    // The pen is centred on the path, so the path is pulled in by half the border; otherwise the
    // outer half would be cut off at the widget's edge.
    const QRectF r = QRectF(rect()).adjusted(bw / 2, bw / 2, -bw / 2, -bw / 2);
    // On a low tab the radius shrinks to half the height, so the arcs never start above the top
    // edge: a height of 20 gives 10.
    const double radius = std::min(14.0, r.height() / 2);
    QPainterPath path;
    path.moveTo(r.topLeft());
    path.lineTo(r.topRight());
    path.lineTo(r.right(), r.bottom() - radius);
    // Qt counts angles counter-clockwise from three o'clock, so a sweep of -90 from 0 turns
    // clockwise from the right side to the bottom.
    path.arcTo(QRectF(r.right() - 2 * radius, r.bottom() - 2 * radius, 2 * radius, 2 * radius), 0, -90);
    path.lineTo(r.left() + radius, r.bottom());
    path.arcTo(QRectF(r.left(), r.bottom() - 2 * radius, 2 * radius, 2 * radius), -90, -90);
    path.closeSubpath();
    p.fillPath(path, isDown() ? QColor::fromRgba(0xFF6E6E6E) : QColor::fromRgba(0xFF808080));
    p.setPen(QPen(Qt::black, bw, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    p.drawPath(path);

    TextStyle style;
    style.size = 25;
    style.weight = 700;
    style.color = QColor(Qt::white);
    const QRectF labelArea = QRectF(rect()).adjusted(5 + bw, bw, -5 - bw, -bw);
    paintOutlinedText(p, labelArea, text(), style, Qt::AlignCenter, OutlinedText::Fit::ScaleDown);
}

}  // namespace vantorel::console
