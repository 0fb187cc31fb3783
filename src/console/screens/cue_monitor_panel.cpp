#include "console/screens/cue_monitor_panel.h"

#include "console/main/vantorel_home_state.h"
#include "console/qlab/qlab_control.h"
#include "console/screens/screen_geometry.h"
#include "console/screens/text_line.h"
#include "console/widgets/outlined_text.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace vantorel::console {

namespace {
const QColor kChipFill = QColor::fromRgba(0xFF555555);
const QColor kPanelFill = QColor::fromRgba(0xFF777777);

TextStyle white(double size, int weight = 400)
{
    TextStyle s;
    s.size = size;
    s.weight = weight;
    s.color = QColor(Qt::white);
    return s;
}

QString textOf(const Json& cue, const char* key)
{
    if (!cue.is_object() || !cue.contains(key))
        return {};
    return configuration::jsonText(cue[key]).trimmed();
}

void fillRounded(QPainter& p, const QRectF& r, double radius, const QColor& fill)
{
    QPainterPath path;
    path.addRoundedRect(r, radius, radius);
    p.fillPath(path, fill);
}
}  // namespace

QString cueTitle(const Json& cue)
{
    const QString number = textOf(cue, "number");
    const QString name = textOf(cue, "name");
    return number.isEmpty() ? name : number + QStringLiteral("  •  ") + name;
}

// ---- MonitorChip --------------------------------------------------------------------------------

MonitorChip::MonitorChip(const QString& label, QWidget* parent)
    : QAbstractButton(parent)
{
    setText(label);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
}

void MonitorChip::setSelected(bool selected)
{
    if (selected == _selected)
        return;
    _selected = selected;
    update();
}

QColor MonitorChip::fill() const
{
    return _selected ? palette::kGreen : kChipFill;
}

QColor MonitorChip::labelColor() const
{
    return _selected ? QColor(Qt::black) : QColor(Qt::white);
}

QSize MonitorChip::sizeHint() const
{
    const QFontMetricsF fm(white(14, 700).font());
    return {int(std::ceil(fm.horizontalAdvance(text()))) + 24, int(std::ceil(fm.height())) + 14};
}

void MonitorChip::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    fillRounded(p, QRectF(rect()), 8, fill());
    if (isDown())
        fillRounded(p, QRectF(rect()), 8, QColor(0, 0, 0, 50));
    p.setFont(white(14, 700).font());
    p.setPen(labelColor());
    p.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
}

// ---- CueProgressBar -----------------------------------------------------------------------------

CueProgressBar::CueProgressBar(QWidget* parent)
    : QWidget(parent)
    , _animation(new QTimer(this))
{
    setFixedHeight(10);
    _animation->setInterval(33);
    connect(_animation, &QTimer::timeout, this, [this] {
        _phase = (_phase + 1) % 60;
        update();
    });
}

void CueProgressBar::setValue(std::optional<double> value)
{
    if (value)
        value = std::clamp(*value, 0.0, 1.0);
    if (value == _value)
        return;
    _value = value;
    updateAnimation();
    update();
}

void CueProgressBar::showEvent(QShowEvent*)
{
    updateAnimation();
}

void CueProgressBar::hideEvent(QHideEvent*)
{
    updateAnimation();
}

void CueProgressBar::updateAnimation()
{
    const bool run = !_value && isVisible();
    if (run && !_animation->isActive())
        _animation->start();
    else if (!run)
        _animation->stop();
}

void CueProgressBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(rect());
    QPainterPath track;
    track.addRoundedRect(r, 5, 5);
    p.fillPath(track, QColor(0, 0, 0, int(std::lround(0.38 * 255))));
    p.setClipPath(track);
    if (_value) {
        p.fillRect(QRectF(r.left(), r.top(), r.width() * *_value, r.height()), palette::kGreen);
    } else {
        // A segment a third of the track wide sweeping across.
        const double seg = r.width() / 3;
        const double x = -seg + (r.width() + seg) * (_phase / 60.0);
        p.fillRect(QRectF(x, r.top(), seg, r.height()), palette::kGreen);
    }
}

// ---- ActiveCueRow -------------------------------------------------------------------------------

