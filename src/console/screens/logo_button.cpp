/*
 * Shows a clickable logo, either a picture read from a file or a built-in SVG. setLogoPath decides
 * which by filling _custom or leaving it null, and pictureRect and paintEvent both test that same
 * image, so the measured area and the drawn picture agree.
 */
#include "console/screens/logo_button.h"

#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QSvgRenderer>

namespace vantorel::console {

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
    // Combining time and size lets an overwritten file be detected without opening it, and -1
    // marks an absent one.
    const qint64 stamp = exists ? info.lastModified().toMSecsSinceEpoch() ^ info.size() : -1;
    if (path == _path && stamp == _fileStamp)
        return;
    _path = path;
    _fileStamp = stamp;
    QImage image;
    if (exists) {
        QImageReader reader(*path);
        reader.setAutoTransform(true);
        image = reader.read();  // a file that cannot be decoded leaves it null: the built-in logo
    }
    _custom = image;
    update();
}

QRectF LogoButton::pictureRect() const
{
    QSizeF source = _custom.isNull() ? QSizeF(_builtIn->defaultSize()) : QSizeF(_custom.size());
    if (source.isEmpty())
        source = kBox;
    const QSizeF fitted = source.scaled(QSizeF(width(), height()), Qt::KeepAspectRatio);
    // All spare width goes to the left and spare height is split evenly. A 100 by 100 picture in a
    // 310 by 110 button is enlarged to 110 by 110 at x 200.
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
    // The pressed shade covers just the picture, not the empty part of the button beside it.
    if (isDown())
        p.fillRect(target, QColor(0, 0, 0, 40));
}

}  // namespace vantorel::console
