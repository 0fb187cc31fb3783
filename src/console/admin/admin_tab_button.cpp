/*
 * Paints a tab by hand from its selected flag, which the owner sets, and measures the caption with
 * the same style and area it is painted with, so captionScale() can answer without painting.
 */
#include "console/admin/admin_tab_button.h"

#include "console/admin/admin_style.h"
#include "console/widgets/outlined_text.h"
#include "console/widgets/plain_button_text.h"

#include <QPainter>

namespace vantorel::console {

namespace {
constexpr double kCaptionSize = 14;
constexpr double kCaptionInset = 6;

TextStyle captionStyle(bool selected)
{
    return admin::text(kCaptionSize, 700, selected ? QColor(Qt::black) : QColor(Qt::white));
}
}  // namespace

AdminTabButton::AdminTabButton(const QString& caption, int index, QWidget* parent)
    : QAbstractButton(parent)
    , _index(index)
{
    setPlainButtonText(*this, caption);
    setAccessibleName(caption);
    setFixedHeight(kHeight);
    // The owner decides the width; with Ignored the size hint has no say in it.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    // Reachable with the Tab key, while a click leaves the focus where it was.
    setFocusPolicy(Qt::TabFocus);
}

void AdminTabButton::setSelected(bool selected)
{
    // selectTab() calls this on every tab, so only those that change are repainted.
    if (_selected == selected)
        return;
    _selected = selected;
    update();
}

QRectF AdminTabButton::captionArea() const
{
    return QRectF(rect()).adjusted(kCaptionInset, kCaptionInset, -kCaptionInset, -kCaptionInset);
}

double AdminTabButton::captionScale() const
{
    // The outline reaches past the text on both sides, so its width is added twice in each
    // direction.
    const TextBlockMetrics m = measureTextBlock({text()}, captionStyle(_selected));
    return scaleDownFactor(
        QSizeF(m.width() + 2 * OutlinedText::kDefaultOutlineWidth, m.height() + 2 * OutlinedText::kDefaultOutlineWidth),
        captionArea().size());
}

void AdminTabButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double border = _selected ? 3 : 1;
    p.fillRect(rect(), _selected ? admin::kSelectedTabFill : admin::kTabFill);
    p.setPen(QPen(Qt::black, border));
    p.setBrush(Qt::NoBrush);
    // A pen stroke is centred on its path. Moving the path in by half the border keeps it all
    // inside: a border of 3 is inset by 1.5 and covers 0 to 3.
    p.drawRect(QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2));
    if (hasFocus()) {
        p.setPen(QPen(Qt::white, 1, Qt::DashLine));
        p.drawRect(QRectF(rect()).adjusted(4, 4, -4, -4));
    }
    paintOutlinedText(p, captionArea(), text(), captionStyle(_selected), Qt::AlignCenter, OutlinedText::Fit::ScaleDown);
}

}  // namespace vantorel::console
