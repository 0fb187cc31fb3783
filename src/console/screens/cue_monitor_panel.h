#pragma once

#include "console/main/show_configuration.h"

#include <QAbstractButton>
#include <QTextCursor>
#include <QWidget>

#include <optional>
#include <vector>

class QScrollArea;
class QStackedWidget;
class QTextDocument;
class QTimer;
class QVBoxLayout;

namespace vantorel::console {

class VantorelHomeState;
class TextLine;

// "12  •  Walk-in music", or only the name when the cue has no number.
QString cueTitle(const Json& cue);

// A rounded selector chip of the monitor's header.
class MonitorChip : public QAbstractButton {
    Q_OBJECT
public:
    explicit MonitorChip(const QString& label, QWidget* parent = nullptr);
    void setSelected(bool selected);
    bool isSelected() const { return _selected; }
    QColor fill() const;
    QColor labelColor() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool _selected = false;
};

// A 10-pixel progress bar: a value from 0 to 1, or running indeterminate when it has none.
class CueProgressBar : public QWidget {
    Q_OBJECT
public:
    explicit CueProgressBar(QWidget* parent = nullptr);
    void setValue(std::optional<double> value);
    std::optional<double> value() const { return _value; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void updateAnimation();
    std::optional<double> _value = 0.0;
    QTimer* _animation;
    int _phase = 0;
};

// One running or paused cue of the list.
class ActiveCueRow : public QWidget {
    Q_OBJECT
public:
    explicit ActiveCueRow(QWidget* parent = nullptr);
    void setCue(const Json& cue);
    TextLine* title() const { return _title; }
    TextLine* elapsed() const { return _elapsed; }
    TextLine* caption() const { return _caption; }
    CueProgressBar* progress() const { return _progress; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TextLine* _title;
    TextLine* _elapsed;
    CueProgressBar* _progress;
    TextLine* _caption;
};

// The list of active cues, or the empty-state text. Keeps its scroll position across
// refreshes; rows are updated in place and only added or removed when the count changes.
class ActiveCuesView : public QWidget {
    Q_OBJECT
public:
    explicit ActiveCuesView(VantorelHomeState& state, QWidget* parent = nullptr);
    void setCues(const std::vector<Json>& cues);
    QList<ActiveCueRow*> rows() const { return _rows; }
    QScrollArea* list() const { return _scroll; }
    TextLine* emptyText() const { return _empty; }

private:
    VantorelHomeState& _state;
    std::string _shown;  // encoding of what the rows show
    QStackedWidget* _stack;
    TextLine* _empty;
    QScrollArea* _scroll;
    QVBoxLayout* _rowsLayout;
    QList<ActiveCueRow*> _rows;
};

// The cue selected in QLab with its notes, laid out at the box's width and scaled down as a
// whole when taller than the box. The text can be selected with the mouse and copied.
class SelectedCueView : public QWidget {
    Q_OBJECT
public:
    explicit SelectedCueView(QWidget* parent = nullptr);
    ~SelectedCueView() override;
    void setCue(const std::optional<Json>& cue);

    // What it shows, for tests and assistive technology.
    QString titleText() const { return _title; }
    QString typeText() const { return _type; }
    QString headingText() const { return _heading; }
    QString notesText() const { return _notes; }
    bool showsEmptyText() const { return !_hasCue; }
    double contentScale() const;
    QString selectedText() const { return _cursor.selectedText(); }
    void selectAll();
    void copy() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void rebuildDocuments();
    QPointF toDocument(const QPointF& pos) const;
    int hitTest(const QPointF& pos) const;

    bool _hasCue = false;
    QString _title, _type, _heading, _notes;
    std::string _shown;
    bool _synced = false;
    QTextDocument* _text;      // the visible text
    QTextDocument* _outline;   // the same layout, only the notes' outline strokes
    QTextCursor _cursor;
};

// The monitor panel: header chips, status, and the view the chips choose.
class CueMonitorPanel : public QWidget {
    Q_OBJECT
public:
    explicit CueMonitorPanel(VantorelHomeState& state, QWidget* parent = nullptr);
    void refresh();

    MonitorChip* activeChip() const { return _activeChip; }
    MonitorChip* selectedChip() const { return _selectedChip; }
    TextLine* status() const { return _status; }
    QColor statusDotColor() const;
    ActiveCuesView* activeCuesView() const { return _activeView; }
    SelectedCueView* selectedCueView() const { return _selectedView; }
    QWidget* currentView() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();
    VantorelHomeState& _state;
    MonitorChip* _activeChip;
    MonitorChip* _selectedChip;
    QWidget* _dot;
    TextLine* _status;
    QStackedWidget* _views;
    ActiveCuesView* _activeView;
    SelectedCueView* _selectedView;
};

}  // namespace vantorel::console