ActiveCueRow::ActiveCueRow(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("activeCueRow"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 9, 12, 9);
    column->setSpacing(0);
    auto* line = new QHBoxLayout;
    line->setSpacing(10);
    _title = new TextLine(white(18, 700), Qt::AlignLeft | Qt::AlignVCenter, this);
    _elapsed = new TextLine(white(16), Qt::AlignRight | Qt::AlignVCenter, this);
    _title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    _elapsed->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    line->addWidget(_title, 1);
    line->addWidget(_elapsed, 0);
    column->addLayout(line);
    column->addSpacing(7);
    _progress = new CueProgressBar(this);
    column->addWidget(_progress);
    column->addSpacing(3);
    _caption = new TextLine(white(14), Qt::AlignLeft | Qt::AlignVCenter, this);
    column->addWidget(_caption);
}

void ActiveCueRow::setCue(const Json& cue)
{
    _title->setText(cueTitle(cue));
    const Json elapsed = cue.is_object() && cue.contains("elapsed") ? cue["elapsed"] : Json();
    const QString elapsedText = QLabControl::formatCueElapsed(elapsed);
    _elapsed->setText(elapsedText);
    _elapsed->setFixedWidth(_elapsed->sizeHint().width() + 1);
    const bool hasPercent = cue.is_object() && cue.contains("percent") && cue["percent"].is_number()
                            && std::isfinite(cue["percent"].get<double>());
    if (hasPercent) {
        const double percent = cue["percent"].get<double>();
        _progress->setValue(percent);
        _caption->setText(QString::number(std::lround(percent * 100)) + QStringLiteral("% elapsed"));
    } else {
        _progress->setValue(std::nullopt);
        _caption->setText(QStringLiteral("Elapsed ") + elapsedText);
    }
}

void ActiveCueRow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    fillRounded(p, QRectF(rect()), 7, kChipFill);
}

// ---- ActiveCuesView -----------------------------------------------------------------------------

ActiveCuesView::ActiveCuesView(VantorelHomeState& state, QWidget* parent)
    : QWidget(parent)
    , _state(state)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    _stack = new QStackedWidget(this);
    layout->addWidget(_stack);

    auto* emptyPage = new QWidget(_stack);
    auto* emptyLayout = new QVBoxLayout(emptyPage);
    emptyLayout->setContentsMargins(0, 0, 0, 0);
    _empty = new TextLine(white(16), Qt::AlignLeft | Qt::AlignTop, emptyPage);
    _empty->setText(QStringLiteral("No cues are currently running or paused."));
    emptyLayout->addWidget(_empty);
    emptyLayout->addStretch();
    _stack->addWidget(emptyPage);

    _scroll = new QScrollArea(_stack);
    _scroll->setObjectName(QStringLiteral("activeCueList"));
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    _scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->setStyleSheet(QStringLiteral(
        "QScrollArea { background: transparent; }"
        "QScrollBar:vertical { background: rgba(0, 0, 0, 60); width: 8px; margin: 0; border-radius: 4px; }"
        "QScrollBar::handle:vertical { background: rgba(255, 255, 255, 140); min-height: 24px; border-radius: 4px; }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }"));
    _scroll->viewport()->setAutoFillBackground(false);
    auto* content = new QWidget;
    _rowsLayout = new QVBoxLayout(content);
    // The always-visible scrollbar takes the 8 pixels at the right.
    _rowsLayout->setContentsMargins(0, 0, 0, 2);
    _rowsLayout->setSpacing(7);
    _rowsLayout->addStretch();
    _scroll->setWidget(content);
    content->setAutoFillBackground(false);
    _stack->addWidget(_scroll);

    // The controller keeps the position so a rebuilt list opens where the operator left it.
    connect(_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        if (_state.activeCueScrollPosition)
            _state.activeCueScrollPosition->value = value;
    });
    connect(_scroll->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this](int, int) {
        if (_state.activeCueScrollPosition && _scroll->verticalScrollBar()->value() != _state.activeCueScrollPosition->value)
            _scroll->verticalScrollBar()->setValue(_state.activeCueScrollPosition->value);
    });
}

void ActiveCuesView::setCues(const std::vector<Json>& cues)
{
    std::string encoding = Json(cues).dump();
    if (encoding == _shown)
        return;
    _shown = std::move(encoding);
    while (_rows.size() > int(cues.size()))
        retireWidget(_rows.takeLast());
    while (_rows.size() < int(cues.size())) {
        auto* row = new ActiveCueRow;
        _rowsLayout->insertWidget(int(_rows.size()), row);
        _rows << row;
    }
    for (size_t i = 0; i < cues.size(); ++i)
        _rows[int(i)]->setCue(cues[i]);
    QWidget* page = cues.empty() ? _stack->widget(0) : static_cast<QWidget*>(_scroll);
    if (_stack->currentWidget() != page)
        _stack->setCurrentWidget(page);
}

