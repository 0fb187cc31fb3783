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
    , _font(style.font())
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    measure();
}

void TextLine::measure()
{
    const QFontMetricsF fm(_font);
    _advance = _text.isEmpty() ? 0 : fm.horizontalAdvance(_text);
    _hint = {int(std::ceil(_advance)), int(std::ceil(fm.height()))};
}

void TextLine::setText(const QString& text)
{
    if (text == _text)
        return;
    _text = text;
    setAccessibleName(text);
    const QSize before = _hint;
    measure();
    if (_hint != before)
        updateGeometry();
    update();
}

void TextLine::setStyle(const TextStyle& style)
{
    if (style == _style)
        return;
    _style = style;
    _font = style.font();
    measure();
    updateGeometry();
    update();
}

void TextLine::setBackground(const QColor& fill)
{
    _background = fill;
    setAttribute(Qt::WA_OpaquePaintEvent);
    update();
}

QString TextLine::shownText() const
{
    // A text that fits is shown whole, as the elision would answer, without shaping it again.
    if (_advance <= width())
        return _text;
    return QFontMetricsF(_font).elidedText(_text, Qt::ElideRight, width());
}

QSize TextLine::sizeHint() const
{
    return _hint;
}

QSize TextLine::minimumSizeHint() const
{
    return {0, _hint.height()};
}

void TextLine::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (_background)
        p.fillRect(rect(), *_background);
    p.setFont(_font);
    p.setPen(_style.color.value_or(QColor(Qt::white)));
    p.drawText(rect(), int(_alignment) | Qt::TextSingleLine, shownText());
}

}  // namespace vantorel::console
