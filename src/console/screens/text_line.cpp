#include "console/screens/text_line.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace vantorel::console {

namespace {

// The line width drawText lays a single line out in: wider than any text, so it never wraps.
constexpr qreal kUnboundedWidth = 0x01000000;

// drawText rewrites tabs, line feeds and carriage returns into spaces, takes U+009C for the
// start of another length variant and breaks lines at the separators: a text with any of them
// (or another control character) is left to drawText itself.
bool drawTextRewrites(const QString& text)
{
    for (QChar c : text) {
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            return true;
    }
    return false;
}

// Whether the laid-out line's advance is what QFontMetricsF::horizontalAdvance answers (its
// natural width is not: that takes in the last glyph's overhang). Both add the same shaped
// advances, trailing spaces included, but the metrics resolve the direction from the text where
// the line is told left-to-right, so a text that reads right-to-left may be cut into runs shaped
// differently; format characters (soft hyphens, joiners, direction marks) are left to the
// metrics too.
bool advanceFromLine(const QString& text)
{
    if (text.isEmpty() || text.isRightToLeft())
        return false;
    for (QChar c : text)
        if (c.category() == QChar::Other_Format)
            return false;
    return true;
}

// What a screen reader is told a line says: its text, read when the reader asks, so a clock that
// ticks with nobody listening does not announce every second. A name given by hand wins.
class TextLineAccessible : public QAccessibleWidget {
public:
    explicit TextLineAccessible(TextLine* line)
        : QAccessibleWidget(line, QAccessible::StaticText)
    {
    }
    QString text(QAccessible::Text t) const override
    {
        if (t != QAccessible::Name)
            return QAccessibleWidget::text(t);
        const QString given = widget()->accessibleName();
        return given.isEmpty() ? static_cast<const TextLine*>(widget())->text() : given;
    }
};

QAccessibleInterface* textLineAccessible(const QString& className, QObject* object)
{
    if (object && className == QLatin1String(TextLine::staticMetaObject.className()))
        return new TextLineAccessible(static_cast<TextLine*>(object));
    return nullptr;
}

}  // namespace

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
    [[maybe_unused]] static const bool accessible = [] {
        QAccessible::installFactory(textLineAccessible);
        return true;
    }();
    takeFont();
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    measure();
}

void TextLine::measure()
{
    const QFontMetricsF fm(_font);
    _layout.reset();
    if (!_text.isEmpty() && !(_alignment & Qt::AlignJustify) && !drawTextRewrites(_text)) {
        // As drawText (qt_format_text) sets it up for one line in a left-to-right painter: the
        // default options (word wrap, which never applies at this width), left alignment within
        // the line (the rect's alignment is applied when drawing), cached glyphs.
        _layout.emplace(_text, _font);
        QTextOption option;
        option.setTextDirection(Qt::LeftToRight);
        option.setAlignment(Qt::AlignLeft);
        _layout->setTextOption(option);
        _layout->setCacheEnabled(true);
        _layout->beginLayout();
        for (QTextLine line = _layout->createLine(); line.isValid(); line = _layout->createLine()) {
            line.setLineWidth(kUnboundedWidth);
            line.setPosition(QPointF(0, 0));
        }
        _layout->endLayout();
        if (_layout->lineCount() != 1)
            _layout.reset();
    }
    if (_text.isEmpty())
        _advance = 0;
    else if (_layout && advanceFromLine(_text))
        _advance = _layout->lineAt(0).horizontalAdvance();
    else
        _advance = fm.horizontalAdvance(_text);
    _hint = {int(std::ceil(_advance)), int(std::ceil(fm.height()))};
}

void TextLine::setText(const QString& text)
{
    if (text == _text)
        return;
    _text = text;
    if (QAccessible::isActive()) {
        QAccessibleEvent changed(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&changed);
    }
    const QSize before = _hint;
    const std::optional<QRect> inkBefore = inkSpan();
    measure();
    if (_hint != before)
        updateGeometry();
    // Only where either text can have pixels: a caption across a whole row that goes from 11 % to
    // 12 % repaints (and sends to the screen) the few characters, not the row's width.
    const std::optional<QRect> inkAfter = inkSpan();
    if (inkBefore && inkAfter)
        update(inkBefore->united(*inkAfter));
    else
        update();
}

void TextLine::takeFont()
{
    // Made for this widget's resolution, which its painter resolves the font to: the layout is
    // then shaped as drawText would shape it there.
    _font = QFont(_style.font(), this);
    _fontDpi = logicalDpiY();
    // A glyph reaches past its advance by at most the font's largest overhang either side; a
    // pixel more each side for antialiasing and the rounding of a fractional start.
    const QFontMetricsF fm(_font);
    _inkMargin = std::max({0.0, -fm.minLeftBearing(), -fm.minRightBearing()}) + 2;
}

std::optional<QRect> TextLine::inkSpan() const
{
    // The paint's own test for drawing the kept layout; drawText places what it draws itself.
    if (!_layout || _advance > width() || layoutDirection() != Qt::LeftToRight || logicalDpiY() != _fontDpi)
        return std::nullopt;
    const qreal advance = _layout->lineAt(0).horizontalAdvance();
    const qreal x = layoutLeft(advance);
    const int left = int(std::floor(x - _inkMargin));
    const int right = int(std::ceil(x + advance + _inkMargin));
    return QRect(left, 0, right - left, height()) & rect();
}

qreal TextLine::layoutLeft(qreal advance) const
{
    const qreal room = width() - advance;
    if (_alignment & Qt::AlignRight)
        return room;
    if (_alignment & Qt::AlignHCenter)
        return room / 2;
    return 0;
}

void TextLine::setStyle(const TextStyle& style)
{
    if (style == _style)
        return;
    _style = style;
    takeFont();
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

QSize TextLine::sizeHint() const { return _hint; }

QSize TextLine::minimumSizeHint() const { return {0, _hint.height()}; }

void TextLine::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (_background)
        p.fillRect(rect(), *_background);
    p.setFont(_font);
    p.setPen(_style.color.value_or(QColor(Qt::white)));
    // The kept layout stands for drawText's own only where drawText would build the same one:
    // the whole text shown, in this font at this resolution, left to right (a right-to-left
    // painter mirrors the alignment and moves right-aligned lines by their trailing spaces).
    if (_layout && _advance <= width() && p.layoutDirection() == Qt::LeftToRight && p.font() == _font
        && p.device()->logicalDpiY() == _fontDpi) {
        drawLayout(p);
        return;
    }
    p.drawText(rect(), int(_alignment) | Qt::TextSingleLine, shownText());
}

// Where drawText(rect(), alignment | Qt::TextSingleLine, text) draws its one line: its top at
// the rect's top plus the alignment's share of the room the line's height (ascent + descent, not
// rounded) leaves, across by the alignment's share of the room its advance leaves. drawText also
// clips to the rect when the text's box sticks out of it; a widget's painter is clipped to the
// widget already.
void TextLine::drawLayout(QPainter& p) const
{
    const QTextLine line = _layout->lineAt(0);
    const qreal headroom = height() - (line.ascent() + line.descent());
    const qreal x = layoutLeft(line.horizontalAdvance());
    qreal y = 0;
    if (_alignment & Qt::AlignBottom)
        y = headroom;
    else if (_alignment & Qt::AlignVCenter)
        y = headroom / 2;
    line.draw(&p, QPointF(x, y));
}

}  // namespace vantorel::console
