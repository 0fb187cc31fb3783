/*
 * Declares the cue monitor widget, which mirrors the controller's state through refresh() and
 * offers its child widgets through read-only accessors.
 */
#pragma once

#include "console/screens/active_cue_row.h"
#include "console/screens/active_cues_view.h"
#include "console/screens/cue_progress_bar.h"
#include "console/screens/monitor_chip.h"
#include "console/screens/selected_cue_view.h"

#include <QWidget>

class QStackedWidget;

namespace vantorel::console {

class VantorelHomeState;
class TextLine;

// The monitor panel: header chips, status, and the view the chips choose.
class CueMonitorPanel : public QWidget {
    Q_OBJECT
public:
    explicit CueMonitorPanel(VantorelHomeState& state, QWidget* parent = nullptr);
    // The panel does not watch the state for changes, so call this after one; a chip click alone
    // does not switch the view.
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
    // Held by reference and used by the click handlers and refresh(), so the state must outlive
    // the panel.
    VantorelHomeState& _controller;
    MonitorChip* _activeChip;
    MonitorChip* _selectedChip;
    // Typed as a plain QWidget because its real class is local to the .cpp file; statusDotColor()
    // casts it back.
    QWidget* _dot;
    TextLine* _status;
    QStackedWidget* _views;
    ActiveCuesView* _activeView;
    SelectedCueView* _selectedView;
};

}  // namespace vantorel::console
