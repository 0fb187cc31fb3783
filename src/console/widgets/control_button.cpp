#include "console/widgets/control_button.h"

#include "console/widgets/outlined_text.h"
#include "console/widgets/plain_button_text.h"

#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>

#include <algorithm>
#include <vector>

namespace vantorel::console {

namespace {
constexpr double kLineHeight = 0.9;
constexpr int kBisectionRounds = 20;

TextStyle labelStyle(const QString& family, double size)
{
    TextStyle s;
    s.family = family;
    s.size = size;
    s.weight = 700;
    s.height = kLineHeight;
    return s;
}

// Bounds that keep a hostile label from stalling the layout. No visible glyph of the label font
// is narrower than one pixel at the smallest size, 8, so a line of more characters than the
// width in pixels, or more lines than the height holds at size 8, never fits: such text is not
// measured at all. And of the split points of a long label only the most even ones are tried.
constexpr double kMinAdvanceAtEight = 1.0;
constexpr int kMaxSplitCandidates = 32;
constexpr double kMeasureSize = 100.0;

struct Capacity {
    qsizetype charactersPerLine = 0;
    qsizetype lines = 0;
};

Capacity capacityOf(const QSizeF& area)
{
    Capacity c;
    c.charactersPerLine = static_cast<qsizetype>(0.96 * area.width() / kMinAdvanceAtEight);
    c.lines = static_cast<qsizetype>(0.88 * area.height() / (8.0 * kLineHeight));
    return c;
}

QStringList candidatesFor(const QString& label)
{
    QStringList candidates{label};
    static const QRegularExpression space(QStringLiteral("\\s+"));
    const QStringList words = label.trimmed().split(space, Qt::SkipEmptyParts);
    const qsizetype splits = words.size() - 1;
    if (splits <= 0)
        return candidates;
    // Characters before each split point, to rank the splits by how even their two lines are.
    std::vector<qsizetype> before(static_cast<std::size_t>(words.size()) + 1, 0);
    for (qsizetype i = 0; i < words.size(); ++i)
        before[static_cast<std::size_t>(i) + 1]
            = before[static_cast<std::size_t>(i)] + words[i].size() + (i > 0 ? 1 : 0);
    const qsizetype total = before.back();
    std::vector<qsizetype> points;
    for (qsizetype i = 1; i <= splits; ++i)
        points.push_back(i);
    if (splits > kMaxSplitCandidates) {
        const auto longerLine = [&](qsizetype i) {
            const qsizetype first = before[static_cast<std::size_t>(i)];
            return std::max(first, total - first - 1);
        };
        std::stable_sort(points.begin(), points.end(),
                         [&](qsizetype a, qsizetype b) { return longerLine(a) < longerLine(b); });
        points.resize(kMaxSplitCandidates);
        std::sort(points.begin(), points.end());  // tried in the label's order, as without the cap
    }
    for (const qsizetype i : points)
        candidates << words.mid(0, i).join(QLatin1Char(' ')) + QLatin1Char('\n') + words.mid(i).join(QLatin1Char(' '));
    return candidates;
}

double bestSize(const QString& candidate, const QSizeF& area, const QString& family, const Capacity& capacity,
                FitWork* work)
{
    const QStringList lines = candidate.split(QLatin1Char('\n'));
    if (lines.size() > capacity.lines)
        return 0.0;
    for (const QString& line : lines)
        if (line.size() > capacity.charactersPerLine)
            return 0.0;
    // The block's width and height grow in proportion to the size: measure once, then bisect.
    const TextBlockMetrics measured = measureTextBlock(lines, labelStyle(family, kMeasureSize));
    if (work) {
        ++work->measuredCandidates;
        for (const QString& line : lines)
            work->measuredCharacters += line.size();
    }
    const double widthPerSize = measured.width() / kMeasureSize;
    const double heightPerSize = measured.height() / kMeasureSize;
    double low = 8.0, high = 100.0, best = 0.0;
    for (int round = 0; round < kBisectionRounds; ++round) {
        const double mid = (low + high) / 2;
        if (widthPerSize * mid <= 0.96 * area.width() && heightPerSize * mid <= 0.88 * area.height()) {
            low = mid;
            best = mid;
        } else {
            high = mid;
        }
    }
    return best;
}

// What of a line can show: an over-long line is drawn centred and clipped, so only its middle
// is ever seen; drawing that much keeps painting as cheap as the fit.
QString visiblePart(const QString& line, qsizetype charactersPerLine)
{
    const qsizetype keep = 2 * charactersPerLine + 2;
    if (line.size() <= keep)
        return line;
    return line.mid((line.size() - keep) / 2, keep);
}
}  // namespace

FittedLabel fitControlButtonLabel(const QString& label, const QSizeF& area, const QString& family, FitWork* work)
{
    FittedLabel chosen{label, 8.0};
    const Capacity capacity = capacityOf(area);
    // Longer than every line the area holds at size 8 together: nothing of it can fit, so it is
    // neither split nor measured.
    if (label.size() > capacity.lines * (capacity.charactersPerLine + 1))
        return chosen;
    for (const QString& candidate : candidatesFor(label)) {
        const double size = bestSize(candidate, area, family, capacity, work);
        if (size > chosen.size)
            chosen = {candidate, size};
    }
    return chosen;
}

ControlButton::ControlButton(const QString& label, const QColor& fill, const QColor& textColor,
                             std::function<void()> onPressed, QWidget* parent)
    : QAbstractButton(parent)
    , _label(label)
    , _fill(fill)
    , _textColor(textColor)
    , _onPressed(std::move(onPressed))
{
    setPlainButtonText(*this, label);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (_onPressed)
            _onPressed();
    });
    refit();
}

