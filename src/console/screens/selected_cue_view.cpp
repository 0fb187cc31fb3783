/*
 * Shows a cue's title, type and notes from two text documents that hold the same content: one
 * paints the black strokes behind the notes, the other the white text on top. setCue turns the cue
 * into strings and rebuilds both documents, while a resize only changes their wrap width.
 * contentScale compares the laid-out height with the box, and painting, hit testing and the scroll
 * range all use its result, so they have to stay in step. The selection is a single cursor on the
 * visible document, moved by the mouse handlers and read by painting and copying.
 */
#include "console/screens/selected_cue_view.h"

#include "console/screens/screen_painting.h"
#include "console/screens/touch_scrolling.h"
#include "console/widgets/outlined_text.h"
#include "console/workspace/json_identity.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollEvent>
#include <QScrollPrepareEvent>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <algorithm>
#include <cmath>

namespace vantorel::console {

namespace {
constexpr double kBoxInset = 12;
constexpr double kNotesSize = 16;
constexpr double kNotesLineHeight = 1.35;
}  // namespace

SelectedCueView::SelectedCueView(QWidget* parent)
    : QWidget(parent)
    , _text(new QTextDocument(this))
    , _outline(new QTextDocument(this))
{
    setObjectName(QStringLiteral("selectedCueView"));
    // Copy and Select All arrive as key events, so a click has to give the view the focus first.
    setFocusPolicy(Qt::ClickFocus);
    setCursor(Qt::IBeamCursor);
    _cursor = QTextCursor(_text);
    // Builds the "No cue selected" text, so there is something to paint before the first setCue.
    rebuildDocuments();
    // A finger drags the content; the mouse keeps selecting text.
    enableTouchScrolling(this);
}

SelectedCueView::~SelectedCueView() = default;

void SelectedCueView::setCue(const std::optional<Json>& cue)
{
    // _synced lets the first call through even when it brings no cue, which would otherwise equal
    // the initial empty _shown. The has_value comparison comes first, so both optionals hold a cue
    // when they are dereferenced. Returning early for an unchanged cue keeps the user's selection
    // and scroll position.
    const bool same = _synced && cue.has_value() == _shown.has_value() && (!cue || writesTheSame(*cue, *_shown));
    if (same)
        return;
    _synced = true;
    _shown = cue;
    _hasCue = cue.has_value();
    if (_hasCue) {
        _title = cueTitle(*cue);
        _type = cueField(*cue, "type");
        const bool memo = _type.toLower() == QLatin1String("memo");
        _heading = memo ? QStringLiteral("MEMO / NOTES") : QStringLiteral("NOTES");
        _notes = cueField(*cue, "notes");
        // A memo without notes shows its name here instead; the placeholder below is for cues that
        // still have nothing.
        if (_notes.isEmpty() && memo)
            _notes = cueField(*cue, "name");
        if (_notes.isEmpty())
            _notes = QStringLiteral("No notes for this cue.");
    } else {
        _title = _type = _notes = QString();
        _heading = QString();
    }
    rebuildDocuments();
    _scrollOffset = 0;  // a new cue opens at its title
    update();
}

void SelectedCueView::rebuildDocuments()
{
    // Both passes insert the same characters with the same fonts and block formats, so their lines
    // break at the same places and the strokes fall behind their letters. Any change to text, size
    // or margin has to reach both documents.
    const auto build = [this](QTextDocument* doc, bool outlinePass) {
        doc->clear();
        doc->setDocumentMargin(0);
        doc->setUndoRedoEnabled(false);
        QTextCursor c(doc);
        const auto fmt = [outlinePass](double size, int weight, bool outlined) {
            QTextCharFormat f;
            f.setFont(pixelFont(QStringLiteral("Arial"), size, weight));
            if (outlinePass) {
                // Text without an outline is transparent in this pass, not left out, because it
                // still has to take up its space above the notes.
                f.setForeground(outlined ? QColor(Qt::black) : QColor(Qt::transparent));
                if (outlined)
                    f.setTextOutline(QPen(Qt::black, OutlinedText::kDefaultOutlineWidth, Qt::SolidLine, Qt::RoundCap,
                                          Qt::RoundJoin));
            } else {
                f.setForeground(QColor(Qt::white));
            }
            return f;
        };
        const auto block = [](double top) {
            QTextBlockFormat b;
            b.setTopMargin(top);
            return b;
        };
        if (!_hasCue) {
            c.setBlockFormat(block(0));
            c.insertText(QStringLiteral("No cue selected in QLab."), fmt(17, 400, false));
            // Leaves only this lambda; the cursor and the text widths are still set after both
            // builds.
            return;
        }
        c.setBlockFormat(block(0));
        c.insertText(_title, fmt(20, 700, false));
        c.insertBlock(block(5));
        c.insertText(_type, fmt(13, 400, false));
        // The divider: an empty 18-pixel line whose middle gets the rule when painting.
        QTextBlockFormat divider = block(0);
        divider.setLineHeight(18, QTextBlockFormat::FixedHeight);
        // Marks the block so that paintEvent can find it and draw the rule there.
        divider.setProperty(QTextFormat::UserProperty, true);
        c.insertBlock(divider);
        QTextCharFormat tiny = fmt(1, 400, false);
        c.setCharFormat(tiny);
        // An explicit format is needed: insertBlock without one would copy the divider's fixed
        // height and its marker to the heading.
        c.insertBlock(block(0));
        c.insertText(_heading, fmt(15, 700, false));
        QTextBlockFormat notes = block(5);
        notes.setLineHeight(kNotesSize * kNotesLineHeight, QTextBlockFormat::FixedHeight);
        // Empty parts are kept, so a blank line in the notes stays as an empty paragraph.
        QStringList paragraphs = _notes.split(QLatin1Char('\n'));
        for (const QString& paragraph : paragraphs) {
            c.insertBlock(notes);
            // The block just inserted has its own copy of the format, so the 5-pixel gap stays
            // above the first paragraph and later ones follow without a gap.
            notes.setTopMargin(0);
            c.insertText(paragraph, fmt(kNotesSize, 400, true));
        }
    };
    build(_text, false);
    build(_outline, true);
    // The old positions mean nothing in the new text, so a rebuild drops the selection.
    _cursor = QTextCursor(_text);
    // A box narrower than its insets would give a negative width, which QTextDocument takes as "do
    // not wrap"; 1 keeps wrapping on.
    const double w = std::max(1.0, width() - 2 * kBoxInset);
    _text->setTextWidth(w);
    _outline->setTextWidth(w);
}

// Shrinks but never enlarges. A box 224 high leaves 200: content 250 high gets 200 / 250 = 0.8,
// and the notes are drawn at 12.8 pixels. Content 400 high would need 0.5, but the floor of 11 /
// 16 = 0.6875 holds, so it is 275 high and scrolls.
double SelectedCueView::contentScale() const
{
    const double available = height() - 2 * kBoxInset;
    const double needed = _text->size().height();
    if (needed <= 0 || available >= needed)
        return 1.0;
    // Scaled as a whole, but the notes stay readable: past this the view scrolls.
    const double floor = _hasCue ? kMinimumNotesPixelSize / kNotesSize : 0.01;
    return std::max(floor, available / needed);
}

double SelectedCueView::notesPixelSize() const { return kNotesSize * contentScale(); }

double SelectedCueView::maximumScrollOffset() const
{
    const double available = height() - 2 * kBoxInset;
    // Measured after scaling: 400 * 0.6875 = 275 in a space of 200 can scroll by 75.
    return std::max(0.0, _text->size().height() * contentScale() - available);
}

void SelectedCueView::setScrollOffset(double offset)
{
    // Clamping before the comparison means that pushing on past either end asks for no repaint.
    offset = std::clamp(offset, 0.0, maximumScrollOffset());
    if (offset == _scrollOffset)
        return;
    _scrollOffset = offset;
    update();
}

void SelectedCueView::resizeEvent(QResizeEvent*)
{
    const double w = std::max(1.0, width() - 2 * kBoxInset);
    _text->setTextWidth(w);
    _outline->setTextWidth(w);
    // A larger box can lower the maximum, so the old offset is clamped again.
    setScrollOffset(_scrollOffset);
}

bool SelectedCueView::event(QEvent* event)
{
    if (event->type() == QEvent::ScrollPrepare) {
        auto* prepare = static_cast<QScrollPrepareEvent*>(event);
        const double maximum = maximumScrollOffset();
        // Nothing to scroll: ignoring the prepare event stops the scroller from starting a drag.
        // Returning true only says the event was handled; the answer is in its accepted flag.
        if (maximum <= 0) {
            prepare->ignore();
            return true;
        }
        prepare->setViewportSize(size());
        // The range has no width, so the drag moves vertically only.
        prepare->setContentPosRange(QRectF(0, 0, 0, maximum));
        prepare->setContentPos(QPointF(0, _scrollOffset));
        prepare->accept();
        return true;
    }
    if (event->type() == QEvent::Scroll) {
        // The position is absolute, not a step from the last one.
        setScrollOffset(static_cast<QScrollEvent*>(event)->contentPos().y());
        return true;
    }
    return QWidget::event(event);
}

void SelectedCueView::wheelEvent(QWheelEvent* event)
{
    if (maximumScrollOffset() <= 0) {
        // Left to the parent, which may want to scroll itself.
        event->ignore();
        return;
    }
    const QPoint pixels = event->pixelDelta();
    // Exact pixel deltas win when the device sends them. Otherwise one notch of 120 units moves
    // three lines: 3 * 16 * 1.35 = 64.8 pixels. A positive delta moves towards the top, hence the
    // subtraction below.
    const double step
        = !pixels.isNull() ? pixels.y() : event->angleDelta().y() / 120.0 * 3 * kNotesSize * kNotesLineHeight;
    setScrollOffset(_scrollOffset - step);
    event->accept();
}

QPointF SelectedCueView::toDocument(const QPointF& pos) const
{
    // The inverse of the translate and scale in paintEvent. With offset 20 and scale 0.8, a press
    // at y 52 gives (52 - (12 - 20)) / 0.8 = 75 in the document.
    return (pos - QPointF(kBoxInset, kBoxInset - _scrollOffset)) / contentScale();
}

int SelectedCueView::hitTest(const QPointF& pos) const
{
    const int hit = _text->documentLayout()->hitTest(toDocument(pos), Qt::FuzzyHit);
    // The layout answers -1 for no hit; the cursor needs a valid position, so the start is used.
    return hit < 0 ? 0 : hit;
}

void SelectedCueView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    fillRoundedRect(p, QRectF(rect()), 7, kDarkFill);
    const double scale = contentScale();
    // The content stays inside the rounded box while it scrolls.
    p.setClipRect(QRectF(0, kBoxInset / 2, width(), height() - kBoxInset));
    // Translating before scaling keeps the inset and the scroll offset in widget pixels.
    p.translate(kBoxInset, kBoxInset - _scrollOffset);
    p.scale(scale, scale);
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette.setColor(QPalette::Text, Qt::white);
    // The strokes go first: drawn later, they would cover the edges of the white letters.
    _outline->documentLayout()->draw(&p, context);
    if (_cursor.hasSelection()) {
        // Only the visible document gets the selection, so its translucent band lies over the
        // strokes and under the white letters.
        QAbstractTextDocumentLayout::Selection selection;
        selection.cursor = _cursor;
        selection.format.setBackground(QColor(0x33, 0x99, 0xFF, 160));
        context.selections << selection;
    }
    _text->documentLayout()->draw(&p, context);
    for (QTextBlock b = _text->begin(); b.isValid(); b = b.next()) {
        if (b.blockFormat().property(QTextFormat::UserProperty).toBool()) {
            const QRectF r = _text->documentLayout()->blockBoundingRect(b);
            p.setPen(QPen(QColor(255, 255, 255, int(std::lround(0.38 * 255))), 1));
            // Half of the divider's 18-pixel line. The painter is still scaled, so the rule moves
            // and shrinks with the text.
            const double y = r.top() + 9;
            p.drawLine(QPointF(0, y), QPointF(_text->textWidth(), y));
        }
    }
}

