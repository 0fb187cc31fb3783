/*
 * Turns lines of text into glyph outlines, strokes them in a contrasting colour and paints the
 * fill on top. Measuring and painting share one reference font and scale its results to the
 * style's size, so size hints and drawn text agree. The widget stores only its settings and caches
 * no measurement: size hints, scale queries and paints measure afresh. The work sits in free
 * functions, which lets other widgets paint the same look without a child widget.
 */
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

namespace {
// Glyph outlines are taken at one reference size and scaled, so text is drawn at exactly the
// fractional size asked for (font engines round to whole pixels) and measurements scale linearly.
constexpr double kReferencePx = 100.0;

// Letter spacing must grow with the font, because the result is scaled back later: spacing 2 at
// size 20 becomes 10 here, and 10 * 20 / 100 is 2 again. The size check avoids dividing by zero.
QFont referenceFont(const TextStyle& style)
{
    TextStyle reference = style;
    reference.size = kReferencePx;
    reference.letterSpacing = style.size > 0 ? style.letterSpacing * kReferencePx / style.size : 0.0;
    return reference.font();
}
}  // namespace

TextBlockMetrics measureTextBlock(const QStringList& lines, const TextStyle& style)
{
    const QFontMetricsF fm(referenceFont(style));
    const double k = style.size / kReferencePx;
    TextBlockMetrics m;
    const double ascent = fm.ascent() * k;
    const double natural = (fm.ascent() + fm.descent()) * k;
    // For example, size 20 with factor 0.9 gives a line of 18; if the natural height is 24 and the
    // ascent 18, the baseline moves to 18 * 18 / 24 = 13.5.
    m.lineHeight = style.height ? style.size * *style.height : natural;
    // A line height factor scales ascent and descent alike, so the glyphs keep their place
    // inside the shorter or taller line box.
    m.ascent = natural > 0 ? ascent * m.lineHeight / natural : ascent;
    // An empty line adds a width of 0 but still counts as a line in the block's height.
    for (const QString& line : lines)
        m.lineWidths << fm.horizontalAdvance(line) * k;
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
    // Alignment moves the text without altering the size hint, so the layout need not run again.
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

QColor outlinedFillColor(const TextStyle& style) { return style.color.value_or(QColor(Qt::black)); }

QColor outlinedOutlineColor(const QColor& fill)
{
    return relativeLuminance(fill) > 0.5 ? QColor(Qt::black) : QColor(Qt::white);
}

// The tighter dimension wins: 200 x 50 into 100 x 40 gives min(1, 0.5, 0.8) = 0.5. A zero natural
// dimension sets no limit, and a negative area yields 0.
double scaleDownFactor(const QSizeF& natural, const QSizeF& area)
{
    double scale = 1.0;
    if (natural.width() > 0)
        scale = std::min(scale, area.width() / natural.width());
    if (natural.height() > 0)
        scale = std::min(scale, area.height() / natural.height());
    return std::max(0.0, scale);
}

void paintOutlinedText(QPainter& painter, const QRectF& area, const QString& text, const TextStyle& style,
                       Qt::Alignment alignment, OutlinedText::Fit fit, double outlineWidth)
{
    if (text.isEmpty())
        return;
    const QStringList lines = text.split(QLatin1Char('\n'));
    // A size of zero would make the division for `k` below fail.
    if (style.size <= 0)
        return;
    const TextBlockMetrics m = measureTextBlock(lines, style);
    const QFont font = referenceFont(style);
    const double k = kReferencePx / style.size;  // block units to reference units
    const double blockW = m.width();
    const double blockH = m.height();

    QPainterPath path;
    for (int i = 0; i < lines.size(); ++i) {
        // Places the line within the block; the block itself is placed within the area further
        // down. Without a centre or right flag the line stays left.
        double x = 0;
        if (alignment & Qt::AlignHCenter)
            x = (blockW - m.lineWidths[i]) / 2;
        else if (alignment & Qt::AlignRight)
            x = blockW - m.lineWidths[i];
        path.addText(QPointF(x * k, (i * m.lineHeight + m.ascent) * k), font, lines[i]);
    }

    const double scale = fit == OutlinedText::Fit::ScaleDown ? scaleDownFactor({blockW, blockH}, area.size()) : 1.0;
    const double drawnW = blockW * scale;
    const double drawnH = blockH * scale;
    // A block larger than the area gets a negative centring offset, so it is clipped equally on
    // both sides.
    double left = area.left();
    if (alignment & Qt::AlignHCenter)
        left += (area.width() - drawnW) / 2;
    else if (alignment & Qt::AlignRight)
        left += area.width() - drawnW;
    double top = area.top();
    if (alignment & Qt::AlignVCenter)
        top += (area.height() - drawnH) / 2;
    else if (alignment & Qt::AlignBottom)
        top += area.height() - drawnH;

    const QColor fill = outlinedFillColor(style);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The clip is set before translating and scaling because `area` is in the caller's
    // coordinates; intersecting keeps any narrower clip already in force.
    painter.setClipRect(area, Qt::IntersectClip);
    painter.translate(left, top);
    // Takes reference units to drawn size: at size 20, `k` is 5, so a fit scale of 0.5 draws the
    // path at 0.1.
    painter.scale(scale / k, scale / k);
    // The stroke is centred on the glyph edges; painting the fill over it leaves the outer half
    // visible as the outline and keeps the letters their full shape.
    QPen pen(outlinedOutlineColor(fill), outlineWidth * k, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    // The pen width was multiplied by `k`, which the painter's scale cancels, so the outline keeps
    // its given width at scale 1 and thins along with shrunken text.
    painter.strokePath(path, pen);
    painter.fillPath(path, fill);
    painter.restore();
}

QColor OutlinedText::fillColor() const { return outlinedFillColor(_style); }

QColor OutlinedText::outlineColor() const { return outlinedOutlineColor(fillColor()); }

// Empty text splits into one empty line, so it measures zero wide but one line high.
QSizeF OutlinedText::naturalSize() const
{
    const TextBlockMetrics m = measureTextBlock(_text.split(QLatin1Char('\n')), _style);
    return {m.width(), m.height()};
}

double OutlinedText::drawScale() const
{
    if (_fit != Fit::ScaleDown)
        return 1.0;
    return scaleDownFactor(naturalSize(), size());
}

QSize OutlinedText::sizeHint() const
{
    const QSizeF natural = naturalSize();
    // Rounded up, so a width of 40.2 asks for 41 and loses no fraction.
    return {int(std::ceil(natural.width())), int(std::ceil(natural.height()))};
}

QSize OutlinedText::minimumSizeHint() const
{
    // Fitted text shrinks and unfitted text clips, so neither asks its layout for room.
    return {0, 0};
}

void OutlinedText::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintOutlinedText(painter, rect(), _text, _style, _alignment, _fit, _outlineWidth);
}

}  // namespace vantorel::console
