#pragma once

#include "console/main/show_configuration.h"

#include <QTextCursor>
#include <QWidget>

#include <optional>
#include <string>

class QTextDocument;

namespace vantorel::console {

// The cue selected in QLab with its notes, laid out at the box's width and scaled down as a
// whole when taller than the box, but never so far that the notes become unreadable: below that
// scale the content scrolls instead, by wheel and by dragging a finger. The text can be selected
// with the mouse and copied.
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
    // The pixel size the notes are drawn at, after scaling.
    double notesPixelSize() const;
    // How far the content is scrolled, in widget pixels, and how far it can be.
    double scrollOffset() const { return _scrollOffset; }
    double maximumScrollOffset() const;
    void setScrollOffset(double offset);
    QString selectedText() const { return _cursor.selectedText(); }
    void selectAll();
    void copy() const;

    // The smallest size the notes are scaled down to before the view scrolls instead.
    static constexpr double kMinimumNotesPixelSize = 11;

protected:
    bool event(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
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
    std::optional<Json> _shown;
    bool _synced = false;
    QTextDocument* _text;     // the visible text
    QTextDocument* _outline;  // the same layout, only the notes' outline strokes
    QTextCursor _cursor;
    double _scrollOffset = 0;
};

}  // namespace vantorel::console
