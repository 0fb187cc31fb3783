/*
 * Paints the grey header band with its black border and shares the space inside between a title
 * that scales down to fit and a logo at the right. The constructor creates both children without
 * placing them; resizeEvent derives their geometry from the band's size and hides the logo when
 * the width leaves no room for it.
 */
#include "console/screens/header_bar.h"

#include "console/screens/logo_button.h"
#include "console/screens/screen_geometry.h"

#include <QPainter>

namespace vantorel::console {

HeaderBar::HeaderBar(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("header"));
    TextStyle style;
    style.size = 52;
    style.weight = 300;
    style.letterSpacing = 2;
    style.color = QColor(Qt::white);
    _title = new OutlinedText(QString(), style, Qt::AlignLeft | Qt::AlignVCenter, OutlinedText::Fit::ScaleDown, this);
    _title->setObjectName(QStringLiteral("headerTitle"));
    _logo = new LogoButton(this);
}

void HeaderBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), QColor::fromRgba(0xFFBBBBBB));
    const double b = geometry::kHeaderBorder;
    p.setPen(QPen(Qt::black, b, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    // The pen is centred on the outline, so insetting by half its width keeps the whole stroke
    // inside the widget.
    p.drawRect(QRectF(rect()).adjusted(b / 2, b / 2, -b / 2, -b / 2));
}

void HeaderBar::resizeEvent(QResizeEvent*)
{
    const int edge = int(geometry::kHeaderBorder + geometry::kHeaderInset);
    const int border = int(geometry::kHeaderBorder);
    const QRect inner(edge, border, std::max(0, width() - 2 * edge), std::max(0, height() - 2 * border));
    if (geometry::showsLogo(width())) {
        const int logoH = std::max(0, std::min(LogoButton::kBox.height(), inner.height() - 16));
        const int logoW = std::min(LogoButton::kBox.width(), inner.width());
        // QRect::right() is one less than left plus width, so the 1 puts the logo flush with the
        // inner edge.
        _logo->setGeometry(inner.right() + 1 - logoW, inner.top() + (inner.height() - logoH) / 2, logoW, logoH);
        _logo->show();
        _title->setGeometry(inner.left(), inner.top(), std::max(0, inner.width() - logoW), inner.height());
    } else {
        _logo->hide();
        _title->setGeometry(inner);
    }
}

}  // namespace vantorel::console
