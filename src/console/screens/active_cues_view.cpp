#include "console/screens/active_cues_view.h"

#include "console/main/vantorel_home_state.h"
#include "console/screens/active_cue_row.h"
#include "console/screens/screen_geometry.h"
#include "console/screens/screen_painting.h"
#include "console/screens/text_line.h"
#include "console/screens/touch_scrolling.h"

#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace vantorel::console {

ActiveCuesView::ActiveCuesView(VantorelHomeState& state, QWidget* parent)
    : QWidget(parent)
    , _controller(state)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    _stack = new QStackedWidget(this);
    layout->addWidget(_stack);

    auto* emptyPage = new QWidget(_stack);
    auto* emptyLayout = new QVBoxLayout(emptyPage);
    emptyLayout->setContentsMargins(0, 0, 0, 0);
    _empty = new TextLine(whiteText(16), Qt::AlignLeft | Qt::AlignTop, emptyPage);
    _empty->setText(QStringLiteral("No cues are currently running or paused."));
    emptyLayout->addWidget(_empty);
    emptyLayout->addStretch();
    _stack->addWidget(emptyPage);

    _scroll = new QScrollArea(_stack);
    _scroll->setObjectName(QStringLiteral("activeCueList"));
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    // A bar only when some row is out of sight: an idle bar beside three cues reads as "more".
    _scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->setStyleSheet(QStringLiteral(
        "QScrollArea { background: transparent; }"
        "QScrollBar:vertical { background: rgba(0, 0, 0, 60); width: 8px; margin: 0; border-radius: 4px; }"
        "QScrollBar::handle:vertical { background: rgba(255, 255, 255, 140); min-height: 24px; border-radius: 4px; }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }"));
    _scroll->viewport()->setAutoFillBackground(false);
    _scroll->setFocusPolicy(Qt::NoFocus);
    enableTouchScrolling(_scroll);
    auto* content = new QWidget;
    _rowsLayout = new QVBoxLayout(content);
    _rowsLayout->setContentsMargins(0, 0, 0, 0);
    _rowsLayout->setSpacing(int(geometry::kCueRowSpacing));
    _rowsLayout->addStretch();
    _scroll->setWidget(content);
    content->setAutoFillBackground(false);
    _stack->addWidget(_scroll);

    // The controller keeps the position so a rebuilt list opens where the operator left it.
    connect(_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this,
            [this](int value) { _controller.rememberActiveCueScroll(value); });
    connect(_scroll->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this](int, int) {
        const ScrollPosition* kept = _controller.activeCueScrollPosition();
        if (kept && _scroll->verticalScrollBar()->value() != kept->value)
            _scroll->verticalScrollBar()->setValue(kept->value);
        revealStartedCue();
    });
}

void ActiveCuesView::setEmptyText(const QString& text)
{
    if (_empty->text() != text)
        _empty->setText(text);
}

void ActiveCuesView::setCues(const std::vector<Json>& cues)
{
    while (_rows.size() > int(cues.size()))
        retireWidget(_rows.takeLast());
    while (_rows.size() < int(cues.size())) {
        auto* row = new ActiveCueRow;
        _rowsLayout->insertWidget(int(_rows.size()), row);
        _rows << row;
    }
    // Each row compares its cue with the one it shows: a tick touches the rows that changed.
    QSet<QString> ids;
    int started = -1;
    for (size_t i = 0; i < cues.size(); ++i) {
        _rows[int(i)]->setCue(cues[i]);
        const QString id = cueField(cues[i], "uniqueID");
        ids.insert(id);
        if (_seeded && !id.isEmpty() && !_shownIDs.contains(id))
            started = int(i);
    }
    _shownIDs = ids;
    _seeded = true;
    QWidget* page = cues.empty() ? _stack->widget(0) : static_cast<QWidget*>(_scroll);
    if (_stack->currentWidget() != page)
        _stack->setCurrentWidget(page);
    // The cue just fired is the one the operator looks for: bring it into sight, once the list
    // has been laid out with its new row.
    if (started >= 0) {
        _reveal = _rows[started];
        QTimer::singleShot(0, this, &ActiveCuesView::revealStartedCue);
    }
}

void ActiveCuesView::revealStartedCue()
{
    if (!_reveal)
        return;
    _scroll->ensureWidgetVisible(_reveal, 0, 0);
    // Until the list has grown to hold the new row, the scroll range cannot reach it yet.
    const QRect row(_reveal->mapTo(_scroll->viewport(), QPoint(0, 0)), _reveal->size());
    if (_scroll->viewport()->rect().contains(row))
        _reveal.clear();
}

}  // namespace vantorel::console
