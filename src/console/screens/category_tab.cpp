/*
 * Draws a rounded category button whose size follows a set of metrics and whose colours follow a
 * selected flag. The setters only store a value and schedule work; the colours are worked out from
 * the flag at paint time. sizeHint() and paintEvent() measure the same bold label in the same
 * style, so the room asked for matches the room the text is drawn in.
 */
#include "console/screens/category_tab.h"

#include "console/screens/screen_geometry.h"
#include "console/widgets/outlined_text.h"
#include "console/widgets/plain_button_text.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace vantorel::console {

CategoryTab::CategoryTab(const QString& name, QWidget* parent)
    : QAbstractButton(parent)
{
    setPlainButtonText(*this, name);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
}

// The metrics feed sizeHint(), so a layout must be told as well; update() alone would repaint the
// tab at its old size.
void CategoryTab::setMetrics(const Metrics& metrics)
{
    if (metrics == _metrics)
        return;
    _metrics = metrics;
    updateGeometry();
    update();
}

// Selection changes colours but no measurement, so a repaint is enough.
void CategoryTab::setSelected(bool selected)
{
    if (selected == _selected)
        return;
    _selected = selected;
    update();
}

QColor CategoryTab::fill() const { return _selected ? palette::kGreen : QColor::fromRgba(0xFF555555); }

QColor CategoryTab::labelColor() const { return _selected ? QColor(Qt::black) : QColor(Qt::white); }

QColor CategoryTab::borderColor() const
{
    return _selected ? palette::kGreen : QColor(255, 255, 255, int(std::lround(0.54 * 255)));
}

QSize CategoryTab::sizeHint() const
{
    TextStyle style;
    style.size = _metrics.labelSize;
    style.weight = 700;
    const TextBlockMetrics m = measureTextBlock({text()}, style);
    // A long label stops widening the tab here. With a maximum of 100, an inset of 10 and a border
    // of 2, a label 150 wide asks for 100 + 2 * 12 = 124.
    const double labelW = std::min(m.width(), _metrics.maxLabelWidth);
    return {int(std::ceil(labelW + 2 * (_metrics.horizontalInset + _metrics.borderWidth))),
            int(std::ceil(m.height() + 2 * (_metrics.verticalInset + _metrics.borderWidth)))};
}

void CategoryTab::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double bw = _metrics.borderWidth;
    // The pen is centred on its path, so moving in by half the border keeps the whole stroke
    // inside the widget.
    const QRectF r = QRectF(rect()).adjusted(bw / 2, bw / 2, -bw / 2, -bw / 2);
    QPainterPath shape;
    shape.addRoundedRect(r, 8, 8);
    p.fillPath(shape, fill());
    if (isDown())
        p.fillPath(shape, QColor(0, 0, 0, 50));
    p.setPen(QPen(borderColor(), bw));
    p.drawPath(shape);

    // Plain text (no outline) scaled down to the tab's maximum label width.
    TextStyle style;
    style.size = _metrics.labelSize;
    style.weight = 700;
    const TextBlockMetrics m = measureTextBlock({text()}, style);
    // A label 200 wide with a maximum of 150 is drawn at 0.75 of its size.
    const double scale = m.width() > _metrics.maxLabelWidth && m.width() > 0 ? _metrics.maxLabelWidth / m.width() : 1.0;
    style.size *= scale;
    p.setFont(style.font());
    p.setPen(labelColor());
    p.drawText(QRectF(rect()).adjusted(bw + _metrics.horizontalInset, 0, -bw - _metrics.horizontalInset, 0),
               Qt::AlignCenter | Qt::TextSingleLine, text());
}

}  // namespace vantorel::console
