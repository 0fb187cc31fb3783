/*
 * Assembles the administration screen and moves between its tabs. The constructor copies the
 * title, logo and tab switches from the controller, stacks bar, tab row and page stack in a
 * column, fills the stack with placeholders and lets installPages() swap in the real pages through
 * setTabPage(). One number serves a tab as its index in the captions, the button array and the
 * stack. reloadFromController() repeats the copying and the installation when the controller's
 * data has changed. goBack() ends the screen's life, and from then on _leaving makes it and the
 * reload return at once.
 */
#include "console/admin/admin_screen.h"

#include "console/admin/admin_icons.h"
#include "console/admin/admin_style.h"
#include "console/admin/admin_tab_button.h"
#include "console/admin/announcements_editor.h"
#include "console/admin/appearance_page.h"
#include "console/admin/control_button_editor.h"
#include "console/admin/general_settings_page.h"
#include "console/admin/layout_management_panel.h"
#include "console/admin/mixer_admin_panel.h"
#include "console/admin/network_settings_panel.h"
#include "console/admin/qlab_connection_page.h"
#include "console/admin/scaled_to_fit.h"
#include "console/admin/security_page.h"
#include "console/main/vantorel_home_state.h"
#include "console/widgets/outlined_text.h"

#include <QKeyEvent>
#include <QPainter>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace vantorel::console {

namespace {
constexpr int kTopBarHeight = 64;

// APPEARANCE and QLAB are laid out at the tab's width and drawn smaller as a whole, never larger,
// when they are taller than the tab.
QWidget* scaledToFit(QWidget* content, const QString& objectName)
{
    // The name goes on the wrapper, which is also what tabPage() returns for these tabs, not on
    // the page inside it.
    auto* view = new ScaledToFit(content);
    view->setObjectName(objectName);
    return view;
}
}  // namespace

// Order and length must match AdminTab and kTabCount: button i takes caption i and opens page i.
const QStringList& AdminScreen::tabCaptions()
{
    static const QStringList captions{QStringLiteral("GENERAL"),       QStringLiteral("CONTROL BUTTONS"),
                                      QStringLiteral("ANNOUNCEMENTS"), QStringLiteral("APPEARANCE"),
                                      QStringLiteral("QLAB"),          QStringLiteral("SECURITY"),
                                      QStringLiteral("MIXER"),         QStringLiteral("LAYOUTS"),
                                      QStringLiteral("NETWORK")};
    return captions;
}

// The copies are taken in the initializer list because installPages() hands out *this, so pages
// may read them while being built. `home` is kept by reference and has to outlive the screen.
AdminScreen::AdminScreen(VantorelHomeState& home, QWidget* parent)
    : QWidget(parent)
    , titleValue(home.displayTitle())
    , logoPath(home.customLogoPath())
    , qlabTabEnabled(home.showQLabPage())
    , soundTabEnabled(home.showSoundPage())
    , announcementsTabEnabled(home.showAnnouncementsPage())
    , _controller(home)
{
    setObjectName(QStringLiteral("adminScreen"));
    // Qt no longer erases the background before painting, which works because paintEvent() fills
    // the whole rectangle.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    _topBar = new QWidget(this);
    _topBar->setObjectName(QStringLiteral("adminTopBar"));
    _topBar->setFixedHeight(kTopBarHeight);
    // Without this the palette's Window colour is not painted and the screen's own fill shows
    // through the bar.
    _topBar->setAutoFillBackground(true);
    QPalette barPalette = _topBar->palette();
    barPalette.setColor(QPalette::Window, admin::kTopBarFill);
    _topBar->setPalette(barPalette);
    auto* bar = new QHBoxLayout(_topBar);
    bar->setContentsMargins(8, 0, 16, 0);
    bar->setSpacing(12);
    _back = new QToolButton(_topBar);
    _back->setObjectName(QStringLiteral("adminBackButton"));
    _back->setAccessibleName(QStringLiteral("Back"));
    _back->setToolTip(QStringLiteral("Back"));
    _back->setIcon(adminIcon(AdminIcon::Back, Qt::white, 30));
    _back->setIconSize(QSize(30, 30));
    _back->setFixedSize(48, 48);
    _back->setAutoRaise(true);
    _back->setCursor(Qt::PointingHandCursor);
    connect(_back, &QToolButton::clicked, this, &AdminScreen::goBack);
    bar->addWidget(_back);
    _title = new OutlinedText(QStringLiteral("ADMINISTRATION"), admin::text(20, 700), Qt::AlignLeft | Qt::AlignVCenter,
                              OutlinedText::Fit::ScaleDown, _topBar);
    _title->setObjectName(QStringLiteral("adminTitle"));
    bar->addWidget(_title, 1);
    column->addWidget(_topBar);

    _tabRow = new QWidget(this);
    _tabRow->setObjectName(QStringLiteral("adminTabBar"));
    _tabRow->setFixedHeight(AdminTabButton::kHeight);
    for (int i = 0; i < kTabCount; ++i) {
        _tabs[i] = new AdminTabButton(tabCaptions()[i], i, _tabRow);
        _tabs[i]->setObjectName(QStringLiteral("adminTab%1").arg(i));
        connect(_tabs[i], &QAbstractButton::clicked, this, [this, i] { selectTab(i); });
    }
    column->addWidget(_tabRow);

    _pages = new QStackedWidget(this);
    _pages->setObjectName(QStringLiteral("adminPages"));
    // Every index needs a page before setTabPage() runs, since the stack appends a page whose
    // index lies past its end. On an empty stack APPEARANCE (3), installed second, would land at
    // 1.
    for (int i = 0; i < kTabCount; ++i) {
        auto* empty = new QWidget(_pages);
        empty->setObjectName(QStringLiteral("emptyAdminPage"));
        _pages->addWidget(empty);
    }
    column->addWidget(_pages, 1);

    installPages(true);
    selectTab(General);
}

