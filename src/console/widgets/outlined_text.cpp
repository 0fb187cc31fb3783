#include "console/widgets/outlined_text.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace vantorel::console {

double TextBlockMetrics::width() const
{
    double w = 0;
    for (double lw : lineWidths)
        w = std::max(w, lw);
    return w;
}

TextBlockMetrics measureTextBlock(const QStringList& lines, const TextStyle& style)
{
    const QFont font = style.font();
    const QFontMetricsF fm(font);
    TextBlockMetrics m;
    const double natural = fm.ascent() + fm.descent();
    m.lineHeight = style.height ? style.size * *style.height : natural;
    // A line height factor scales ascent and descent alike, so the glyphs keep their place
    // relative to each other inside the shorter or taller line box.
    m.ascent = natural > 0 ? fm.ascent() * m.lineHeight / natural : fm.ascent();
    for (const QString& line : lines)
        m.lineWidths << fm.horizontalAdvance(line);
    return m;
}

OutlinedText::OutlinedText(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

OutlinedText::OutlinedText(const QString& text, const TextStyle& style, Qt::Alignment alignment, Fit fit,
                           QWidget* parent)
    : OutlinedText(parent)
{
    _text = text;
    _style = style;
    _alignment = alignment;
    _fit = fit;
    setAccessibleName(_text);
}

void OutlinedText::setText(const QString& text)
{
    if (text == _text)
        return;
    _text = text;
    setAccessibleName(_text);
    changed(true);
}

void OutlinedText::setStyle(const TextStyle& style)
{
    if (style == _style)
        return;
    _style = style;
    changed(true);
}

void OutlinedText::setTextAlignment(Qt::Alignment alignment)
{
    if (alignment == _alignment)
        return;
    _alignment = alignment;
    changed(false);
}

void OutlinedText::setFit(Fit fit)
{
    if (fit == _fit)
        return;
    _fit = fit;
    changed(false);
}

void OutlinedText::setOutlineWidth(double width)
{
    if (width == _outlineWidth)
        return;
    _outlineWidth = width;
    changed(true);
}

void OutlinedText::changed(bool geometry)
{
    if (geometry)
        updateGeometry();
    update();
}

QColor OutlinedText::fillColor() const
{
    return _style.color.value_or(QColor(Qt::black));
}

QColor OutlinedText::outlineColor() const
{
    QColor c = relativeLuminance(fillColor()) > 0.5 ? QColor(Qt::black) : QColor(Qt::white);
    c.setAlpha(255);
    return c;
}

QSizeF OutlinedText::naturalSize() const
{
    const TextBlockMetrics m = measureTextBlock(_text.split(QLatin1Char('\n')), _style);
    return {m.width(), m.height()};
}

double OutlinedText::drawScale() const
{
    if (_fit != Fit::ScaleDown)
        return 1.0;
    const QSizeF natural = naturalSize();
    double scale = 1.0;
    if (natural.width() > 0)
        scale = std::min(scale, width() / natural.width());
    if (natural.height() > 0)
        scale = std::min(scale, height() / natural.height());
    return std::max(0.0, scale);
}

QSize OutlinedText::sizeHint() const
{
    const QSizeF natural = naturalSize();
    return {int(std::ceil(natural.width())), int(std::ceil(natural.height()))};
}

QSize OutlinedText::minimumSizeHint() const
{
    if (_fit == Fit::ScaleDown)
        return {0, 0};
    return {0, 0};
}

void OutlinedText::paintEvent(QPaintEvent*)
{
    if (_text.isEmpty())
        return;
    const QStringList lines = _text.split(QLatin1Char('\n'));
    const TextBlockMetrics m = measureTextBlock(lines, _style);
    const QFont font = _style.font();
    const double blockW = m.width();
    const double blockH = m.height();

    QPainterPath path;
    for (int i = 0; i < lines.size(); ++i) {
        double x = 0;
        if (_alignment & Qt::AlignHCenter)
            x = (blockW - m.lineWidths[i]) / 2;
        else if (_alignment & Qt::AlignRight)
            x = blockW - m.lineWidths[i];
        path.addText(QPointF(x, i * m.lineHeight + m.ascent), font, lines[i]);
    }

    const double scale = drawScale();
    const double drawnW = blockW * scale;
    const double drawnH = blockH * scale;
    double left = 0;
    if (_alignment & Qt::AlignHCenter)
        left = (width() - drawnW) / 2;
    else if (_alignment & Qt::AlignRight)
        left = width() - drawnW;
    double top = 0;
    if (_alignment & Qt::AlignVCenter)
        top = (height() - drawnH) / 2;
    else if (_alignment & Qt::AlignBottom)
        top = height() - drawnH;

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipRect(rect());
    painter.translate(left, top);
    painter.scale(scale, scale);
    // The stroke is centred on the glyph edges; painting the fill over it leaves the outer half
    // visible as the outline and keeps the letters their full shape.
    QPen pen(outlineColor(), _outlineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.strokePath(path, pen);
    painter.fillPath(path, fillColor());
}

}  // namespace vantorel::console
