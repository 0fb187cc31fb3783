#include "console/screens/text_line.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontMetricsF>
#include <QPainter>
#include <QRawFont>

#include <algorithm>
#include <array>
#include <bitset>
#include <cmath>
#include <map>
#include <memory>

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

// One line of text laid out as drawText (qt_format_text) sets it up for one line in a
// left-to-right painter: the default options (word wrap, which never applies at this width),
// left alignment within the line (the rect's alignment is applied when drawing), cached glyphs.
// Left empty when the text takes more than one line.
void layOutLine(std::optional<QTextLayout>& layout, const QString& text, const QFont& font)
{
    layout.emplace(text, font);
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
    if (layout->lineCount() != 1)
        layout.reset();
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

// What the printable ASCII characters shape to in one font: each character's glyph and advance,
// learnt from the shaper alone, and for each neighbouring pair whether the shaper sets the two
// glyphs at their own advances (or kerns, joins or marks them), learnt from the texts that bring
// the pair, shaped whole. Where every character of a text is one glyph of the same font and every
// neighbouring pair is known to be set apart, the text is drawn from the table, its glyphs side
// by side, and a clock's tick costs a lookup instead of a shaping. The shaping of these
// characters in the fonts a console uses (kerning, two-letter ligatures) is decided pair by pair;
// the pixel test compares the result with drawText's for the styles the screens use.
struct PlainGlyphs {
    static constexpr char16_t kFirst = 0x20;
    static constexpr int kCount = 0x7F - 0x20;
    struct Glyph {
        bool known = false;
        bool plain = false;
        quint32 index = 0;
        qreal advance = 0;
    };
    enum class Pair { Unknown, Apart, Joined };
    std::array<Glyph, kCount> glyphs;
    std::bitset<kCount * kCount> pairKnown;
    std::bitset<kCount * kCount> pairApart;
    bool started = false;
    bool clockLearnt = false;
    QRawFont rawFont;  // the font the first glyph came from; a fallback font's glyph is not plain
    qreal baseline = 0;
    qreal ascent = 0;
    qreal descent = 0;

    static bool covers(char16_t c) { return c >= kFirst && c < kFirst + kCount; }
    static size_t bit(char16_t a, char16_t b) { return size_t(a - kFirst) * kCount + size_t(b - kFirst); }

    const Glyph& glyph(const QFont& font, char16_t c)
    {
        Glyph& g = glyphs[c - kFirst];
        if (g.known)
            return g;
        g.known = true;
        std::optional<QTextLayout> layout;
        layOutLine(layout, QString(QChar(c)), font);
        if (!layout)
            return g;
        const QList<QGlyphRun> runs = layout->glyphRuns();
        if (runs.size() != 1 || runs[0].glyphIndexes().size() != 1 || runs[0].flags())
            return g;
        const QTextLine line = layout->lineAt(0);
        const QPointF at = runs[0].positions().constFirst();
        if (!started) {
            started = true;
            rawFont = runs[0].rawFont();
            baseline = at.y();
            ascent = line.ascent();
            descent = line.descent();
        }
        if (!sameLine(runs[0], line) || at != QPointF(0, baseline))
            return g;
        g.index = runs[0].glyphIndexes().constFirst();
        g.advance = line.horizontalAdvance();
        g.plain = true;
        return g;
    }

    Pair pair(char16_t a, char16_t b) const
    {
        if (!pairKnown[bit(a, b)])
            return Pair::Unknown;
        return pairApart[bit(a, b)] ? Pair::Apart : Pair::Joined;
    }

    // Every neighbouring pair of a text of plain glyphs, from the text's own shaping: set apart
    // where the next glyph starts at this one's advance. A shaping that is not one glyph per
    // character, each the character's own, teaches nothing.
    void learnPairs(const QTextLayout& layout, const QString& text, const QFont& font)
    {
        const QList<QGlyphRun> runs = layout.glyphRuns();
        if (runs.size() != 1 || runs[0].flags() || !sameLine(runs[0], layout.lineAt(0)))
            return;
        const QList<quint32> indexes = runs[0].glyphIndexes();
        const QList<QPointF> positions = runs[0].positions();
        if (indexes.size() != text.size() || positions.size() != text.size())
            return;
        const auto apart = [&](qsizetype i) {
            return positions[i].x() - positions[i - 1].x() == glyph(font, text[i - 1].unicode()).advance;
        };
        bool allApart = true;
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (!covers(text[i].unicode()))
                return;
            const Glyph& g = glyph(font, text[i].unicode());
            if (!g.plain || indexes[i] != g.index || positions[i].y() != baseline || (i == 0 && positions[i].x() != 0))
                return;
            allApart = allApart && (i == 0 || apart(i));
        }
        // Glyphs set apart end the line at the last one's advance, or the shaper did more than
        // place them: trust none of it.
        if (allApart
            && layout.lineAt(0).horizontalAdvance()
                != positions.constLast().x() + glyph(font, text.back().unicode()).advance)
            return;
        for (qsizetype i = 1; i < text.size(); ++i) {
            const size_t b = bit(text[i - 1].unicode(), text[i].unicode());
            pairKnown[b] = true;
            pairApart[b] = apart(i);
        }
    }

    // A clock's and a percentage's characters, every pair at once the first time the font meets
    // one of them it does not know: a running cue's seconds bring a new pair nearly every tick of
    // their first minute. Fonts that never show a number never pay for it. Whether it learnt now.
    bool learnClockPairs(const QFont& font, char16_t a, char16_t b)
    {
        const QString alphabet = QStringLiteral("0123456789:%");
        if (clockLearnt || !alphabet.contains(QChar(a)) || !alphabet.contains(QChar(b)))
            return false;
        clockLearnt = true;
        QString every;
        for (const QChar x : alphabet) {
            if (!glyph(font, x.unicode()).plain)
                return true;
            for (const QChar y : alphabet)
                every += QString(x) + y;
        }
        std::optional<QTextLayout> layout;
        layOutLine(layout, every, font);
        if (layout)
            learnPairs(*layout, every, font);
        return true;
    }

private:
    bool sameLine(const QGlyphRun& run, const QTextLine& line) const
    {
        return run.rawFont() == rawFont && line.ascent() == ascent && line.descent() == descent;
    }
};

