/*
 * Implements the header band with its logo button and the row of page tabs. Sizes flow downwards:
 * the header's resizeEvent places title and logo, and the navigation bar's place() divides its
 * width among the tabs, each of which then paints itself from its own rectangle. The setters
 * compare before they act, so a caller may repeat them on every redraw at little cost. Clicks
 * travel the other way, from a tab through the bar's onTabPressed callback, which receives the
 * index and label.
 */
#include "console/screens/home_frame.h"

#include "console/screens/screen_geometry.h"
#include "console/screens/text_line.h"

#include <QDateTime>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>

#include <cmath>

namespace vantorel::console {

// ---- LogoButton ---------------------------------------------------------------------------------

LogoButton::LogoButton(QWidget* parent)
    : QAbstractButton(parent)
    , _builtIn(std::make_unique<QSvgRenderer>(QStringLiteral(":/vantorel/screens/default_logo.svg")))
{
    setObjectName(QStringLiteral("headerLogo"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(QStringLiteral("Logo"));
}

LogoButton::~LogoButton() = default;

void LogoButton::setLogoPath(const std::optional<QString>& path)
{
    const QFileInfo info(path.value_or(QString()));
    const bool exists = path && !path->isEmpty() && info.isFile();
    // Modification time and size are folded into one number, so a file replaced under the same
    // path is noticed. A missing file gives -1, and its later appearance therefore counts as a
    // change too.
    const qint64 stamp = exists ? info.lastModified().toMSecsSinceEpoch() ^ info.size() : -1;
    if (path == _path && stamp == _fileStamp)
        return;
    _path = path;
    // The stamp is stored before decoding, so a file that fails to decode is not tried again until
    // its path or stamp changes.
    _fileStamp = stamp;
    QImage image;
    if (exists) {
        QImageReader reader(*path);
        // QImageReader ignores the orientation stored in a picture unless this is switched on, and
        // a rotated photo would appear on its side.
        reader.setAutoTransform(true);
        image = reader.read();  // a file that cannot be decoded leaves it null: the built-in logo
    }
    _custom = image;
    update();
}

QRectF LogoButton::pictureRect() const
{
    QSizeF source = _custom.isNull() ? QSizeF(_builtIn->defaultSize()) : QSizeF(_custom.size());
    // A size without area cannot be scaled in proportion, so the box's own proportions stand in
    // for it.
    if (source.isEmpty())
        source = kBox;
    const QSizeF fitted = source.scaled(QSizeF(width(), height()), Qt::KeepAspectRatio);
    // The picture is held to the right edge and centred vertically. A square 200 by 200 image in a
    // 310 by 110 button becomes 110 by 110 at x 200, y 0.
    return {width() - fitted.width(), (height() - fitted.height()) / 2, fitted.width(), fitted.height()};
}

void LogoButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF target = pictureRect();
    if (_custom.isNull())
        _builtIn->render(&p, target);
    else
        p.drawImage(target, _custom);
    if (isDown())
        p.fillRect(target, QColor(0, 0, 0, 40));
}

// ---- HeaderBar ----------------------------------------------------------------------------------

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
    p.drawRect(QRectF(rect()).adjusted(b / 2, b / 2, -b / 2, -b / 2));
}

void HeaderBar::resizeEvent(QResizeEvent*)
{
    const int edge = int(geometry::kHeaderBorder + geometry::kHeaderInset);
    const int border = int(geometry::kHeaderBorder);
    const QRect inner(edge, border, std::max(0, width() - 2 * edge), std::max(0, height() - 2 * border));
    if (geometry::showsLogo(width())) {
        // At least 16 pixels of height stay free around the logo: an inner height of 100 gives a
        // logo 84 high, placed 8 down, while 140 gives the full 110, placed 15 down.
        const int logoH = std::max(0, std::min(LogoButton::kBox.height(), inner.height() - 16));
        const int logoW = std::min(LogoButton::kBox.width(), inner.width());
        _logo->setGeometry(inner.right() + 1 - logoW, inner.top() + (inner.height() - logoH) / 2, logoW, logoH);
        _logo->show();
        _title->setGeometry(inner.left(), inner.top(), std::max(0, inner.width() - logoW), inner.height());
    } else {
        _logo->hide();
        _title->setGeometry(inner);
    }
}

// ---- NavigationTab ------------------------------------------------------------------------------

NavigationTab::NavigationTab(const QString& label, QWidget* parent)
    : QAbstractButton(parent)
{
    setText(label);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
}

void NavigationTab::setSelected(bool selected)
{
    if (selected == _selected)
        return;
    _selected = selected;
    update();
}

void NavigationTab::setLabel(const QString& label)
{
    if (label == text())
        return;
    setText(label);
    update();
}

void NavigationTab::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double bw = borderWidth();
    const QRectF r = QRectF(rect()).adjusted(bw / 2, bw / 2, -bw / 2, -bw / 2);
    // The radius may not exceed half the height, or the two bottom corners would reach above the
    // top edge. An outline 19 high gets 9.5 instead of 14.
    const double radius = std::min(14.0, r.height() / 2);
    QPainterPath path;
    path.moveTo(r.topLeft());
    path.lineTo(r.topRight());
    path.lineTo(r.right(), r.bottom() - radius);
    // Qt measures arc angles counter-clockwise from three o'clock, so a sweep of -90 runs
    // clockwise from the right side to the bottom. The next arc continues from there to the left
    // side.
    path.arcTo(QRectF(r.right() - 2 * radius, r.bottom() - 2 * radius, 2 * radius, 2 * radius), 0, -90);
    path.lineTo(r.left() + radius, r.bottom());
    path.arcTo(QRectF(r.left(), r.bottom() - 2 * radius, 2 * radius, 2 * radius), -90, -90);
    path.closeSubpath();
    p.fillPath(path, isDown() ? QColor::fromRgba(0xFF6E6E6E) : QColor::fromRgba(0xFF808080));
    p.setPen(QPen(Qt::black, bw, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    p.drawPath(path);

    TextStyle style;
    style.size = 25;
    style.weight = 700;
    style.color = QColor(Qt::white);
    // The label area shrinks with the border, so the text keeps 5 pixels from the thicker frame of
    // a selected tab as well.
    const QRectF labelArea = QRectF(rect()).adjusted(5 + bw, bw, -5 - bw, -bw);
    paintOutlinedText(p, labelArea, text(), style, Qt::AlignCenter, OutlinedText::Fit::ScaleDown);
}

// ---- NavigationBar ------------------------------------------------------------------------------

NavigationBar::NavigationBar(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("navigation"));
}

// New labels replace the whole row of tabs, while a change of selection alone keeps the widgets
// and only updates their highlight. A selected index of -1 matches no tab.
void NavigationBar::setTabs(const QStringList& labels, int selected)
{
    if (labels != _labels) {
        _labels = labels;
        retireWidgets(_tabs);
        for (int i = 0; i < labels.size(); ++i) {
            auto* tab = new NavigationTab(labels[i], this);
            tab->setObjectName(QStringLiteral("navigationTab"));
            connect(tab, &QAbstractButton::clicked, this, [this, i] {
                // The callback takes its label by value, so it holds its own copy even if it leads
                // to setTabs replacing _labels.
                if (onTabPressed && i < _labels.size())
                    onTabPressed(i, _labels[i]);
            });
            // A child added to a parent that is already visible stays hidden until it is shown
            // explicitly.
            tab->show();
            _tabs << tab;
        }
        place();
    }
    for (int i = 0; i < _tabs.size(); ++i)
        _tabs[i]->setSelected(i == selected);
}

void NavigationBar::setTabHeight(double height)
{
    if (height == _tabHeight)
        return;
    _tabHeight = height;
    place();
}

void NavigationBar::resizeEvent(QResizeEvent*)
{
    place();
}

void NavigationBar::place()
{
    const int n = int(_tabs.size());
    if (n == 0)
        return;
    constexpr double gap = 3;
    const double tabW = (width() - (n - 1) * gap) / n;
    const int h = int(std::lround(std::min<double>(_tabHeight, height())));
    const int top = (height() - h) / 2;
    for (int i = 0; i < n; ++i) {
        // Both edges are rounded from the exact position instead of adding up rounded widths, so
        // errors do not accumulate. At width 1000 with three tabs, tabW is 331.33 and the tabs
        // span 0 to 331, 334 to 666 and 669 to 1000.
        const int left = int(std::lround(i * (tabW + gap)));
        const int right = int(std::lround(i * (tabW + gap) + tabW));
        _tabs[i]->setGeometry(left, top, std::max(0, right - left), h);
    }
}

}  // namespace vantorel::console