void SelectedCueView::mousePressEvent(QMouseEvent* event)
{
    // Other buttons leave the cursor alone, so a right click keeps the selection for the menu's
    // Copy.
    if (event->button() != Qt::LeftButton)
        return;
    _cursor.setPosition(hitTest(event->position()));
    update();
}

void SelectedCueView::mouseMoveEvent(QMouseEvent* event)
{
    // Move events carry no single button, so the held ones are checked. KeepAnchor below stretches
    // the selection from where the press put the cursor.
    if (!(event->buttons() & Qt::LeftButton))
        return;
    _cursor.setPosition(hitTest(event->position()), QTextCursor::KeepAnchor);
    update();
}

void SelectedCueView::mouseDoubleClickEvent(QMouseEvent* event)
{
    _cursor.setPosition(hitTest(event->position()));
    _cursor.select(QTextCursor::WordUnderCursor);
    update();
}

void SelectedCueView::selectAll()
{
    _cursor.select(QTextCursor::Document);
    update();
}

void SelectedCueView::copy() const
{
    // An empty selection leaves the clipboard as it was. toPlainText gives line breaks between
    // paragraphs, where selectedText would give Unicode paragraph separators.
    if (_cursor.hasSelection())
        QApplication::clipboard()->setText(_cursor.selection().toPlainText());
}

void SelectedCueView::keyPressEvent(QKeyEvent* event)
{
    if (event->matches(QKeySequence::Copy))
        copy();
    else if (event->matches(QKeySequence::SelectAll))
        selectAll();
    else
        QWidget::keyPressEvent(event);
}

void SelectedCueView::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu(this);
    QAction* copyAction = menu.addAction(QStringLiteral("Copy"), this, [this] { copy(); });
    copyAction->setEnabled(_cursor.hasSelection());
    menu.addAction(QStringLiteral("Select All"), this, [this] { selectAll(); });
    // Blocks until the menu closes, so the menu can live on the stack and Copy's enabled state
    // matches the selection at opening.
    menu.exec(event->globalPos());
}

}  // namespace vantorel::console
