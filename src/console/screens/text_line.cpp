#include "console/screens/text_line.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace vantorel::console {

void retireWidget(QWidget* widget)
{
    if (!widget)
        return;
    widget->hide();
    widget->deleteLater();
}

TextLine::TextLine(const TextStyle& style, Qt::Alignment alignment, QWidget* parent)
    : QWidget(parent)
    , _style(style)
    , _alignment(alignment)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void TextLine::setText(const QString& text)
{
    if (text == _text)
        return;
    _text = text;
    setAccessibleName(text);
    updateGeometry();
    update();
}

void TextLine::setStyle(const TextStyle& style)
{
    if (style == _style)
        return;
    _style = style;
    updateGeometry();
    update();
}

QString TextLine::shownText() const
{
    return QFontMetricsF(_style.font()).elidedText(_text, Qt::ElideRight, width());
}

QSize TextLine::sizeHint() const
{
    const QFontMetricsF fm(_style.font());
    return {int(std::ceil(fm.horizontalAdvance(_text))), int(std::ceil(fm.height()))};
}

QSize TextLine::minimumSizeHint() const
{
    return {0, int(std::ceil(QFontMetricsF(_style.font()).height()))};
}

void TextLine::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setFont(_style.font());
    p.setPen(_style.color.value_or(QColor(Qt::white)));
    p.drawText(rect(), int(_alignment) | Qt::TextSingleLine, shownText());
}

}  // namespace vantorel::console
