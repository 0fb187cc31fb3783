#pragma once

#include "console/main/show_configuration.h"

#include <QAbstractButton>
#include <QWidget>

#include <functional>

class QLabel;

namespace vantorel::console {

class VantorelHomeState;
class OutlinedText;
class HorizontalScrollArea;

// The categories the page offers: the configured ones, or the two built-in ones when none is.
QStringList announcementPageCategories(const QStringList& configured);

// A category tab of the Announcements page.
class AnnouncementCategoryTab : public QAbstractButton {
    Q_OBJECT
public:
    AnnouncementCategoryTab(const QString& name, QWidget* parent = nullptr);
    void setCurrent(bool current);
    void setCompact(bool compact);
    bool isCurrent() const { return _current; }
    QColor fill() const;
    int borderWidth() const { return _current ? 3 : 1; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool _current = false;
    bool _compact = false;
};

// One announcement button: the category's colour, black border, outlined label scaled down.
class AnnouncementButtonWidget : public QAbstractButton {
    Q_OBJECT
public:
    AnnouncementButtonWidget(QWidget* parent = nullptr);
    void setLabel(const QString& label);
    void setFill(const QColor& fill);
    QColor fill() const { return _fill; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor _fill;
};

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

    VantorelHomeState& _state;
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
