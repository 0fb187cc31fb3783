#pragma once

#include "console/main/show_configuration.h"

#include <QList>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <vector>

class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace vantorel::console {

class VantorelHomeState;
class TextLine;
class ActiveCueRow;

// The list of active cues, or the empty-state text. Keeps its scroll position across
// refreshes; rows are updated in place and only added or removed when the count changes.
class ActiveCuesView : public QWidget {
    Q_OBJECT
public:
    explicit ActiveCuesView(VantorelHomeState& state, QWidget* parent = nullptr);
    void setCues(const std::vector<Json>& cues);
    // What the view says when it lists no cue.
    void setEmptyText(const QString& text);
    QList<ActiveCueRow*> rows() const { return _rows; }
    QScrollArea* list() const { return _scroll; }
    TextLine* emptyText() const { return _empty; }

private:
    void revealStartedCue();
    VantorelHomeState& _controller;
    QStackedWidget* _stack;
    TextLine* _empty;
    QScrollArea* _scroll;
    QVBoxLayout* _rowsLayout;
    QList<ActiveCueRow*> _rows;
    // The cues listed at the last refresh, by id, so a newly started one can be brought into view.
    QSet<QString> _shownIDs;
    bool _seeded = false;
    QPointer<ActiveCueRow> _reveal;
};

}  // namespace vantorel::console
