#include "console/widgets/control_button.h"

#include "console/widgets/plain_button_text.h"
#include "console/widgets/outlined_text.h"

#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>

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

QStringList candidatesFor(const QString& label)
{
    QStringList candidates{label};
    const QStringList words = label.trimmed().split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    for (int i = 1; i < words.size(); ++i)
        candidates << words.mid(0, i).join(QLatin1Char(' ')) + QLatin1Char('\n') + words.mid(i).join(QLatin1Char(' '));
    return candidates;
}

double bestSize(const QString& candidate, const QSizeF& area, const QString& family)
{
    const QStringList lines = candidate.split(QLatin1Char('\n'));
    double low = 8.0, high = 100.0, best = 0.0;
    for (int round = 0; round < kBisectionRounds; ++round) {
        const double mid = (low + high) / 2;
        const TextBlockMetrics m = measureTextBlock(lines, labelStyle(family, mid));
        if (m.width() <= 0.96 * area.width() && m.height() <= 0.88 * area.height()) {
            low = mid;
            best = mid;
        } else {
            high = mid;
        }
    }
    return best;
}
}  // namespace

FittedLabel fitControlButtonLabel(const QString& label, const QSizeF& area, const QString& family)
{
    FittedLabel chosen{label, 8.0};
    for (const QString& candidate : candidatesFor(label)) {
        const double size = bestSize(candidate, area, family);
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

QSize ControlButton::sizeHint() const
{
    return {160, 100};
}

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

    QStringList lines = fittedLabel().text.split(QLatin1Char('\n'));
    if (lines.size() > 2)
        lines = lines.mid(0, 2);
    TextStyle style = labelStyle(QStringLiteral("Arial"), _fitted.size);
    style.color = _textColor;
    const QRectF inner = QRectF(rect()).adjusted(kInset, kInset, -kInset, -kInset);
    paintOutlinedText(painter, inner, lines.join(QLatin1Char('\n')), style, Qt::AlignCenter, OutlinedText::Fit::None);
}

}  // namespace vantorel::console
