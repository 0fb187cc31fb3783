#pragma once

#include "console/main/show_configuration.h"
#include "console/screens/announcement_button_widget.h"
#include "console/screens/announcement_category_tab.h"

#include <QList>
#include <QStringList>
#include <QWidget>

#include <functional>

namespace vantorel::console {

class VantorelHomeState;
class OutlinedText;
class HorizontalScrollArea;

// The categories the page offers: the configured ones, or the two built-in ones when none is.
QStringList announcementPageCategories(const QStringList& configured);

// The Announcements page: title, category tabs and a grid of announcement buttons filling the
// rest. `refresh` touches only what changed.
class AnnouncementsPage : public QWidget {
    Q_OBJECT
public:
    explicit AnnouncementsPage(VantorelHomeState& state, QWidget* parent = nullptr);
    void refresh();

    // What a button runs; bound to the controller's operation, replaceable in tests.
    std::function<void(const AnnouncementButton&)> triggerAnnouncementButton;

    OutlinedText* title() const { return _title; }
    QList<AnnouncementCategoryTab*> categoryTabs() const { return _tabs; }
    QList<AnnouncementButtonWidget*> buttons() const { return _buttons; }
    OutlinedText* emptyText() const { return _empty; }
    QWidget* buttonArea() const { return _area; }
    QString currentCategory() const { return _current; }
    bool isCompact() const { return width() < 650; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();
    void placeTabs();
    void placeButtons();

    VantorelHomeState& _controller;
    OutlinedText* _title;
    HorizontalScrollArea* _tabScroll;
    QWidget* _tabRow;
    QList<AnnouncementCategoryTab*> _tabs;
    QStringList _tabsShown;
    QWidget* _area;
    OutlinedText* _empty;
    QList<AnnouncementButtonWidget*> _buttons;
    AnnouncementButtonList _buttonsShown;
    QString _current;
    bool _synced = false;
};

}  // namespace vantorel::console
