#pragma once

#include "console/main/vantorel_home_state.h"

#include <QWidget>

#include <functional>

class QLabel;
class QStackedWidget;

namespace vantorel::console {

class HeaderBar;
class NavigationBar;
class QLabPage;
class AnnouncementsPage;
class SoundPage;

// The console on screen: header, page navigation and the page area. It keeps no state of its
// own: on every controller redraw it compares what it shows with the controller's fields and
// touches only what differs. Only the page on screen is brought up to date; the others are when
// they come on screen. Pages stay built once shown, so their scroll positions and selections
// survive page changes.
class HomeScreen : public QWidget {
    Q_OBJECT
public:
    HomeScreen(VantorelHomeState& state, QWidget* parent = nullptr);

    HeaderBar* header() const { return _header; }
    NavigationBar* navigation() const { return _navigation; }
    QStackedWidget* pageArea() const { return _pageArea; }
    // The page the area shows now (null while no page is enabled).
    QWidget* currentPage() const;
    QLabPage* qlabPage() const { return _qlabPage; }
    AnnouncementsPage* announcementsPage() const { return _announcementsPage; }
    SoundPage* soundPage() const { return _soundPage; }
    QLabel* noPagesLabel() const { return _noPages; }

    // Brings everything up to date with the controller: the header, the tabs and the page on
    // screen. Each change the controller announces runs the part of it that the change concerns.
    void refresh();

    // What a tap on the logo runs (administration behind its PIN); replaceable in tests.
    std::function<void()> openAdmin;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();
    void refreshHeader();
    // The tabs, and which page is on screen (brought up to date first).
    void refreshPages();
    // The page on screen, after a change of what it shows.
    void refreshCurrentPage();
    // The active-cue monitor alone (the poll's changes, every second while cues run). A hidden
    // QLab page catches up when it comes on screen, like every other page.
    void refreshMonitor();
    void tabPressed(int index, const QString& label);

    VantorelHomeState& _controller;
    HeaderBar* _header;
    NavigationBar* _navigation;
    QStackedWidget* _pageArea;
    QLabel* _noPages;
    QLabPage* _qlabPage = nullptr;
    SoundPage* _soundPage = nullptr;
    AnnouncementsPage* _announcementsPage = nullptr;
};

}  // namespace vantorel::console
