/*
 * Builds the operator window's header, tab bar and page stack, and keeps them in step with the
 * shared state object. Signals from the state and its parts lead to one of four refreshes: header,
 * set of pages, page on screen or cue monitor. Pages are made when first found enabled and then
 * kept, so their pointers are null until refreshPages() has met them. Taps go the other way, into
 * the state; tabPressed() does not touch the stack, which changes only in refreshPages().
 */
#include "console/screens/home_screen.h"

#include "console/audio/system_audio_state.h"
#include "console/main/vantorel_home_state.h"
#include "console/mixer/mixer_connection.h"
#include "console/qlab/qlab_control.h"
#include "console/remote/remote_publisher.h"
#include "console/screens/announcements_page.h"
#include "console/screens/cue_monitor_panel.h"
#include "console/screens/header_bar.h"
#include "console/screens/navigation_bar.h"
#include "console/screens/qlab_page.h"
#include "console/screens/screen_geometry.h"
#include "console/screens/sound_page.h"
#include "console/widgets/text_style.h"

#include <QLabel>
#include <QStackedWidget>

#include <algorithm>
#include <cmath>

namespace vantorel::console {

namespace {
// The text is both the tab's caption and the key tabPressed() compares, so rewording it here alone
// would cost that tab its extra request. A value outside the enum gives an empty caption.
QString pageLabel(OperatorPage page)
{
    switch (page) {
    case OperatorPage::QLab:
        return QStringLiteral("QLab Control");
    case OperatorPage::Sound:
        return QStringLiteral("Sound");
    case OperatorPage::Announcements:
        return QStringLiteral("Announcements");
    }
    return {};
}
}  // namespace

HomeScreen::HomeScreen(VantorelHomeState& state, QWidget* parent)
    : QWidget(parent)
    , _controller(state)
{
    setObjectName(QStringLiteral("homeScreen"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, palette::kBackground);
    setPalette(pal);

    _header = new HeaderBar(this);
    openAdmin = [this] { _controller.openAdmin(); };
    // The handler reads the member at the moment of the tap, so an action assigned after
    // construction takes effect and an empty one makes the tap do nothing.
    connect(_header->logo(), &QAbstractButton::clicked, this, [this] {
        if (openAdmin)
            openAdmin();
    });
    _navigation = new NavigationBar(this);
    _navigation->onTabPressed = [this](int index, const QString& label) { tabPressed(index, label); };
    _pageArea = new QStackedWidget(this);
    _pageArea->setObjectName(QStringLiteral("pageArea"));
    _noPages = new QLabel(QStringLiteral("No operator pages enabled"), _pageArea);
    _noPages->setObjectName(QStringLiteral("noPagesLabel"));
    _noPages->setAlignment(Qt::AlignCenter);
    _noPages->setFont(pixelFont(QStringLiteral("Arial"), 18));
    // The first widget added to an empty stack becomes its current one, so currentPage() is null
    // until refreshPages() picks a page.
    _pageArea->addWidget(_noPages);

    connect(&_controller, &VantorelHomeState::appearanceChanged, this, &HomeScreen::refreshHeader);
    connect(_controller.remote, &RemotePublisher::connectedDevicesChanged, this, &HomeScreen::refreshHeader);
    connect(&_controller, &VantorelHomeState::operatorPagesChanged, this, &HomeScreen::refreshPages);
    connect(&_controller, &VantorelHomeState::pageSelected, this, &HomeScreen::refreshPages);
    for (auto signal : {&VantorelHomeState::mainCueButtonsChanged, &VantorelHomeState::announcementButtonsChanged})
        connect(&_controller, signal, this, &HomeScreen::refreshCurrentPage);
    connect(&_controller, &VantorelHomeState::categorySelected, this, &HomeScreen::refreshCurrentPage);
    connect(&_controller, &VantorelHomeState::announcementCategorySelected, this, &HomeScreen::refreshCurrentPage);
    connect(_controller.systemAudio, &SystemAudioState::systemAudioChanged, this, &HomeScreen::refreshCurrentPage);
    connect(_controller.mixer, &MixerConnection::mixerLevelsChanged, this, &HomeScreen::refreshCurrentPage);
    connect(_controller.qlab, &QLabControl::monitorChanged, this, &HomeScreen::refreshMonitor);
    connect(&_controller, &VantorelHomeState::cueMonitorViewSelected, this, &HomeScreen::refreshMonitor);
    // Comes last because it writes to the header, tabs and stack built above; the connections
    // alone would show nothing until the first change.
    refresh();
}

QWidget* HomeScreen::currentPage() const
{
    QWidget* w = _pageArea->currentWidget();
    return w == _noPages ? nullptr : w;
}

void HomeScreen::refresh()
{
    refreshHeader();
    refreshPages();
}

void HomeScreen::refreshMonitor()
{
    // The null test matters: with no page enabled and no QLab page built, both sides of the
    // comparison are null and would match.
    if (_qlabPage && currentPage() == _qlabPage)
        _qlabPage->monitor()->refresh();
}

void HomeScreen::refreshHeader()
{
    _header->setTitle(_controller.displayTitle());
    _header->setDevicesConnected(_controller.remote ? _controller.remote->connectedDevices() : 0);
    _header->logo()->setLogoPath(_controller.customLogoPath());
}

void HomeScreen::refreshCurrentPage()
{
    if (QWidget* page = currentPage(); !page)
        return;
    else if (page == _qlabPage)
        _qlabPage->refresh();
    else if (page == _soundPage)
        _soundPage->refresh();
    else if (page == _announcementsPage)
        _announcementsPage->refresh();
}

void HomeScreen::refreshPages()
{
    const QList<OperatorPage> pages = _controller.enabledPages();
    QStringList labels;
    for (OperatorPage page : pages)
        labels << pageLabel(page);
    // An empty list is handled apart because std::clamp needs an upper bound no lower than its
    // lower one, and here it would be -1. With two pages enabled and selectedPage() at 2, shown
    // becomes 1; the state's own selection is not corrected.
    const int shown = pages.isEmpty() ? -1 : std::clamp(_controller.selectedPage(), 0, int(pages.size()) - 1);
    // The tab of the page on screen is the highlighted one, also while `selectedPage` points
    // past a tab that administration has just disabled.
    _navigation->setTabs(labels, shown);

    // Builds every enabled page still missing, not just the one to be shown, so the switch below
    // finds no null pointer. A page disabled later stays in the stack and is reused when enabled
    // again.
    for (OperatorPage page : pages) {
        if (page == OperatorPage::QLab && !_qlabPage) {
            _qlabPage = new QLabPage(_controller, _pageArea);
            _pageArea->addWidget(_qlabPage);
        } else if (page == OperatorPage::Sound && !_soundPage) {
            _soundPage = new SoundPage(_controller, _pageArea);
            _pageArea->addWidget(_soundPage);
        } else if (page == OperatorPage::Announcements && !_announcementsPage) {
            _announcementsPage = new AnnouncementsPage(_controller, _pageArea);
            _pageArea->addWidget(_announcementsPage);
        }
    }
    // Only the page on screen is brought up to date; one that comes on screen is brought up to
    // date here first, so it never shows an old state.
    QWidget* target = _noPages;
    if (shown >= 0) {
        switch (pages[shown]) {
        case OperatorPage::QLab:
            _qlabPage->refresh();
            target = _qlabPage;
            break;
        case OperatorPage::Sound:
            _soundPage->refresh();
            target = _soundPage;
            break;
        case OperatorPage::Announcements:
            _announcementsPage->refresh();
            target = _announcementsPage;
            break;
        }
    }
    if (_pageArea->currentWidget() != target)
        _pageArea->setCurrentWidget(target);
}

// The extra request goes by caption, not index, since an index stands for different pages
// depending on which are enabled. Announcements has no such request.
void HomeScreen::tabPressed(int index, const QString& label)
{
    _controller.selectPage(index);
    if (label == QLatin1String("Sound"))
        _controller.systemAudio->refreshSystemAudio();
    else if (label == QLatin1String("QLab Control"))
        _controller.qlab->refreshActiveCues();
}

void HomeScreen::resizeEvent(QResizeEvent*) { place(); }

// Places the children by hand, as there is no layout. The page area starts where the rounded
// heights end, so rounding opens no gap, and its height stops at 0: a height of 100 with 80 and 40
// taken would otherwise give -20.
void HomeScreen::place()
{
    const double h = height();
    const int headerH = int(std::lround(geometry::headerHeight(h)));
    const int navH = int(std::lround(geometry::navigationBarHeight(h)));
    _header->setGeometry(0, 0, width(), headerH);
    _navigation->setTabHeight(geometry::navigationTabHeight(h));
    _navigation->setGeometry(0, headerH, width(), navH);
    _pageArea->setGeometry(0, headerH + navH, width(), std::max(0, height() - headerH - navH));
}

}  // namespace vantorel::console
