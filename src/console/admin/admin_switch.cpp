/*
 * Paints a checkable button as a sliding switch from its checked and focus state, while
 * QAbstractButton does the toggling and emits the signals.
 */
#include "console/admin/admin_switch.h"

#include "console/admin/admin_style.h"

#include <QPainter>

namespace vantorel::console {

AdminSwitch::AdminSwitch(const QString& accessibleName, QWidget* parent)
    : QAbstractButton(parent)
{
    setCheckable(true);
    setAccessibleName(accessibleName);
    setFixedSize(sizeHint());
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
}

void AdminSwitch::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF track = QRectF(rect()).adjusted(4, 7, -4, -7);
    const double r = track.height() / 2;
    p.setPen(isChecked() ? Qt::NoPen : QPen(QColor(40, 40, 40), 2));
    p.setBrush(isChecked() ? admin::kGreen : QColor(0xBB, 0xBB, 0xBB));
    p.drawRoundedRect(track, r, r);
    // At 60 by 34 the track is 52 by 20. The thumb is 24 wide at x 46 when on, overhanging the
    // track by 2 above and below, and 14 wide at x 14 when off.
    const double d = isChecked() ? track.height() + 4 : track.height() - 6;
    const double cx = isChecked() ? track.right() - r : track.left() + r;
    p.setPen(hasFocus() ? QPen(QColor(33, 150, 243), 2) : QPen(QColor(40, 40, 40), 1));
    p.setBrush(isChecked() ? QColor(Qt::white) : QColor(60, 60, 60));
    p.drawEllipse(QPointF(cx, track.center().y()), d / 2, d / 2);
}

}  // namespace vantorel::console
