#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <array>
#include <optional>

class QStackedWidget;
class QToolButton;

namespace vantorel::console {

class AdminTabButton;
class OutlinedText;
class QLabConnectionPage;
class VantorelHomeState;

// The administration screen: a top bar with the back button (Escape goes back too), a row of
// nine tabs each exactly one ninth of the width, and below it the selected tab's page. It is
// created anew by every successful PIN entry and starts on GENERAL with fresh working copies;
// going back deletes it and neither saves nor undoes anything.
//
// Putting a page into a tab:
//   - write the page as a QWidget in its own file, built from the screen, e.g.
//       QWidget* buildButtonConfig(AdminScreen& screen);   // reaches the controller via screen.home()
//   - install it with one line in AdminScreen::installPages() (admin_screen.cpp):
//       setTabPage(AdminTab::ControlButtons, buildButtonConfig(*this));
//   - or, from outside, call setTabPage(index, page) on a screen at any time; it replaces (and
//     deletes) the page that was there. The screen owns its pages, which live exactly as long as
//     the screen: a page's coroutines guard themselves with a QPointer to the page.
// A tab without a page shows an empty page.
class AdminScreen : public QWidget {
    Q_OBJECT
public:
    enum AdminTab : int { General, ControlButtons, Announcements, Appearance, QLab, Security, Mixer, Layouts, Network };
    static constexpr int kTabCount = 9;
    static const QStringList& tabCaptions();

    explicit AdminScreen(VantorelHomeState& home, QWidget* parent = nullptr);
    ~AdminScreen() override;

    VantorelHomeState& home() const { return _controller; }

    void setTabPage(int index, QWidget* page);
    QWidget* tabPage(int index) const;
    AdminTabButton* tabButton(int index) const { return _tabs[index]; }

    int selectedTabIndex() const { return _selectedTab; }
    void selectTab(int index);

    // Leaves the screen (the back button, Escape).
    void goBack();

    // The show changed under the screen (New, Open, recovery, a layout loaded or imported): the
    // working copies and every tab start again from what the controller now holds, so no SAVE and
    // no pending edit writes the old show's values into the new one. The selected tab stays; the
    // LAYOUTS tab, which holds no working copy, reads its list again.
    void reloadFromController();

    // Working copies, taken from the controller when the screen is created.
    QString titleValue;
    std::optional<QString> logoPath;
    bool qlabTabEnabled = true;
    bool soundTabEnabled = true;
    bool announcementsTabEnabled = true;

signals:
    void closed();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void installPages(bool withLayouts);
    void layoutTabs();

    VantorelHomeState& _controller;
    QWidget* _topBar = nullptr;
    QToolButton* _back = nullptr;
    OutlinedText* _title = nullptr;
    QWidget* _tabRow = nullptr;
    std::array<AdminTabButton*, kTabCount> _tabs{};
    QStackedWidget* _pages = nullptr;
    QPointer<QLabConnectionPage> _qlabPage;
    int _selectedTab = 0;
    bool _leaving = false;
};

}  // namespace vantorel::console
