#pragma once

#include "console/main/show_configuration.h"
#include "console/screens/category_tab.h"
#include "console/screens/transport_button.h"

#include <QList>
#include <QStringList>
#include <QWidget>

#include <functional>

class QLabel;

namespace vantorel::console {

class VantorelHomeState;
class CueMonitorPanel;
class ControlButton;
class HorizontalScrollArea;

// The buttons of a category, in list order: those naming it, and those naming none when it is
// the first category.
MainCueButtonList buttonsOfCategory(const MainCueButtonList& buttons, const QStringList& categories,
                                    const QString& category);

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
    static constexpr double kTransportGap = 7;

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

    VantorelHomeState& _controller;
    CueMonitorPanel* _monitor;
    QWidget* _transport;
    QList<TransportButton*> _transportButtons;
    QStringList _transportShown;
    bool _transportBandShown = false;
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
