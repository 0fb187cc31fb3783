/*
 * Draws a push button as a filled, rounded and bordered shape with its label scaled to fit. The
 * setters store a value and ask for a repaint only when it differs, so they can be called on each
 * refresh, and paintEvent() draws from that stored state alone.
 */
#include "console/screens/announcement_button_widget.h"

#include "console/screens/screen_painting.h"
#include "console/widgets/outlined_text.h"
#include "console/widgets/plain_button_text.h"

#include <QPainter>
#include <QPainterPath>

namespace vantorel::console {

AnnouncementButtonWidget::AnnouncementButtonWidget(QWidget* parent)
    : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    // Pressing the button leaves the keyboard focus where it was.
    setFocusPolicy(Qt::NoFocus);
}

void AnnouncementButtonWidget::setLabel(const QString& label)
{
    if (label == text())
        return;
    setPlainButtonText(*this, label);
    update();
}

void AnnouncementButtonWidget::setFill(const QColor& fill)
{
    if (fill == _fill)
        return;
    _fill = fill;
    update();
}

void AnnouncementButtonWidget::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Inset by half the 2 px pen, so the border's outer half is not cut off at the widget's edge.
    const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
    QPainterPath shape;
    shape.addRoundedRect(r, 12, 12);
    p.fillPath(shape, _fill);
    if (isDown())
        p.fillPath(shape, QColor(0, 0, 0, 60));
    p.setPen(QPen(Qt::black, 2));
    p.drawPath(shape);
    paintOutlinedText(p, QRectF(rect()).adjusted(14, 10, -14, -10), text(), whiteText(26, 700), Qt::AlignCenter,
                      OutlinedText::Fit::ScaleDown);
}

}  // namespace vantorel::console