// ---- SelectedCueView ----------------------------------------------------------------------------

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
    setFocusPolicy(Qt::ClickFocus);
    setCursor(Qt::IBeamCursor);
    _cursor = QTextCursor(_text);
    rebuildDocuments();
}

SelectedCueView::~SelectedCueView() = default;

void SelectedCueView::setCue(const std::optional<Json>& cue)
{
    std::string encoding = cue ? cue->dump() : std::string();
    if (_synced && encoding == _shown)
        return;
    _synced = true;
    _shown = std::move(encoding);
    _hasCue = cue.has_value();
    if (_hasCue) {
        _title = cueTitle(*cue);
        _type = textOf(*cue, "type");
        const bool memo = _type.toLower() == QLatin1String("memo");
        _heading = memo ? QStringLiteral("MEMO / NOTES") : QStringLiteral("NOTES");
        _notes = textOf(*cue, "notes");
        if (_notes.isEmpty() && memo)
            _notes = textOf(*cue, "name");
        if (_notes.isEmpty())
            _notes = QStringLiteral("No notes for this cue.");
    } else {
        _title = _type = _notes = QString();
        _heading = QString();
    }
    rebuildDocuments();
    update();
}

void SelectedCueView::rebuildDocuments()
{
    const auto build = [this](QTextDocument* doc, bool outlinePass) {
        doc->clear();
        doc->setDocumentMargin(0);
        doc->setUndoRedoEnabled(false);
        QTextCursor c(doc);
        const auto fmt = [outlinePass](double size, int weight, bool outlined) {
            QTextCharFormat f;
            f.setFont(pixelFont(QStringLiteral("Arial"), size, weight));
            if (outlinePass) {
                f.setForeground(outlined ? QColor(Qt::black) : QColor(Qt::transparent));
                if (outlined)
                    f.setTextOutline(QPen(Qt::black, OutlinedText::kDefaultOutlineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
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
            return;
        }
        c.setBlockFormat(block(0));
        c.insertText(_title, fmt(20, 700, false));
        c.insertBlock(block(5));
        c.insertText(_type, fmt(13, 400, false));
        // The divider: an empty 18-pixel line whose middle gets the rule when painting.
        QTextBlockFormat divider = block(0);
        divider.setLineHeight(18, QTextBlockFormat::FixedHeight);
        divider.setProperty(QTextFormat::UserProperty, true);
        c.insertBlock(divider);
        QTextCharFormat tiny = fmt(1, 400, false);
        c.setCharFormat(tiny);
        c.insertBlock(block(0));
        c.insertText(_heading, fmt(15, 700, false));
        QTextBlockFormat notes = block(5);
        notes.setLineHeight(kNotesSize * kNotesLineHeight, QTextBlockFormat::FixedHeight);
        QStringList paragraphs = _notes.split(QLatin1Char('\n'));
        for (const QString& paragraph : paragraphs) {
            c.insertBlock(notes);
            notes.setTopMargin(0);
            c.insertText(paragraph, fmt(kNotesSize, 400, true));
        }
    };
    build(_text, false);
    build(_outline, true);
    _cursor = QTextCursor(_text);
    const double w = std::max(1.0, width() - 2 * kBoxInset);
    _text->setTextWidth(w);
    _outline->setTextWidth(w);
}

double SelectedCueView::contentScale() const
{
    const double available = height() - 2 * kBoxInset;
    const double needed = _text->size().height();
    if (needed <= 0 || available >= needed)
        return 1.0;
    return std::max(0.01, available / needed);
}

void SelectedCueView::resizeEvent(QResizeEvent*)
{
    const double w = std::max(1.0, width() - 2 * kBoxInset);
    _text->setTextWidth(w);
    _outline->setTextWidth(w);
}

QPointF SelectedCueView::toDocument(const QPointF& pos) const
{
    return (pos - QPointF(kBoxInset, kBoxInset)) / contentScale();
}

int SelectedCueView::hitTest(const QPointF& pos) const
{
    const int hit = _text->documentLayout()->hitTest(toDocument(pos), Qt::FuzzyHit);
    return hit < 0 ? 0 : hit;
}

void SelectedCueView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    fillRounded(p, QRectF(rect()), 7, kChipFill);
    const double scale = contentScale();
    p.translate(kBoxInset, kBoxInset);
    p.scale(scale, scale);
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette.setColor(QPalette::Text, Qt::white);
    _outline->documentLayout()->draw(&p, context);
    if (_cursor.hasSelection()) {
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
            const double y = r.top() + 9;
            p.drawLine(QPointF(0, y), QPointF(_text->textWidth(), y));
        }
    }
}

void SelectedCueView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    _cursor.setPosition(hitTest(event->position()));
    update();
}

