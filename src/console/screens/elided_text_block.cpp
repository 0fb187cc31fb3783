/*
 * Wraps a text onto a limited number of lines and paints them centred both ways. The line breaking
 * is redone from the current width at paint time, so nothing is cached and a resize needs no extra
 * step. The height asked for depends on the style and the line limit, not on the text, which keeps
 * a surrounding layout steady as labels change.
 */
#include "console/screens/elided_text_block.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <cmath>

namespace vantorel::console {

// The limit is raised to at least 1, so linesFor() has a last line to put the text on.
ElidedTextBlock::ElidedTextBlock(const TextStyle& style, int maxLines, QWidget* parent)
    : QWidget(parent)
    , _style(style)
    , _maxLines(std::max(1, maxLines))
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void ElidedTextBlock::setText(const QString& text)
{
    if (text == _text)
        return;
    _text = text;
    // The text is painted by hand, so assistive tools learn it from the accessible name.
    setAccessibleName(text);
    update();
}

void ElidedTextBlock::setStyle(const TextStyle& style)
{
    if (style == _style)
        return;
    _style = style;
    // A new font can change the line height, and with it the reserved height.
    updateGeometry();
    update();
}

QStringList ElidedTextBlock::linesFor(double width) const
{
    QStringList lines;
    if (_text.isEmpty() || width <= 0)
        return lines;
    const QFont font = _style.font();
    const QFontMetricsF fm(font);
    QTextLayout layout(_text, font);
    QTextOption option;
    // Breaks between words where possible, but splits a word wider than the line so that it does
    // not run past the edge.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    while (lines.size() < _maxLines) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        // With a limit of 2 and text needing three lines, the first pass adds line one and the
        // second takes everything from line two's start, shortened with an ellipsis. simplified()
        // turns line breaks in that remainder into spaces.
        if (lines.size() == _maxLines - 1) {
            // The last line takes whatever is left and is cut when that does not fit.
            lines << fm.elidedText(_text.mid(line.textStart()).simplified(), Qt::ElideRight, width);
            break;
        }
        lines << _text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

int ElidedTextBlock::reservedHeight() const
{
    // Rounded up once, after multiplying: three lines of 18.4 give 55.2 and so 56, where rounding
    // per line would give 57.
    return int(std::ceil(QFontMetricsF(_style.font()).height() * _maxLines));
}

QSize ElidedTextBlock::sizeHint() const
{
    const QFontMetricsF fm(_style.font());
    return {int(std::ceil(fm.horizontalAdvance(_text))), reservedHeight()};
}

QSize ElidedTextBlock::minimumSizeHint() const { return {0, int(std::ceil(QFontMetricsF(_style.font()).height()))}; }

void ElidedTextBlock::paintEvent(QPaintEvent*)
{
    const QStringList lines = shownLines();
    if (lines.isEmpty())
        return;
    QPainter p(this);
    p.setFont(_style.font());
    p.setPen(_style.color.value_or(QColor(Qt::white)));
    const double lineH = QFontMetricsF(_style.font()).height();
    // Two lines of 20 in a height of 60 start at 10. If the block is taller than the widget, y is
    // negative and the overflow is shared between top and bottom.
    double y = (height() - lineH * lines.size()) / 2;
    for (const QString& line : lines) {
        p.drawText(QRectF(0, y, width(), lineH), Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine, line);
        y += lineH;
    }
}

}  // namespace vantorel::console
