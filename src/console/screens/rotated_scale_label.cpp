/*
 * Draws a text turned a quarter counterclockwise, so that it reads from bottom to top. The size
 * hint swaps the text's width and height to match, and the painting turns the painter about the
 * widget's centre.
 */
#include "console/screens/rotated_scale_label.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace vantorel::console {

RotatedScaleLabel::RotatedScaleLabel(const QString& text, const TextStyle& style, QWidget* parent)
    : QWidget(parent)
    , _text(text)
    , _style(style)
{
    setAccessibleName(text);
    // The width stays at the hint while the height may grow, leaving the text centred along the
    // column.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
}

QSize RotatedScaleLabel::sizeHint() const
{
    const QFontMetricsF fm(_style.font());
    // Turned: the text's height is the column's width.
    return {int(std::ceil(fm.height())), int(std::ceil(fm.horizontalAdvance(_text)))};
}

void RotatedScaleLabel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(_style.font());
    p.setPen(_style.color.value_or(QColor(Qt::white)));
    // The origin moves to the centre before the rotation, so the turn happens around the middle of
    // the widget.
    p.translate(width() / 2.0, height() / 2.0);
    p.rotate(-90);
    const QFontMetricsF fm(_style.font());
    // In turned coordinates the horizontal axis runs along the widget's height. A widget 200 high
    // with text 16 high gives a box from -100 to 100 across and -8 to 8 down.
    const QRectF box(-height() / 2.0, -fm.height() / 2, height(), fm.height());
    p.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, _text);
}

}  // namespace vantorel::console
