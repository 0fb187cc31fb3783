/*
 * Draws a button by hand from a label, two colours and an optional vector icon. setLook stores the
 * look and asks for a repaint; paintEvent then lays out icon and label as one centred group and
 * draws them over the fill. The icon painters scale their shapes from the box they are given, and
 * paintStripIcon opens the same set to other widgets. They set the painter's pen and do not
 * restore it, so code that draws after an icon must set its own.
 */
#include "console/screens/strip_button.h"

#include "console/screens/screen_painting.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

namespace vantorel::console {

namespace {
constexpr double kLabelSize = 14;
constexpr double kIconSize = 16;

// A loudspeaker; with `off` a cross beside it, otherwise two sound waves.
void paintSpeaker(QPainter& p, const QRectF& box, const QColor& color, bool off)
{
    // Both axes scale by the box's height, so the drawing assumes a square box.
    const double s = box.height();
    QPainterPath body;
    body.moveTo(box.left(), box.top() + s * 0.35);
    body.lineTo(box.left() + s * 0.25, box.top() + s * 0.35);
    body.lineTo(box.left() + s * 0.55, box.top() + s * 0.1);
    body.lineTo(box.left() + s * 0.55, box.top() + s * 0.9);
    body.lineTo(box.left() + s * 0.25, box.top() + s * 0.65);
    body.lineTo(box.left(), box.top() + s * 0.65);
    body.closeSubpath();
    p.fillPath(body, color);
    p.setPen(QPen(color, 1.6, Qt::SolidLine, Qt::RoundCap));
    const double x = box.left() + s * 0.68;
    if (off) {
        p.drawLine(QPointF(x, box.top() + s * 0.3), QPointF(x + s * 0.32, box.top() + s * 0.7));
        p.drawLine(QPointF(x, box.top() + s * 0.7), QPointF(x + s * 0.32, box.top() + s * 0.3));
    } else {
        // Qt counts arc angles in sixteenths of a degree from three o'clock: this runs from -60 to
        // +60 degrees, so the waves open to the right, away from the speaker.
        p.drawArc(QRectF(x - s * 0.2, box.top() + s * 0.3, s * 0.4, s * 0.4), -60 * 16, 120 * 16);
        p.drawArc(QRectF(x - s * 0.3, box.top() + s * 0.15, s * 0.7, s * 0.7), -60 * 16, 120 * 16);
    }
}
void paintPencil(QPainter& p, const QRectF& box, const QColor& color)
{
    const double s = box.height();
    p.setPen(QPen(color, s * 0.16, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(box.left() + s * 0.2, box.top() + s * 0.8), QPointF(box.left() + s * 0.8, box.top() + s * 0.2));
    p.setPen(QPen(color, 1.2));
    p.drawLine(QPointF(box.left() + s * 0.1, box.top() + s * 0.95),
               QPointF(box.left() + s * 0.45, box.top() + s * 0.95));
}

void paintCross(QPainter& p, const QRectF& box, const QColor& color)
{
    const QRectF r = box.adjusted(box.width() * 0.2, box.height() * 0.2, -box.width() * 0.2, -box.height() * 0.2);
    p.setPen(QPen(color, 2.2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(r.topLeft(), r.bottomRight());
    p.drawLine(r.bottomLeft(), r.topRight());
}

// Two interlocked rounded links.
void paintLink(QPainter& p, const QRectF& box, const QColor& color)
{
    const double s = box.height();
    p.setPen(QPen(color, s * 0.13));
    p.setBrush(Qt::NoBrush);
    // Each link is 0.62 of the height long and the second starts at 0.38, so they overlap by 0.24
    // and together fill the box's width exactly when it is square.
    p.drawRoundedRect(QRectF(box.left(), box.top() + s * 0.3, s * 0.62, s * 0.4), s * 0.2, s * 0.2);
    p.drawRoundedRect(QRectF(box.left() + s * 0.38, box.top() + s * 0.3, s * 0.62, s * 0.4), s * 0.2, s * 0.2);
}

// There is no default case: a new Icon value draws nothing until it gets a case here.
void paintIcon(QPainter& p, StripButton::Icon icon, const QRectF& box, const QColor& color)
{
    switch (icon) {
    case StripButton::Icon::None:
        break;
    case StripButton::Icon::Speaker:
    case StripButton::Icon::SpeakerOff:
        paintSpeaker(p, box, color, icon == StripButton::Icon::SpeakerOff);
        break;
    case StripButton::Icon::Pencil:
        paintPencil(p, box, color);
        break;
    case StripButton::Icon::Close:
        paintCross(p, box, color);
        break;
    case StripButton::Icon::Link:
        paintLink(p, box, color);
        break;
    }
}
}  // namespace

void paintStripIcon(QPainter& painter, StripButton::Icon icon, const QRectF& box, const QColor& color)
{
    paintIcon(painter, icon, box, color);
}

StripButton::StripButton(QWidget* parent)
    : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void StripButton::setLook(const QString& label, const QColor& fill, const QColor& textColor, Icon icon)
{
    // An unchanged look ends here, so callers may repeat the same look without causing a repaint.
    if (label == text() && fill == _fill && textColor == _textColor && icon == _icon)
        return;
    setText(label);
    setAccessibleName(label);
    _fill = fill;
    _textColor = textColor;
    _icon = icon;
    update();
}

QSize StripButton::sizeHint() const
{
    const QFontMetricsF fm(whiteText(kLabelSize, 700).font());
    // Icon plus a gap of 6, with 12 pixels of padding at each end below: a 50-pixel label with an
    // icon asks for 50 + 22 + 24 = 96.
    const double iconW = _icon == Icon::None ? 0 : kIconSize + 6;
    return {int(fm.horizontalAdvance(text()) + iconW + 24), 40};
}

void StripButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        p.setOpacity(0.45);
    QColor fill = _fill;
    if (isDown())
        fill = fill.darker(120);
    // A fully transparent fill leaves the background untouched, pressed too, since darkening keeps
    // the alpha.
    if (fill.alpha() > 0)
        fillRoundedRect(p, QRectF(rect()), 8, fill);

    const QFont font = whiteText(kLabelSize, 700).font();
    const QFontMetricsF fm(font);
    const double textW = fm.horizontalAdvance(text());
    // The gap counts only when a label follows, otherwise a lone icon would sit 3 pixels left of
    // centre. With a 40-pixel label in a 100-pixel button, the group is 62 wide, the icon starts
    // at 19 and the label at 41.
    const double iconW = _icon == Icon::None ? 0 : text().isEmpty() ? kIconSize : kIconSize + 6;
    double x = (width() - textW - iconW) / 2;
    if (_icon != Icon::None) {
        paintIcon(p, _icon, QRectF(x, (height() - kIconSize) / 2, kIconSize, kIconSize), _textColor);
        x += iconW;
    }
    p.setFont(font);
    p.setPen(_textColor);
    // The extra pixel gives the fractional text width some slack, so drawText does not clip the
    // last glyph's edge.
    p.drawText(QRectF(x, 0, textW + 1, height()), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, text());
}

}  // namespace vantorel::console
