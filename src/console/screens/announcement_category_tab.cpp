/*
 * Draws a category tab whose colour comes from its own name while it is the current one, and is
 * grey otherwise. The compact flag changes the font and minimum width, so sizeHint() and
 * paintEvent() both read it and have to agree on the font size.
 */
#include "console/screens/announcement_category_tab.h"

#include "console/screens/screen_geometry.h"
#include "console/screens/screen_painting.h"
#include "console/widgets/outlined_text.h"
#include "console/widgets/plain_button_text.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace vantorel::console {

AnnouncementCategoryTab::AnnouncementCategoryTab(const QString& name, QWidget* parent)
    : QAbstractButton(parent)
{
    setPlainButtonText(*this, name);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
}

void AnnouncementCategoryTab::setCurrent(bool current)
{
    if (current == _current)
        return;
    _current = current;
    update();
}

void AnnouncementCategoryTab::setCompact(bool compact)
{
    if (compact == _compact)
        return;
    _compact = compact;
    // The hint depends on this flag, so layouts must hear of the change; setCurrent() alters only
    // the colour and needs just a repaint.
    updateGeometry();
    update();
}

QColor AnnouncementCategoryTab::fill() const
{
    return _current ? palette::announcementCategoryColor(text()) : QColor::fromRgba(0xFF777777);
}

QSize AnnouncementCategoryTab::sizeHint() const
{
    const TextBlockMetrics m = measureTextBlock({text()}, whiteText(_compact ? 14 : 18, 700));
    const int minW = _compact ? 112 : 150;
    // The 36 covers the 18 px paintEvent() leaves on either side of the text, with 6 px to spare.
    // Compact, a text 60 px wide gives 102 and is raised to 112, while one of 100 px gives 142.
    return {std::max(minW, int(std::ceil(m.width() + 36 + 6))), int(std::ceil(m.height())) + 16};
}

void AnnouncementCategoryTab::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double bw = borderWidth();
    const QRectF r = QRectF(rect()).adjusted(bw / 2, bw / 2, -bw / 2, -bw / 2);
    QPainterPath shape;
    shape.addRoundedRect(r, 9, 9);
    p.fillPath(shape, fill());
    if (isDown())
        p.fillPath(shape, QColor(0, 0, 0, 50));
    p.setPen(QPen(Qt::black, bw));
    p.drawPath(shape);
    paintOutlinedText(p, QRectF(rect()).adjusted(18, bw, -18, -bw), text(), whiteText(_compact ? 14 : 18, 700),
                      Qt::AlignCenter, OutlinedText::Fit::ScaleDown);
}

}  // namespace vantorel::console
