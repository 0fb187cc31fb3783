/*
 * Paints a rounded box with a logo fitted inside, taken from a file if one can be read and
 * otherwise from an SVG resource. Setting the path loads the image once and asks for a repaint, so
 * painting does not touch the file. A null custom image is what selects the built-in logo.
 */
#include "console/admin/logo_preview.h"

#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>

namespace vantorel::console {

namespace {
constexpr double kInset = 12;
constexpr double kRadius = 8;
constexpr double kBorder = 2;
}  // namespace

LogoPreview::LogoPreview(QWidget* parent)
    : QWidget(parent)
    , _builtIn(std::make_unique<QSvgRenderer>(QStringLiteral(":/vantorel/screens/default_logo.svg")))
{
    setObjectName(QStringLiteral("logoPreview"));
    setFixedHeight(150);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

LogoPreview::~LogoPreview() = default;

void LogoPreview::setLogoPath(const std::optional<QString>& path)
{
    // Cleared first, so an unset path, a missing file or a failed read falls back to the built-in
    // logo.
    _custom = QImage();
    if (path && !path->isEmpty() && QFileInfo(*path).isFile()) {
        QImageReader reader(*path);
        reader.setAutoTransform(true);
        _custom = reader.read();
    }
    update();
}

void LogoPreview::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // A pen is centred on its path, so the box is pulled in by half the 2 pixel border to keep the
    // stroke inside the widget.
    const QRectF box = QRectF(rect()).adjusted(kBorder / 2, kBorder / 2, -kBorder / 2, -kBorder / 2);
    QPainterPath path;
    path.addRoundedRect(box, kRadius, kRadius);
    p.fillPath(path, QColor::fromRgba(0xFFBBBBBB));
    p.setPen(QPen(Qt::black, kBorder));
    p.drawPath(path);
    const QRectF inner = box.adjusted(kInset, kInset, -kInset, -kInset);
    const QSizeF source = _custom.isNull() ? QSizeF(_builtIn->defaultSize()) : QSizeF(_custom.size());
    if (source.isEmpty())
        return;
    // Scales up as well as down and keeps the proportions: a 400 x 100 source in a 200 x 124 area
    // becomes 200 x 50.
    const QSizeF fitted = source.scaled(inner.size(), Qt::KeepAspectRatio);
    const QRectF target(inner.center().x() - fitted.width() / 2, inner.center().y() - fitted.height() / 2,
                        fitted.width(), fitted.height());
    if (_custom.isNull())
        _builtIn->render(&p, target);
    else
        p.drawImage(target, _custom);
}

}  // namespace vantorel::console
