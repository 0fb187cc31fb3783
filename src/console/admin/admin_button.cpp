/*
 * Draws a push button by hand on top of QAbstractButton, which supplies the click, focus and
 * pressed state. The setters store a value and ask for a repaint; painting reads those values and
 * works out the layout afresh each time. While the button is busy, a timer advances an angle and
 * requests repaints, so the spinner turns only as long as the event loop runs.
 */
#include "console/admin/admin_button.h"

#include "console/admin/admin_style.h"
#include "console/widgets/outlined_text.h"
#include "console/widgets/plain_button_text.h"

#include <QPainter>
#include <QPainterPath>
#include <QTimer>

namespace vantorel::console {

AdminButton::AdminButton(const QString& label, int height, QWidget* parent)
    : QAbstractButton(parent)
{
    setPlainButtonText(*this, label);
    setAccessibleName(label);
    setFixedHeight(height);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
}

void AdminButton::setFill(const QColor& fill)
{
    _fill = fill;
    update();
}

void AdminButton::setIcon(AdminIcon icon)
{
    _icon = icon;
    update();
}

// Changes the drawing only: the button stays enabled and still emits clicks while busy.
void AdminButton::setBusy(bool busy)
{
    if (_busy == busy)
        return;
    _busy = busy;
    // The timer is made on the first busy spell and reused later. Each 60 ms tick adds 30 degrees,
    // so a full turn takes 12 ticks, or 720 ms.
    if (busy && !_spinner) {
        _spinner = new QTimer(this);
        _spinner->setInterval(60);
        connect(_spinner, &QTimer::timeout, this, [this] {
            _spin = (_spin + 30) % 360;
            update();
        });
    }
    if (_spinner)
        busy ? _spinner->start() : _spinner->stop();
    update();
}

QSize AdminButton::sizeHint() const { return {300, height()}; }

QSize AdminButton::minimumSizeHint() const { return {80, height()}; }

void AdminButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The 2-pixel outline is centred on the path and reaches 1 pixel outside it; this inset keeps
    // it from being clipped at the widget's edge.
    const QRectF box = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
    const double alpha = isEnabled() ? 1.0 : 0.45;
    p.setOpacity(alpha);
    QPainterPath path;
    path.addRoundedRect(box, 6, 6);
    QColor ink = Qt::white;
    if (_fill) {
        p.fillPath(path, *_fill);
        ink = Qt::black;
    } else {
        p.setPen(QPen(QColor(255, 255, 255, 179), 2));
        p.drawPath(path);
    }
    if (hasFocus()) {
        p.setPen(QPen(QColor(33, 150, 243), 2, Qt::DashLine));
        p.drawRoundedRect(box.adjusted(3, 3, -3, -3), 4, 4);
    }
    if (isDown())
        p.fillPath(path, QColor(0, 0, 0, 40));

    const TextStyle style = admin::text(_labelSize, 700, ink);
    const TextBlockMetrics metrics = measureTextBlock({text()}, style);
    const QSizeF labelSize(metrics.width(), metrics.height());
    const double iconSize = style.size * 1.2;
    const bool withIcon = _icon || _busy;
    const double gap = withIcon ? 10 : 0;
    // Icon, gap and label are centred as one block, kept 8 pixels off each side. In a 300-pixel
    // button the box centre is 150; a 24-pixel icon, the gap of 10 and a 100-pixel label make 134,
    // so the icon starts at 83 and the label at 117. A label that is too long is scaled down.
    const double total = std::min(box.width() - 16, labelSize.width() + (withIcon ? iconSize + gap : 0));
    double x = box.center().x() - total / 2;
    if (withIcon) {
        const QRectF iconBox(x, box.center().y() - iconSize / 2, iconSize, iconSize);
        if (_busy) {
            p.setPen(QPen(ink, 2.5, Qt::SolidLine, Qt::RoundCap));
            // Qt counts arc angles in sixteenths of a degree, anticlockwise, so the minus sign
            // makes the three-quarter arc turn clockwise.
            p.drawArc(iconBox.adjusted(3, 3, -3, -3), -_spin * 16, 270 * 16);
        } else {
            p.drawPixmap(iconBox.toRect(), adminPixmap(*_icon, ink, int(iconSize)));
        }
        x += iconSize + gap;
    }
    const QRectF labelArea(x, box.top(), box.right() - 8 - x, box.height());
    paintOutlinedText(p, labelArea, text(), style, Qt::AlignLeft | Qt::AlignVCenter, OutlinedText::Fit::ScaleDown);
}

}  // namespace vantorel::console
