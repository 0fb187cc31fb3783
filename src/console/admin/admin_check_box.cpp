/*
 * Draws a check box for the administration panels in place of the native one, while QCheckBox
 * keeps the checked state, the keyboard handling and the signals. sizeHint() and paintEvent() both
 * work from kBox, the gap of 10 and the same font, so a change to any of these has to be made in
 * both.
 */
#include "console/admin/admin_check_box.h"

#include "console/admin/admin_button.h"
#include "console/admin/admin_style.h"
#include "console/admin/editor_controls.h"
#include "console/widgets/outlined_text.h"
#include "console/widgets/plain_button_text.h"

#include <QPainter>
#include <QPainterPath>

namespace vantorel::console {

namespace {
constexpr int kBox = 22;
}

AdminCheckBox::AdminCheckBox(const QString& text, QWidget* parent)
    : QCheckBox(parent)
{
    // Transport captions such as "FADE & STOP" are shown as written; Alt+Space must not tick them.
    setPlainButtonText(*this, text);
    setCursor(Qt::PointingHandCursor);
}

QSize AdminCheckBox::sizeHint() const
{
    // The box, the gap and the caption's width, with 4 pixels spare to make up for the fraction
    // that int() drops; otherwise the caption could be scaled down at its own preferred size.
    return {kBox + 10 + int(measureTextBlock({text()}, admin::text(13, 700)).width()) + 4, 36};
}

void AdminCheckBox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(1, (height() - kBox) / 2.0, kBox, kBox);
    if (isChecked()) {
        QPainterPath path;
        path.addRoundedRect(box, 3, 3);
        p.fillPath(path, admin::kGreen);
        QPen tick(Qt::black, 2.6);
        tick.setCapStyle(Qt::RoundCap);
        tick.setJoinStyle(Qt::RoundJoin);
        p.setPen(tick);
        const QPointF o = box.topLeft();
        p.drawPolyline(QPolygonF{o + QPointF(5, 11.5), o + QPointF(9.5, 16), o + QPointF(17, 6.5)});
    } else {
        // A pen 2 wide straddles its path, so the inset of 1 keeps the outline within the same 22
        // pixels as the ticked box.
        p.setPen(QPen(Qt::white, 2));
        p.drawRoundedRect(box.adjusted(1, 1, -1, -1), 3, 3);
    }
    if (hasFocus()) {
        p.setPen(QPen(QColor(255, 255, 255, 120), 1, Qt::DotLine));
        p.drawRoundedRect(box.adjusted(-3, -3, 3, 3), 4, 4);
    }
    paintOutlinedText(p, QRectF(kBox + 10, 0, width() - kBox - 10, height()), text(), admin::text(13, 700),
                      Qt::AlignLeft | Qt::AlignVCenter, OutlinedText::Fit::ScaleDown);
}

}  // namespace vantorel::console
