/*
 * Shows the announcement buttons of one category under a row of category tabs, all read from the
 * controller. refresh() compares the controller's state with what was last shown: tabs are rebuilt
 * only when the category list changes, while button widgets are reused and added or dropped at the
 * end. Pressing a tab just tells the controller, and the page follows in refresh(). Geometry is
 * kept apart in place(), which runs on each resize, and its two helpers, which refresh() also
 * calls when the number of items may have changed.
 */
#include "console/screens/announcements_page.h"

#include "console/main/vantorel_home_state.h"
#include "console/qlab/qlab_control.h"
#include "console/screens/announcement_button_widget.h"
#include "console/screens/announcement_category_tab.h"
#include "console/screens/horizontal_scroll_area.h"
#include "console/screens/screen_geometry.h"
#include "console/screens/screen_painting.h"
#include "console/screens/text_line.h"
#include "console/widgets/outlined_text.h"

#include <algorithm>

namespace vantorel::console {

namespace {
// Used for the widget and for the button handed on by a press, so both carry the same name when
// the label is blank.
QString shownLabel(const AnnouncementButton& b) { return b.label.isEmpty() ? QStringLiteral("ANNOUNCEMENT") : b.label; }
}  // namespace

// The result is never empty; refresh() relies on that when it takes the first entry.
QStringList announcementPageCategories(const QStringList& configured)
{
    if (!configured.isEmpty())
        return configured;
    return {configuration::kShowStops, configuration::kShowDelays};
}

AnnouncementsPage::AnnouncementsPage(VantorelHomeState& state, QWidget* parent)
    : QWidget(parent)
    , _controller(state)
{
    setObjectName(QStringLiteral("announcementsPage"));
    // Presses go through this replaceable function, and the controller's qlab is looked up at the
    // press, not here.
    triggerAnnouncementButton = [this](const AnnouncementButton& b) { _controller.qlab->triggerAnnouncementButton(b); };
    _title = new OutlinedText(QStringLiteral("ANNOUNCEMENTS"), whiteText(28, 700), Qt::AlignCenter,
                              OutlinedText::Fit::ScaleDown, this);
    _title->setObjectName(QStringLiteral("announcementsTitle"));
    _tabScroll = new HorizontalScrollArea(this);
    _tabScroll->setObjectName(QStringLiteral("announcementCategoryBar"));
    _tabRow = _tabScroll->row();
    _area = new QWidget(this);
    _area->setObjectName(QStringLiteral("announcementButtonArea"));
    _empty = new OutlinedText(
        QStringLiteral("No announcement buttons configured"),
        [] {
            TextStyle s;
            s.size = 18;
            s.color = QColor(Qt::white);
            return s;
        }(),
        Qt::AlignCenter, OutlinedText::Fit::ScaleDown, _area);
    _empty->setObjectName(QStringLiteral("announcementsEmptyText"));
    _empty->hide();
    refresh();
}

void AnnouncementsPage::refresh()
{
    const QStringList categories = announcementPageCategories(_controller.announcementCategories());
    // A selection that is no longer in the list falls back to the first category for display only;
    // the controller's own selection is left as it is.
    const QString current = categories.contains(_controller.selectedAnnouncementCategory())
        ? _controller.selectedAnnouncementCategory()
        : categories.first();
    if (categories != _tabsShown) {
        _tabsShown = categories;
        retireWidgets(_tabs);
        for (const QString& name : categories) {
            auto* tab = new AnnouncementCategoryTab(name, _tabRow);
            tab->setObjectName(QStringLiteral("announcementCategoryTab"));
            connect(tab, &QAbstractButton::clicked, this,
                    [this, name] { _controller.selectAnnouncementCategory(name); });
            tab->show();
            _tabs << tab;
        }
        placeTabs();
    }
    // Runs on each refresh, since the selection can move while the category list stays the same.
    for (AnnouncementCategoryTab* tab : _tabs)
        tab->setCurrent(tab->text() == current);

    // Stays empty when the category has no entry or its pointer is null, and the page then shows
    // the empty text.
    AnnouncementButtonList list;
    if (const SharedAnnouncementButtons* shared = _controller.announcementButtonsByCategory().get(current);
        shared && *shared)
        list = **shared;
    const bool categoryChanged = current != _current;
    _current = current;
    // A change of category goes on even when both lists are equal, because the fill colour belongs
    // to the category.
    if (_synced && !categoryChanged && list == _buttonsShown)
        return;
    _synced = true;
    // Taken before the loops below change _buttons; afterwards the two counts would agree.
    const bool countChanged = _buttons.size() != int(list.size());
    _buttonsShown = list;
    // Widgets leave from the end only, so the widget at position i keeps showing entry i, which is
    // the index its press handler captured.
    while (_buttons.size() > int(list.size()))
        retireWidget(_buttons.takeLast());
    const QColor fill = palette::announcementCategoryColor(current);
    for (int i = 0; i < int(list.size()); ++i) {
        if (i >= _buttons.size()) {
            auto* b = new AnnouncementButtonWidget(_area);
            b->setObjectName(QStringLiteral("announcementButton"));
            // Captures the position and not the button's data, so a reused widget triggers
            // whatever entry it shows now. The range check covers a press that arrives after the
            // list has shrunk.
            connect(b, &QAbstractButton::clicked, this, [this, i] {
                if (i >= int(_buttonsShown.size()))
                    return;
                // A copy, so the label can be filled in without touching _buttonsShown, which
                // refresh() compares with the next list.
                AnnouncementButton pressed = _buttonsShown[size_t(i)];
                pressed.label = shownLabel(pressed);
                if (triggerAnnouncementButton)
                    triggerAnnouncementButton(pressed);
            });
            b->show();
            _buttons << b;
        }
        _buttons[i]->setLabel(shownLabel(list[size_t(i)]));
        _buttons[i]->setFill(fill);
    }
    _empty->setVisible(list.empty());
    // New labels or colours leave the cells where they are; only another count changes the grid.
    if (countChanged)
        placeButtons();
}

void AnnouncementsPage::resizeEvent(QResizeEvent*) { place(); }

// The tab bar and the button area get their geometry first, because placeTabs() asks the bar for
// its row height and placeButtons() reads the area's size.
void AnnouncementsPage::place()
{
    const geometry::AnnouncementBands bands = geometry::announcementBands(width(), height());
    TextStyle titleStyle = whiteText(bands.compact ? 20 : 28, 700);
    _title->setStyle(titleStyle);
    _title->setGeometry(snappedRect(bands.title));
    _tabScroll->setGeometry(snappedRect(bands.categoryBar));
    _area->setGeometry(snappedRect(bands.buttons));
    placeTabs();
    placeButtons();
}

void AnnouncementsPage::placeTabs()
{
    int rowW = 0;
    for (AnnouncementCategoryTab* tab : _tabs) {
        // Has to come before sizeHint(), which depends on the compact flag.
        tab->setCompact(isCompact());
        rowW += tab->sizeHint().width() + 8;
    }
    // Drops the gap after the last tab: hints of 150, 150 and 170 add up to 494 with gaps and give
    // a row of 486, with tabs at 0, 158 and 316. Without tabs the sum would be -8, so the width is
    // held at 1.
    rowW = std::max(1, rowW - 8);
    // The height depends on the full row width, which is why the tabs are measured in one pass and
    // placed in a second.
    const int barH = _tabScroll->rowHeightFor(rowW);
    int x = 0;
    for (AnnouncementCategoryTab* tab : _tabs) {
        const QSize hint = tab->sizeHint();
        tab->setGeometry(x, 0, hint.width(), barH);
        x += hint.width() + 8;
    }
    _tabRow->resize(rowW, barH);
}

void AnnouncementsPage::placeButtons()
{
    _empty->setGeometry(_area->rect());
    const geometry::GridShape shape = geometry::announcementGridShape(int(_buttons.size()), isCompact(), width());
    // The cells start at 0, 0 because the buttons are children of _area and not of the page.
    const std::vector<QRectF> cells
        = geometry::gridCells(shape, int(_buttons.size()), QRectF(0, 0, _area->width(), _area->height()));
    // Cell i belongs to button i, so this needs no more cells than there are buttons.
    for (size_t i = 0; i < cells.size(); ++i)
        _buttons[int(i)]->setGeometry(snappedRect(cells[i]));
}

}  // namespace vantorel::console