void SelectedCueView::mouseMoveEvent(QMouseEvent* event)
{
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
    menu.exec(event->globalPos());
}

// ---- CueMonitorPanel ----------------------------------------------------------------------------

namespace {
class StatusDot : public QWidget {
public:
    using QWidget::QWidget;
    QColor color;
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(QRectF(rect()));
    }
};
}  // namespace

CueMonitorPanel::CueMonitorPanel(VantorelHomeState& state, QWidget* parent)
    : QWidget(parent)
    , _state(state)
{
    setObjectName(QStringLiteral("cueMonitorPanel"));
    _activeChip = new MonitorChip(QStringLiteral("ACTIVE CUES"), this);
    _selectedChip = new MonitorChip(QStringLiteral("SELECTED CUE"), this);
    connect(_activeChip, &QAbstractButton::clicked, this, [this] {
        _state.cueMonitorView = 0;
        _state.rebuild();
    });
    connect(_selectedChip, &QAbstractButton::clicked, this, [this] {
        _state.cueMonitorView = 1;
        _state.rebuild();
    });
    _dot = new StatusDot(this);
    _dot->setFixedSize(11, 11);
    _status = new TextLine(white(15), Qt::AlignRight | Qt::AlignVCenter, this);
    _status->setObjectName(QStringLiteral("qlabStatus"));
    _views = new QStackedWidget(this);
    _activeView = new ActiveCuesView(state, _views);
    _selectedView = new SelectedCueView(_views);
    _views->addWidget(_activeView);
    _views->addWidget(_selectedView);
    refresh();
}

QColor CueMonitorPanel::statusDotColor() const
{
    return static_cast<StatusDot*>(_dot)->color;
}

QWidget* CueMonitorPanel::currentView() const
{
    return _views->currentWidget();
}

void CueMonitorPanel::refresh()
{
    const int view = _state.cueMonitorView == 1 ? 1 : 0;
    _activeChip->setSelected(view == 0);
    _selectedChip->setSelected(view == 1);
    const QString status = _state.qlab->qlabStatus;
    if (_status->text() != status) {
        _status->setText(status);
        place();
    }
    QColor dot = status.startsWith(QLatin1String("Connected")) ? palette::kGreen : QColor(255, 255, 255, int(std::lround(0.54 * 255)));
    auto* d = static_cast<StatusDot*>(_dot);
    if (d->color != dot) {
        d->color = dot;
        d->update();
    }
    _activeView->setCues(_state.qlab->activeCues);
    _selectedView->setCue(_state.qlab->selectedCue);
    if (_views->currentIndex() != view)
        _views->setCurrentIndex(view);
}

void CueMonitorPanel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 10, 10);
    p.fillPath(path, kPanelFill);
    p.setPen(QPen(Qt::black, 2));
    p.drawPath(path);
}

void CueMonitorPanel::resizeEvent(QResizeEvent*)
{
    place();
}

void CueMonitorPanel::place()
{
    const QRect inner = rect().adjusted(14, 14, -14, -14);
    const QSize a = _activeChip->sizeHint();
    const QSize s = _selectedChip->sizeHint();
    const int rowH = std::max(a.height(), s.height());
    int x = inner.left();
    _activeChip->setGeometry(x, inner.top(), a.width(), rowH);
    x += a.width() + 8;
    _selectedChip->setGeometry(x, inner.top(), s.width(), rowH);
    x += s.width();
    const int statusH = _status->sizeHint().height();
    const int statusLeft = x + 7 + 11 + 7;
    const int statusW = std::max(0, inner.right() + 1 - statusLeft);
    const int textW = std::min(statusW, _status->sizeHint().width() + 1);
    const int textLeft = inner.right() + 1 - textW;
    _status->setGeometry(textLeft, inner.top() + (rowH - statusH) / 2, textW, statusH);
    _dot->move(textLeft - 7 - 11, inner.top() + (rowH - 11) / 2);
    const int viewTop = inner.top() + rowH + 8;
    _views->setGeometry(inner.left(), viewTop, inner.width(), std::max(0, inner.bottom() + 1 - viewTop));
}

}  // namespace vantorel::console