void ControlButton::setLabel(const QString& label)
{
    if (label == _label)
        return;
    _label = label;
    setPlainButtonText(*this, label);
    refit();
    update();
}

void ControlButton::setFillColor(const QColor& color)
{
    if (color == _fill)
        return;
    _fill = color;
    update();
}

void ControlButton::setTextColor(const QColor& color)
{
    if (color == _textColor)
        return;
    _textColor = color;
    update();
}

QSize ControlButton::sizeHint() const { return {160, 100}; }

void ControlButton::resizeEvent(QResizeEvent* event)
{
    QAbstractButton::resizeEvent(event);
    refit();
}

void ControlButton::refit() const
{
    const QSizeF inner(std::max(0, width() - 2 * kInset), std::max(0, height() - 2 * kInset));
    _fitted = fitControlButtonLabel(_label, inner);
    _fittedFor = size();
}

const FittedLabel& ControlButton::fittedLabel() const
{
    // A hidden widget gets its resize event only when shown; answer for the current size anyway.
    if (_fittedFor != size())
        refit();
    return _fitted;
}

void ControlButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
    painter.fillPath(shape, _fill);
    if (isDown())
        painter.fillPath(shape, QColor(0, 0, 0, 60));
    else if (underMouse())
        painter.fillPath(shape, QColor(255, 255, 255, 25));
    if (hasFocus()) {
        painter.setPen(QPen(QColor(0, 0, 0, 160), 2, Qt::DashLine));
        painter.drawRoundedRect(QRectF(rect()).adjusted(3, 3, -3, -3), kCornerRadius - 3, kCornerRadius - 3);
    }

    const qsizetype perLine = std::max<qsizetype>(1, capacityOf(QSizeF(width(), height())).charactersPerLine);
    const QString& fittedText = fittedLabel().text;
    QStringList lines;
    for (qsizetype from = 0; lines.size() < 2;) {
        const qsizetype end = fittedText.indexOf(QLatin1Char('\n'), from);
        lines << visiblePart(fittedText.mid(from, end < 0 ? -1 : end - from), perLine);
        if (end < 0)
            break;
        from = end + 1;
    }
    TextStyle style = labelStyle(QStringLiteral("Arial"), _fitted.size);
    style.color = _textColor;
    const QRectF inner = QRectF(rect()).adjusted(kInset, kInset, -kInset, -kInset);
    paintOutlinedText(painter, inner, lines.join(QLatin1Char('\n')), style, Qt::AlignCenter, OutlinedText::Fit::None);
}

}  // namespace vantorel::console
