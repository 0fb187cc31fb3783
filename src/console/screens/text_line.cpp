#include "console/screens/text_line.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QHash>
#include <QPainter>

#include <cmath>
#include <list>
#include <unordered_map>
#include <utility>

int qt_defaultDpiY();  // QtGui's: the resolution a font made without a paint device gets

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

// A text laid out in one font at one resolution, and its advance as the line reports it.
struct Shaping {
    std::shared_ptr<const QTextLayout> layout;  // none where the text did not fit one line
    double advance = 0;
};

// As drawText (qt_format_text) sets it up for one line in a left-to-right painter: the default
// options (word wrap, which never applies at this width), left alignment within the line (the
// rect's alignment is applied when drawing), cached glyphs. Nothing but the text, the font and
// the resolution the font was made for changes what comes out.
Shaping shape(const QString& text, const QFont& font, const QFontMetricsF& fm)
{
    auto layout = std::make_shared<QTextLayout>(text, font);
    QTextOption option;
    option.setTextDirection(Qt::LeftToRight);
    option.setAlignment(Qt::AlignLeft);
    layout->setTextOption(option);
    layout->setCacheEnabled(true);
    layout->beginLayout();
    for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
        line.setLineWidth(kUnboundedWidth);
        line.setPosition(QPointF(0, 0));
    }
    layout->endLayout();
    Shaping shaping;
    if (layout->lineCount() == 1)
        shaping.layout = std::move(layout);
    shaping.advance = shaping.layout && advanceFromLine(text) ? shaping.layout->lineAt(0).horizontalAdvance()
                                                              : fm.horizontalAdvance(text);
    return shaping;
}

struct ShapingKey {
    QString text;
    QFont font;
    int dpi;
    bool operator==(const ShapingKey&) const = default;
};

struct ShapingKeyHash {
    size_t operator()(const ShapingKey& key) const { return qHashMulti(0, key.text, key.font, key.dpi); }
};

// The lines shaped last, for every text line of the program (the main thread's): running cues
// tick through the same clock texts a moment or a few seconds apart, and rows rebuilt show the
// same titles and captions again. The least recently used entry goes first; a line keeps its
// own layout after the cache has let go of it.
class ShapingCache {
public:
    static ShapingCache& instance()
    {
        // Never destroyed: its layouts hold font engines, which must go before the
        // application's font cache does, so it is emptied when the application ends.
        static auto* cache = new ShapingCache;
        return *cache;
    }

    const Shaping& find(ShapingKey key, const QFontMetricsF& fm)
    {
        if (auto hit = _index.find(key); hit != _index.end()) {
            _entries.splice(_entries.begin(), _entries, hit->second);
            return hit->second->second;
        }
        if (!_cleanupRegistered) {
            qAddPostRoutine([] { instance().clear(); });
            _cleanupRegistered = true;
        }
        if (_entries.size() >= kCapacity) {
            _index.erase(_entries.back().first);
            _entries.pop_back();
        }
        Shaping shaping = shape(key.text, key.font, fm);
        _entries.emplace_front(std::move(key), std::move(shaping));
        _index.emplace(_entries.front().first, _entries.begin());
        return _entries.front().second;
    }

private:
    // A few screens' worth of clocks, captions and titles.
    static constexpr size_t kCapacity = 256;

    void clear()
    {
        _index.clear();
        _entries.clear();
        _cleanupRegistered = false;
    }

    using Entries = std::list<std::pair<ShapingKey, Shaping>>;
    Entries _entries;  // most recently used first
    std::unordered_map<ShapingKey, Entries::iterator, ShapingKeyHash> _index;
    bool _cleanupRegistered = false;
};

// Longer texts are titles and notes that rarely come back in the same font; they are shaped for
// the line alone rather than pushing the short, repeating ones out.
constexpr qsizetype kLongestShared = 64;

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
    , _font(style.font())
    , _fontDpi(qt_defaultDpiY())
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    measure();
}

void TextLine::measure()
{
    const QFontMetricsF fm(_font);
    _layout.reset();
    if (_text.isEmpty()) {
        _advance = 0;
    } else if ((_alignment & Qt::AlignJustify) || drawTextRewrites(_text)) {
        _advance = fm.horizontalAdvance(_text);
    } else {
        Shaping shaping = _text.size() <= kLongestShared ? ShapingCache::instance().find({_text, _font, _fontDpi}, fm)
                                                         : shape(_text, _font, fm);
        _layout = std::move(shaping.layout);
        _advance = shaping.advance;
    }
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
    _fontDpi = qt_defaultDpiY();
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
    const qreal room = width() - line.horizontalAdvance();
    const qreal headroom = height() - (line.ascent() + line.descent());
    qreal x = 0;
    if (_alignment & Qt::AlignRight)
        x = room;
    else if (_alignment & Qt::AlignHCenter)
        x = room / 2;
    qreal y = 0;
    if (_alignment & Qt::AlignBottom)
        y = headroom;
    else if (_alignment & Qt::AlignVCenter)
        y = headroom / 2;
    line.draw(&p, QPointF(x, y));
}

}  // namespace vantorel::console
