/*
 * Draws a small rounded text button whose colours follow a selected flag. The flag is set from
 * outside through setSelected; painting only reads it, and a press merely adds a shade over the
 * fill. The size hint and the painting measure and draw with the same font, so the two must change
 * together.
 */
#include "console/screens/monitor_chip.h"

#include "console/screens/screen_geometry.h"
#include "console/screens/screen_painting.h"
#include "console/widgets/plain_button_text.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

namespace vantorel::console {

MonitorChip::MonitorChip(const QString& label, QWidget* parent)
    : QAbstractButton(parent)
{
    setPlainButtonText(*this, label);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
}

void MonitorChip::setSelected(bool selected)
{
    if (selected == _selected)
        return;
    _selected = selected;
    update();
}

QColor MonitorChip::fill() const { return _selected ? palette::kGreen : kDarkFill; }

QColor MonitorChip::labelColor() const { return _selected ? QColor(Qt::black) : QColor(Qt::white); }

QSize MonitorChip::sizeHint() const
{
    const QFontMetricsF fm(whiteText(14, 700).font());
    // Rounding up before the padding is added keeps a fractional width from clipping the text: an
    // advance of 40.2 gives 41 + 24 = 65.
    return {int(std::ceil(fm.horizontalAdvance(text()))) + 24, int(std::ceil(fm.height())) + 14};
}

void MonitorChip::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    fillRoundedRect(p, QRectF(rect()), 8, fill());
    if (isDown())
        fillRoundedRect(p, QRectF(rect()), 8, QColor(0, 0, 0, 50));
    p.setFont(whiteText(14, 700).font());
    p.setPen(labelColor());
    p.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
}

}  // namespace vantorel::console
