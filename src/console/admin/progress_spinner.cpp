/*
 * Turns a white three-quarter arc while the widget is shown: the timer advances the angle and asks
 * for a repaint, and the show and hide events start and stop it.
 */
#include "console/admin/progress_spinner.h"

#include <QPainter>
#include <QTimer>

namespace vantorel::console {

ProgressSpinner::ProgressSpinner(int size, QWidget* parent)
    : QWidget(parent)
    , _timer(new QTimer(this))
{
    setFixedSize(size, size);
    setAccessibleName(QStringLiteral("Connecting"));
    _timer->setInterval(60);
    connect(_timer, &QTimer::timeout, this, [this] {
        _angle = (_angle + 30) % 360;
        update();
    });
}

void ProgressSpinner::showEvent(QShowEvent*) { _timer->start(); }
void ProgressSpinner::hideEvent(QHideEvent*) { _timer->stop(); }

void ProgressSpinner::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::white, 2.5, Qt::SolidLine, Qt::RoundCap));
    // Qt counts sixteenths of a degree counter-clockwise, so the minus sign makes it turn
    // clockwise.
    p.drawArc(QRectF(rect()).adjusted(2, 2, -2, -2), -_angle * 16, 270 * 16);
}

}  // namespace vantorel::console
