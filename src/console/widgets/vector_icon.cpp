/*
 * Wraps one path outline in a small SVG document and renders it into a transparent pixmap at twice
 * the requested size.
 */
#include "console/widgets/vector_icon.h"

#include <QPainter>
#include <QSvgRenderer>

namespace vantorel::console {

QPixmap vectorIconPixmap(const char* path, const QColor& color, int size)
{
    // name() leaves the alpha out, so it goes in separately as fill-opacity.
    const QByteArray svg
        = QByteArray("<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 24 24'><path fill-rule='evenodd' fill='")
        + color.name().toLatin1() + "' fill-opacity='" + QByteArray::number(color.alphaF()) + "' d='" + path
        + "'/></svg>";
    QSvgRenderer renderer(svg);
    QPixmap pixmap(size * 2, size * 2);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    renderer.render(&painter);
    painter.end();
    // Set after painting: size 24 is drawn as 48 by 48 pixels and then shown as 24 logical ones.
    pixmap.setDevicePixelRatio(2.0);
    return pixmap;
}

}  // namespace vantorel::console