AdminScreen::~AdminScreen() = default;

// Builds new pages and leaves the old ones to setTabPage(). With `withLayouts` false the LAYOUTS
// page is kept, so a panel in the middle of a load is not destroyed.
void AdminScreen::installPages(bool withLayouts)
{
    setTabPage(General, admin::scrolling(new GeneralSettingsPage(*this), QStringLiteral("generalSettingsPage")));
    setTabPage(Appearance, scaledToFit(new AppearancePage(*this), QStringLiteral("appearancePage")));
    // Kept apart because the stack holds only the wrapper, while selectTab() has to call opened()
    // on the page itself.
    _qlabPage = new QLabConnectionPage(*this);
    setTabPage(QLab, scaledToFit(_qlabPage, QStringLiteral("qlabConnectionPage")));
    setTabPage(Security, new SecurityPage(*this));
    setTabPage(ControlButtons,
               admin::scrolling(new ControlButtonEditor(_controller), QStringLiteral("controlButtonsPage")));
    setTabPage(Announcements,
               admin::scrolling(new AnnouncementsEditor(_controller), QStringLiteral("announcementsPage")));
    setTabPage(Mixer, new MixerAdminPanel(_controller));
    if (withLayouts)
        setTabPage(Layouts,
                   admin::scrolling(new LayoutManagementPanel(LayoutOperations::boundTo(_controller)),
                                    QStringLiteral("layoutsPage")));
    setTabPage(Network, new NetworkSettingsPanel(_controller));
}

void AdminScreen::reloadFromController()
{
    // The screen is already waiting to be deleted, so new pages would serve nothing.
    if (_leaving)
        return;
    titleValue = _controller.displayTitle();
    logoPath = _controller.customLogoPath();
    qlabTabEnabled = _controller.showQLabPage();
    soundTabEnabled = _controller.showSoundPage();
    announcementsTabEnabled = _controller.showAnnouncementsPage();
    // A LOAD runs from the LAYOUTS tab itself: that page stays and reports how it went.
    auto* layouts = tabPage(Layouts) ? tabPage(Layouts)->findChild<LayoutManagementPanel*>() : nullptr;
    // The panel sits inside a scroll area, hence the findChild(). If the tab holds no such panel,
    // LAYOUTS is built again with the rest.
    installPages(layouts == nullptr);
    if (layouts && !layouts->busy())
        layouts->refresh();
}

void AdminScreen::setTabPage(int index, QWidget* page)
{
    if (index < 0 || index >= kTabCount || !page)
        return;
    QWidget* old = _pages->widget(index);
    // Inserting first pushes the old page to index + 1, and removing it closes the gap. Replacing
    // tab 3 briefly gives ten pages with the old one at 4, then nine with each later tab back at
    // its own number.
    _pages->insertWidget(index, page);
    if (old) {
        _pages->removeWidget(old);
        // removeWidget() leaves the page alive as a child. The deletion is deferred because this
        // call may come from a handler inside that very page.
        old->deleteLater();
    }
    // Inserting and removing pages can move the stack's current index, so the selected tab is put
    // back.
    _pages->setCurrentIndex(_selectedTab);
}

QWidget* AdminScreen::tabPage(int index) const { return _pages->widget(index); }

void AdminScreen::selectTab(int index)
{
    if (index < 0 || index >= kTabCount)
        return;
    _selectedTab = index;
    for (auto* tab : _tabs)
        tab->setSelected(tab->index() == index);
    _pages->setCurrentIndex(index);
    // Runs on every selection of QLAB, also when that tab is already the current one.
    if (index == QLab && _qlabPage)
        _qlabPage->opened();
}

void AdminScreen::goBack()
{
    if (_leaving)
        return;
    // Set before closed() goes out, so a receiver that calls goBack() or reloadFromController()
    // gets an immediate return. The screen still exists while receivers run.
    _leaving = true;
    hide();
    emit closed();
    // Not deleteLater(): a deferred delete waits for an event loop to be entered anew, and the
    // console's own loop is the one already running.
    QTimer::singleShot(0, this, [this] { delete this; });
}

// Rounds the edges rather than the widths, so neighbours share an edge and the last tab ends
// exactly at the row's end. At width 1000 the edges are 0, 111, 222, 333, 444, 556, 667, 778, 889
// and 1000: the fifth tab is 112 wide, the others 111.
void AdminScreen::layoutTabs()
{
    const double w = _tabRow->width();
    for (int i = 0; i < kTabCount; ++i) {
        const int left = int(std::lround(w * i / kTabCount));
        const int right = int(std::lround(w * (i + 1) / kTabCount));
        _tabs[i]->setGeometry(left, 0, right - left, AdminTabButton::kHeight);
    }
}

void AdminScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The row has its width only once the column is laid out.
    _tabRow->setFixedWidth(width());
    layoutTabs();
}

// Escape stops here; other keys go to the base class, which lets them travel on to the parent.
void AdminScreen::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        goBack();
        return;
    }
    QWidget::keyPressEvent(event);
}

void AdminScreen::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), admin::kScreenFill); }

}  // namespace vantorel::console
