/*
 * Lays out and paints the header band, with the title at the left, the logo at the right when the
 * width allows it, and a device count between them. All placement happens in resizeEvent(), which
 * sets the geometry afresh from the current size. setDevicesConnected() calls it directly, because
 * showing or hiding the count changes the title's room without changing the band's size.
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
    TextStyle small;
    small.size = 18;
    small.weight = 600;
    small.color = QColor(Qt::white);
    _devices
        = new OutlinedText(QString(), small, Qt::AlignRight | Qt::AlignVCenter, OutlinedText::Fit::ScaleDown, this);
    _devices->setObjectName(QStringLiteral("headerDevices"));
    _devices->hide();
}

void HeaderBar::setDevicesConnected(int count)
{
    // Zero and negative counts give an empty text, which also means hidden; 1 has its own singular
    // wording.
    const QString text = count <= 0 ? QString()
        : count == 1                ? QStringLiteral("1 device connected")
                                    : QStringLiteral("%1 devices connected").arg(count);
    // Text and visibility are both compared, so a first call with 0 finds an empty, hidden label
    // and returns without a new layout.
    if (text == _devices->text() && _devices->isVisible() == !text.isEmpty())
        return;
    _devices->setText(text);
    _devices->setVisible(!text.isEmpty());
    // Has to follow setVisible(), since the placement checks whether the count is visible. The
    // null event is harmless because the handler does not read it.
    resizeEvent(nullptr);
}

void HeaderBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), QColor::fromRgba(0xFFBBBBBB));
    const double b = geometry::kHeaderBorder;
    p.setPen(QPen(Qt::black, b, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    // Moved in by half the pen's width so that the full border lies inside the band.
    p.drawRect(QRectF(rect()).adjusted(b / 2, b / 2, -b / 2, -b / 2));
}

void HeaderBar::resizeEvent(QResizeEvent*)
{
    const int edge = int(geometry::kHeaderBorder + geometry::kHeaderInset);
    const int border = int(geometry::kHeaderBorder);
    // The sides lose the border and the inset, top and bottom only the border. The zero floors
    // keep a tiny band from giving negative sizes.
    const QRect inner(edge, border, std::max(0, width() - 2 * edge), std::max(0, height() - 2 * border));
    if (geometry::showsLogo(width())) {
        // Leaves at least 8 pixels above and below the logo: an inner height of 90 allows at most
        // 74.
        const int logoH = std::max(0, std::min(LogoButton::kBox.height(), inner.height() - 16));
        const int logoW = std::min(LogoButton::kBox.width(), inner.width());
        _logo->setGeometry(inner.right() + 1 - logoW, inner.top() + (inner.height() - logoH) / 2, logoW, logoH);
        _logo->show();
        _title->setGeometry(inner.left(), inner.top(), std::max(0, inner.width() - logoW), inner.height());
    } else {
        _logo->hide();
        _title->setGeometry(inner);
    }
    // The device count takes the right end of the title's room, never the logo's.
    if (_devices->isVisible()) {
        // Reads the geometry set just above, so this must come after the logo step. A title room
        // of 600 gives the count 200 and leaves the title 388 after a gap of 12; a room of 900
        // hits the 240 cap and leaves 648.
        const QRect t = _title->geometry();
        const int w = std::min(240, t.width() / 3);
        _devices->setGeometry(t.right() + 1 - w, t.top(), w, t.height());
        _title->setGeometry(t.left(), t.top(), std::max(0, t.width() - w - 12), t.height());
    }
}

}  // namespace vantorel::console
