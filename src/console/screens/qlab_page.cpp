/*
 * Shows the cue monitor, transport bar, category tabs and cue buttons, and keeps them in step with
 * the controller. refresh runs one sync step for each part; each compares new data with a copy of
 * what was last shown and rebuilds or updates widgets only on a difference. The place methods do
 * the layout: place sizes the bands first, then the contents of each band from its new size.
 * Presses go out through two replaceable callbacks, while a category press goes straight to the
 * controller.
 */
#include "console/screens/qlab_page.h"

#include "console/main/vantorel_home_state.h"
#include "console/qlab/qlab_control.h"
#include "console/screens/category_tab.h"
#include "console/screens/cue_monitor_panel.h"
#include "console/screens/horizontal_scroll_area.h"
#include "console/screens/screen_geometry.h"
#include "console/screens/screen_painting.h"
#include "console/screens/text_line.h"
#include "console/screens/transport_button.h"
#include "console/widgets/control_button.h"

#include <QLabel>
#include <algorithm>
#include <cmath>

namespace vantorel::console {

MainCueButtonList buttonsOfCategory(const MainCueButtonList& buttons, const QStringList& categories,
                                    const QString& category)
{
    // With no categories `first` is empty, so a button that names none is returned only when
    // `category` is empty too.
    const QString first = categories.isEmpty() ? QString() : categories.first();
    MainCueButtonList out;
    for (const MainCueButton& b : buttons) {
        const QString owner = b.categoryId.isEmpty() ? first : b.categoryId;
        if (owner == category)
            out.push_back(b);
    }
    return out;
}

QLabPage::QLabPage(VantorelHomeState& state, QWidget* parent)
    : QWidget(parent)
    , _controller(state)
{
    setObjectName(QStringLiteral("qlabPage"));
    // `qlab` is looked up through the controller at each press, not captured when the page is
    // built.
    triggerMainCue = [this](const MainCueButton& b) { _controller.qlab->triggerMainCue(b); };
    runWorkspaceTransport = [this](const QString& action, const QString& label) {
        _controller.qlab->runWorkspaceTransport(action, label);
    };
    _monitor = new CueMonitorPanel(state, this);
    _transport = new QWidget(this);
    _transport->setObjectName(QStringLiteral("transportBar"));
    // Starts hidden to agree with `_transportBandShown` being false: for a show without transport,
    // syncTransport returns early and never sets the visibility.
    _transport->hide();
    _categoryScroll = new HorizontalScrollArea(this);
    _categoryScroll->setObjectName(QStringLiteral("categoryBar"));
    _categoryRow = _categoryScroll->row();
    _grid = new QWidget(this);
    _grid->setObjectName(QStringLiteral("buttonGrid"));
    _emptyGrid = new QLabel(_grid);
    _emptyGrid->setObjectName(QStringLiteral("emptyGridText"));
    _emptyGrid->setAlignment(Qt::AlignCenter);
    _emptyGrid->setFont(pixelFont(QStringLiteral("Arial"), 18));
    _emptyGrid->setStyleSheet(QStringLiteral("color: white;"));
    _emptyGrid->hide();
    // Comes last because the sync steps and the layout they start use every child widget made
    // above.
    refresh();
}

void QLabPage::refresh()
{
    _monitor->refresh();
    syncTransport();
    syncCategories();
    syncGrid();
}

void QLabPage::syncTransport()
{
    const QList<TransportBarAction> actions
        = enabledTransportBarActions(_controller.categoryTransportControls(), _controller.selectedCategory());
    // The band is the show's, not the category's: were it to come and go with the selected
    // category, the grid would slide up under a finger aimed at where HARD STOP just was.
    bool anyCategoryHasTransport = false;
    for (const QString& category : _controller.mainCueCategories())
        if (!enabledTransportBarActions(_controller.categoryTransportControls(), category).isEmpty())
            anyCategoryHasTransport = true;
    QStringList ids;
    for (const TransportBarAction& a : actions)
        ids << a.action;
    // The second test covers a selected category that has actions but is not in the category list.
    const bool showBar = anyCategoryHasTransport || !ids.isEmpty();
    if (ids == _transportShown && showBar == _transportBandShown)
        return;
    // Must be worked out before the stored flag is overwritten, since it decides between a full
    // layout and one of the transport bar alone.
    const bool bandChanged = showBar != _transportBandShown;
    _transportShown = ids;
    _transportBandShown = showBar;
    retireWidgets(_transportButtons);
    for (const TransportBarAction& a : actions) {
        auto* b = new TransportButton(a, _transport);
        b->setObjectName(QStringLiteral("transportButton"));
        // The action is captured by value because the list it comes from is gone by the time the
        // button is clicked.
        connect(b, &QAbstractButton::clicked, this, [this, a] {
            if (runWorkspaceTransport)
                runWorkspaceTransport(a.action, a.label);
        });
        b->show();
        _transportButtons << b;
    }
    _transport->setVisible(showBar);
    if (bandChanged)
        place();  // the bands' weights change with the bar
    else
        placeTransport();
}

void QLabPage::syncCategories()
{
    const QStringList& categories = _controller.mainCueCategories();
    if (categories != _categoriesShown) {
        _categoriesShown = categories;
        retireWidgets(_categoryTabs);
        for (const QString& name : categories) {
            auto* tab = new CategoryTab(name, _categoryRow);
            tab->setObjectName(QStringLiteral("categoryTab"));
            connect(tab, &QAbstractButton::clicked, this, [this, name] { _controller.selectCategory(name); });
            tab->show();
            _categoryTabs << tab;
        }
        placeCategories();
    }
    // Runs on every refresh, outside the comparison above, because the selection can change while
    // the names stay the same.
    for (CategoryTab* tab : _categoryTabs)
        tab->setSelected(tab->text() == _controller.selectedCategory());
}

void QLabPage::syncGrid()
{
    const MainCueButtonList buttons = buttonsOfCategory(_controller.mainCueButtons(), _controller.mainCueCategories(),
                                                        _controller.selectedCategory());
    // Updated before the early return: moving between two empty categories leaves the button list
    // equal, but the name in the message still has to change.
    const QString emptyText = QStringLiteral("No buttons in ") + _controller.selectedCategory() + QLatin1Char('.');
    if (_emptyGrid->text() != emptyText)
        _emptyGrid->setText(emptyText);
    // The flag forces the first pass through. An empty first list equals the initial `_gridShown`,
    // and without the flag the empty message would stay hidden.
    if (_gridSynced && buttons == _gridShown)
        return;
    _gridSynced = true;
    // Taken before buttons are retired or added below, after which the two sizes are equal.
    const bool countChanged = _gridButtons.size() != int(buttons.size());
    _gridShown = buttons;
    // Widgets are reused by position and only the surplus goes, from the end: from five buttons to
    // three, the last two are retired and the first three are given new contents.
    while (_gridButtons.size() > int(buttons.size()))
        retireWidget(_gridButtons.takeLast());
    for (int i = 0; i < int(buttons.size()); ++i) {
        const MainCueButton& b = buttons[size_t(i)];
        const QString label = b.label.isEmpty() ? QStringLiteral("QLAB BUTTON") : b.label;
        // `i` counts within the filtered category, so the fifth button without a colour (i = 4)
        // gets 4 % 3 = 1, cyan, wherever it stands in the full list.
        const QColor fill = palette::mainCueButtonColor(b.color, i);
        const QColor text = contrastingForeground(fill, 0.45);
        if (i >= _gridButtons.size()) {
            auto* cb = new ControlButton(label, fill, text, {}, _grid);
            cb->setObjectName(QStringLiteral("controlButton"));
            // Operator controls answer touches and clicks only: with keyboard focus, a stray
            // Tab and Space (the GO reflex) would fire whatever held it, unseen.
            cb->setFocusPolicy(Qt::NoFocus);
            cb->show();
            _gridButtons << cb;
        } else {
            _gridButtons[i]->setLabel(label);
            _gridButtons[i]->setFillColor(fill);
            _gridButtons[i]->setTextColor(text);
        }
        // The press sends the record as shown (an empty label shows, and reports, "QLAB BUTTON"),
        // so a redraw between press and release cannot fire a different cue.
        MainCueButton pressed = b;
        pressed.label = label;
        _gridButtons[i]->setOnPressed([this, pressed] {
            if (triggerMainCue)
                triggerMainCue(pressed);
        });
    }
    _emptyGrid->setVisible(buttons.empty());
    // Cells depend on the number of buttons and the page's size, not on labels or colours, so
    // changed contents alone need no new layout.
    if (countChanged)
        placeGrid();
}

void QLabPage::resizeEvent(QResizeEvent*) { place(); }

void QLabPage::place()
{
    const geometry::QLabPageBands bands = geometry::qlabPageBands(width(), height(), _transportBandShown);
    _monitor->setGeometry(snappedRect(bands.monitor));
    // Without a transport band there is no rectangle, and the hidden bar keeps its old geometry.
    if (bands.transport)
        _transport->setGeometry(snappedRect(*bands.transport));
    _categoryScroll->setGeometry(snappedRect(bands.categoryBar));
    _grid->setGeometry(snappedRect(bands.grid));
    // These three read the sizes of the containers, so they must follow the setGeometry calls
    // above.
    placeTransport();
    placeCategories();
    placeGrid();
}

void QLabPage::placeTransport()
{
    // Every action keeps the slot of its place in the table, whichever of them the category
    // shows: a hidden PAUSE leaves a gap, so a press where PAUSE always is can never be a GO.
    const QList<TransportBarAction>& table = transportBarActions();
    const int slotCount = int(table.size());
    // The width is shared by all slots of the table, not by the buttons shown. With four slots, a
    // bar of 821 pixels would give (821 - 3 * 7) / 4 = 200 each.
    const double w = (_transport->width() - (slotCount - 1) * kTransportGap) / slotCount;
    for (TransportButton* b : _transportButtons) {
        int slot = 0;
        while (slot < slotCount && table[slot].action != b->action().action)
            ++slot;
        b->setCompact(isCompact());
        b->setGeometry(snappedRect(QRectF(slot * (w + kTransportGap), 0, w, _transport->height())));
    }
}

void QLabPage::placeCategories()
{
    const double W = width(), H = height();
    CategoryTab::Metrics m;
    // Sizes follow the page within limits: a height of 700 gives labels of 22.4, while 400 would
    // give 12.8 and is raised to 14.
    m.labelSize = geometry::clampedShare(H, 0.032, 14, 26);
    m.maxLabelWidth = geometry::clampedShare(W, 0.42, 120, 520);
    m.borderWidth = geometry::clampedShare(W, 0.0012, 1, 2);
    m.horizontalInset = geometry::clampedShare(W, 0.012, 10, 24);
    m.verticalInset = geometry::clampedShare(H, 0.012, 5, 12);
    const double gap = geometry::clampedShare(W, 0.008, 6, 16);
    double rowW = 0;
    // The first pass sets the metrics and adds up the widths, because the row's height is asked
    // for by its total width and the tabs are centred in that height. The second pass can then
    // place them.
    for (CategoryTab* tab : _categoryTabs) {
        tab->setMetrics(m);
        rowW += tab->sizeHint().width() + gap;
    }
    // Takes off the gap after the last tab: widths 100 and 120 with a gap of 8 add up to 236, then
    // 228. With no tabs the result would be negative, so it is held at 1.
    rowW = std::max(1.0, rowW - gap);
    const int barH = _categoryScroll->rowHeightFor(int(std::lround(rowW)));
    double x = 0;
    for (CategoryTab* tab : _categoryTabs) {
        const QSize hint = tab->sizeHint();
        const int h = std::min(hint.height(), barH);
        tab->setGeometry(int(std::lround(x)), (barH - h) / 2, hint.width(), h);
        x += hint.width() + gap;
    }
    _categoryRow->resize(int(std::lround(rowW)), barH);
}

void QLabPage::placeGrid()
{
    const QRectF area(0, 0, _grid->width(), _grid->height());
    _emptyGrid->setGeometry(_grid->rect());
    const geometry::GridShape shape = geometry::qlabGridShape(int(_gridButtons.size()), isCompact());
    const std::vector<QRectF> cells = geometry::gridCells(shape, int(_gridButtons.size()), area);
    // gridCells returns one cell for each button, or none when there are no buttons, so the index
    // stays within `_gridButtons`.
    for (size_t i = 0; i < cells.size(); ++i)
        _gridButtons[int(i)]->setGeometry(snappedRect(cells[i]));
}

}  // namespace vantorel::console