namespace {

// The table for a font at a resolution, kept for the program's life. Fonts without decorations
// only (the run would draw them differently), and a bounded number of them: a style that keeps
// changing size goes on being shaped.
PlainGlyphs* plainGlyphsFor(const QFont& font, int dpi)
{
    static std::map<QString, std::unique_ptr<PlainGlyphs>> tables;
    if (font.underline() || font.overline() || font.strikeOut())
        return nullptr;
    const QString key = font.key() + QLatin1Char('/') + QString::number(int(font.hintingPreference()))
        + QLatin1Char('@') + QString::number(dpi);
    auto it = tables.find(key);
    if (it == tables.end()) {
        if (tables.size() >= 256)
            return nullptr;
        it = tables.emplace(key, std::make_unique<PlainGlyphs>()).first;
    }
    return it->second.get();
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
    _layout.reset();
    _glyphs.reset();
    if (!_text.isEmpty() && !(_alignment & Qt::AlignJustify)) {
        const PlainText plain = placePlainGlyphs();
        if (plain != PlainText::Placed && !drawTextRewrites(_text)) {
            layOutLine(_layout, _text, _font);
            if (_layout) {
                const QTextLine line = _layout->lineAt(0);
                _lineAdvance = line.horizontalAdvance();
                _lineHeight = line.ascent() + line.descent();
                if (plain == PlainText::PairsUnknown)
                    _plain->learnPairs(*_layout, _text, _font);
            }
        }
    }
    // Glyphs placed from the table are printable ASCII, which the line's advance always answers.
    if (_text.isEmpty())
        _advance = 0;
    else if (_glyphs || (_layout && advanceFromLine(_text)))
        _advance = _lineAdvance;
    else
        _advance = QFontMetricsF(_font).horizontalAdvance(_text);
    _hint = {int(std::ceil(_advance)), _fontHeight};
}

TextLine::PlainText TextLine::placePlainGlyphs()
{
    if (!_plain)
        return PlainText::No;
    QList<quint32> indexes;
    QList<QPointF> positions;
    indexes.reserve(_text.size());
    positions.reserve(_text.size());
    qreal x = 0;
    char16_t before = 0;
    bool unknown = false;
    for (const QChar ch : _text) {
        const char16_t c = ch.unicode();
        if (!PlainGlyphs::covers(c))
            return PlainText::No;
        const PlainGlyphs::Glyph& g = _plain->glyph(_font, c);
        if (!g.plain)
            return PlainText::No;
        if (before) {
            PlainGlyphs::Pair pair = _plain->pair(before, c);
            if (pair == PlainGlyphs::Pair::Unknown && _plain->learnClockPairs(_font, before, c))
                pair = _plain->pair(before, c);
            if (pair == PlainGlyphs::Pair::Joined)
                return PlainText::No;
            unknown = unknown || pair == PlainGlyphs::Pair::Unknown;
        }
        indexes.append(g.index);
        positions.append(QPointF(x, _plain->baseline));
        x += g.advance;
        before = c;
    }
    if (unknown)
        return PlainText::PairsUnknown;
    _glyphs.emplace();
    _glyphs->setRawFont(_plain->rawFont);
    _glyphs->setGlyphIndexes(indexes);
    _glyphs->setPositions(positions);
    _lineAdvance = x;
    _lineHeight = _plain->ascent + _plain->descent;
    return PlainText::Placed;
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
    _font = _style.font();
    _fontDpi = qt_defaultDpiY();
    // A glyph reaches past its advance by at most the font's largest overhang either side; a
    // pixel more each side for antialiasing and the rounding of a fractional start.
    const QFontMetricsF fm(_font);
    _inkMargin = std::max({0.0, -fm.minLeftBearing(), -fm.minRightBearing()}) + 2;
    _fontHeight = int(std::ceil(fm.height()));
    _plain = plainGlyphsFor(_font, _fontDpi);
}

std::optional<QRect> TextLine::inkSpan() const
{
    // The paint's own test for drawing the kept layout; drawText places what it draws itself.
    if (!kept() || _advance > width() || layoutDirection() != Qt::LeftToRight || logicalDpiY() != _fontDpi)
        return std::nullopt;
    const qreal x = layoutLeft(_lineAdvance);
    const int left = int(std::floor(x - _inkMargin));
    const int right = int(std::ceil(x + _lineAdvance + _inkMargin));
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
    if (kept() && _advance <= width() && p.layoutDirection() == Qt::LeftToRight && p.font() == _font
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
    const qreal headroom = height() - _lineHeight;
    const qreal x = layoutLeft(_lineAdvance);
    qreal y = 0;
    if (_alignment & Qt::AlignBottom)
        y = headroom;
    else if (_alignment & Qt::AlignVCenter)
        y = headroom / 2;
    if (_glyphs)
        p.drawGlyphRun(QPointF(x, y), *_glyphs);
    else
        _layout->lineAt(0).draw(&p, QPointF(x, y));
}

}  // namespace vantorel::console
