#pragma once

#include "console/main/show_configuration.h"

#include <QAbstractButton>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;

namespace vantorel::console {

class VantorelHomeState;
class CueMonitorPanel;
class ControlButton;
class HorizontalScrollArea;

// One button of the workspace transport bar: label, action id, colour and icon name.
struct TransportBarAction {
    QString label;
    QString action;
    quint32 color;  // ARGB
    QString icon;   // play_arrow, pause, play_circle_outline, waves, stop
};
// The transport table, in the bar's order.
const QList<TransportBarAction>& transportBarActions();
// The transport actions enabled for a category, in table order.
QList<TransportBarAction> enabledTransportBarActions(const CategoryTransportControls& controls, const QString& category);
// The buttons of a category, in list order: those naming it, and those naming none when it is
// the first category.
MainCueButtonList buttonsOfCategory(const MainCueButtonList& buttons, const QStringList& categories,
                                    const QString& category);

class TransportButton : public QAbstractButton {
    Q_OBJECT
public:
    TransportButton(const TransportBarAction& action, QWidget* parent = nullptr);
    void setCompact(bool compact);
    const TransportBarAction& action() const { return _action; }
    QColor fill() const { return QColor::fromRgba(_action.color); }
    QColor foreground() const;
    double iconSize() const { return _compact ? 19 : 21; }
    double labelSize() const { return _compact ? 11 : 14; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TransportBarAction _action;
    bool _compact = false;
};

// A tab of the category bar.
class CategoryTab : public QAbstractButton {
    Q_OBJECT
public:
    CategoryTab(const QString& name, QWidget* parent = nullptr);
    struct Metrics {
        double labelSize = 14;
        double maxLabelWidth = 120;
        double borderWidth = 1;
        double horizontalInset = 10;
        double verticalInset = 5;
        bool operator==(const Metrics&) const = default;
    };
    void setMetrics(const Metrics& metrics);
    void setSelected(bool selected);
    bool isSelected() const { return _selected; }
    const Metrics& metrics() const { return _metrics; }
    QColor fill() const;
    QColor labelColor() const;
    QColor borderColor() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Metrics _metrics;
    bool _selected = false;
};

// The QLab page: monitor, transport bar, category bar and button grid, all sized from the
// page's width and height. `refresh` compares the controller's fields with what is on screen and
// updates only what changed.
class QLabPage : public QWidget {
    Q_OBJECT
public:
    explicit QLabPage(VantorelHomeState& state, QWidget* parent = nullptr);
    void refresh();

    // What the buttons run; bound to the controller's operations, replaceable in tests.
    std::function<void(const MainCueButton&)> triggerMainCue;
    std::function<void(const QString& action, const QString& label)> runWorkspaceTransport;

    CueMonitorPanel* monitor() const { return _monitor; }
    QWidget* transportBar() const { return _transport; }
    QList<TransportButton*> transportButtons() const { return _transportButtons; }
    HorizontalScrollArea* categoryBar() const { return _categoryScroll; }
    QList<CategoryTab*> categoryTabs() const { return _categoryTabs; }
    QWidget* grid() const { return _grid; }
    QList<ControlButton*> gridButtons() const { return _gridButtons; }
    QLabel* emptyGridText() const { return _emptyGrid; }
    bool isCompact() const { return width() < 720; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();
    void syncTransport();
    void syncCategories();
    void syncGrid();
    void placeTransport();
    void placeCategories();
    void placeGrid();

    VantorelHomeState& _state;
    CueMonitorPanel* _monitor;
    QWidget* _transport;
    QList<TransportButton*> _transportButtons;
    QStringList _transportShown;
    HorizontalScrollArea* _categoryScroll;
    QWidget* _categoryRow;
    QList<CategoryTab*> _categoryTabs;
    QStringList _categoriesShown;
    QWidget* _grid;
    QList<ControlButton*> _gridButtons;
    MainCueButtonList _gridShown;
    bool _gridSynced = false;
    QLabel* _emptyGrid;
};

}  // namespace vantorel::console
