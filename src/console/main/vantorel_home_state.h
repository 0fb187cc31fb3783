#pragma once

#include "channels/method_channel.h"
#include "console/main/awaited_signal.h"
#include "console/main/show_configuration.h"
#include "console/platform/platform_services.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace vantorel::console {

class QLabControl;
class MixerConnection;
class SystemAudioState;
class DocumentLifecycle;
class RecoverySnapshots;
class LayoutLibrary;
class RemotePublisher;
class AdminAccess;

enum class AppLifecycleState { Resumed, Inactive, Hidden, Paused, Detached };
enum class OperatorPage { QLab, Sound, Announcements };

// Periods the tests shrink; the defaults are the operator's.
struct ControllerTiming {
    int activeCuePollMs = 1000;
    int macOutputPollMs = 15000;
    int mixerStatusPublishMs = 250;
    int messageMs = 2000;
    int documentMessageMs = 4000;
    // How long quitting waits for the snapshots at most.
    int quitSnapshotLimitMs = 20000;
    // A press still unanswered this long says that it waits for QLab.
    int pressWaitNoticeMs = 500;
    // QLab's data is old after this many polls without an answer, and QLab lost after this many.
    int qlabStaleAfterPolls = 2;
    int qlabLostAfterPolls = 5;
};

// Kept by the controller so the active-cue list keeps its place across rebuilds.
struct ScrollPosition {
    int value = 0;
};

// The console controller: the one long-lived object that owns every piece of show state and
// every timer. Lives on the main thread. Its coroutines hold a QPointer to it across every await
// and return quietly once it is gone, which is what "the console screen still exists" means.
class VantorelHomeState : public QObject {
    Q_OBJECT
public:
    VantorelHomeState(channels::Messenger& messenger, PlatformServices platform, ControllerTiming timing = {},
                      QObject* parent = nullptr);
    ~VantorelHomeState() override;

    // --- lifecycle -------------------------------------------------------------------------
    void initState();
    QCoro::Task<> _initialiseLayoutsAndSettings();
    void didChangeAppLifecycleState(AppLifecycleState state);
    void dispose();
    // Both snapshots of a loss of focus, to completion; the quit path awaits it.
    QCoro::Task<> saveSnapshots();

    // The screen exists; the view sets it on insertion and clears it on removal.
    bool mounted() const { return _mounted; }
    void setMounted(bool mounted) { _mounted = mounted; }
    bool disposed() const { return _disposed; }

    void showActionMessage(const QString& text);
    void showDocumentMessage(const QString& text);

    // --- channels ----------------------------------------------------------------------------
    channels::MethodChannel documentsChannel;
    channels::MethodChannel systemAudioChannel;
    channels::MethodChannel remoteDiscoveryChannel;
    channels::MethodChannel qlabDirectChannel;

    PlatformServices platform;
    SettingsStore& settings() const { return *platform.settings; }
    const ControllerTiming timing;

    // --- document and lifecycle state --------------------------------------------------------
    const std::optional<QString>& activeLayoutName() const { return _activeLayoutName; }
    bool hasActiveLayout() const { return _hasActiveLayout; }
    bool showLaunchScreen() const { return _showLaunchScreen; }
    bool initialised() const { return _initialised; }

    // What a document or the layout library made current.
    void setActiveLayoutName(std::optional<QString> name);
    void markLayoutActive();
    // A show is open: the launch screen gives way to the console for good.
    void leaveLaunchScreen();

    // --- show configuration --------------------------------------------------------------------
    const QString& displayTitle() const { return _displayTitle; }
    const std::optional<QString>& customLogoPath() const { return _customLogoPath; }
    const MainCueButtonList& mainCueButtons() const { return _mainCueButtons; }
    const QStringList& mainCueCategories() const { return _mainCueCategories; }
    const CategoryTransportControls& categoryTransportControls() const { return _categoryTransportControls; }
    const QString& selectedCategory() const { return _selectedCategory; }
    const AnnouncementButtonList& showStopButtons() const { return *_showStopButtons; }
    const AnnouncementButtonList& showDelayButtons() const { return *_showDelayButtons; }
    const QStringList& announcementCategories() const { return _announcementCategories; }
    const OrderedMap<QString, SharedAnnouncementButtons>& announcementButtonsByCategory() const
    {
        return _announcementButtonsByCategory;
    }
    const QString& selectedAnnouncementCategory() const { return _selectedAnnouncementCategory; }
    bool showQLabPage() const { return _showQLabPage; }
    bool showSoundPage() const { return _showSoundPage; }
    bool showAnnouncementsPage() const { return _showAnnouncementsPage; }
    const QStringList& cueMappingKeys() const { return _cueMappingKeys; }
    const CueMappings& cueMappings() const { return _cueMappings; }
    const OrderedMap<QString, QString>& qlabSettings() const { return _qlabSettings; }

    // What a document or the layout library brings in, and what the tabs edit before a save.
    void setDisplayTitle(const QString& title);
    void setCustomLogoPath(std::optional<QString> path);
    // Edits the QLab buttons' three lists in place (the CONTROL BUTTONS tab's unsaved edits).
    void editMainCueLists(const std::function<void(MainCueLists)>& edit);
    // Edits the announcement categories and their buttons in place. The built-in two's lists are
    // the ones showStopButtons() and showDelayButtons() read: edits refill them, never replace them.
    void editAnnouncementLists(const std::function<void(AnnouncementLists)>& edit);
    void setCueMapping(const QString& key, const QString& cue);
    void setQLabWorkspaceID(const QString& id);
    // Which operator pages exist, as the administration left them (unsaved).
    void setOperatorPages(bool qlab, bool sound, bool announcements);

    // --- operator interface --------------------------------------------------------------------
    int selectedPage() const { return _selectedPage; }
    // Kept here so the active-cue list keeps its place across page changes; none once disposed.
    const ScrollPosition* activeCueScrollPosition() const { return _activeCueScrollPosition.get(); }
    int cueMonitorView() const { return _cueMonitorView; }

    void selectCategory(const QString& category);
    void selectAnnouncementCategory(const QString& category);
    void selectPage(int index);
    void selectCueMonitorView(int view);
    void rememberActiveCueScroll(int value);

    QList<OperatorPage> enabledPages() const;
    // What the two polls check on each tick.
    bool activeCuePollDue() const;
    bool macOutputPollDue() const;
    // The page at `selectedPage` clamped to the enabled ones; none when no page is enabled.
    std::optional<OperatorPage> pageOnScreen() const;

    // --- parts by concern ------------------------------------------------------------------------
    // Set once by whoever creates the controller (createParts), before anything else runs. The
    // controller knows them by these pointers only: what it needs of them it asks through the
    // signals below, which the parts are connected to.
    QLabControl* qlab = nullptr;
    MixerConnection* mixer = nullptr;
    SystemAudioState* systemAudio = nullptr;
    DocumentLifecycle* documents = nullptr;
    RecoverySnapshots* recovery = nullptr;
    LayoutLibrary* layouts = nullptr;
    RemotePublisher* remote = nullptr;
    AdminAccess* admin = nullptr;

    // What the parts add to the polls' decisions: a companion device shows what the monitor
    // reads; the operator holds the master fader.
    std::function<bool()> companionDevicesConnected = [] { return false; };
    std::function<bool()> masterFaderHeld = [] { return false; };

    // --- configuration operations -----------------------------------------------------------------
    QCoro::Task<> loadCustomisationSettings();
    QCoro::Task<> _advertiseWithoutWaiting();
    QCoro::Task<> saveCustomisationSettings(QString title);
    QCoro::Task<> saveMainCueButtons();
    QCoro::Task<> saveAnnouncementButtons();
    QCoro::Task<> saveOperatorTabVisibility(bool qlab, bool sound, bool announcements);
    QCoro::Task<> chooseCustomLogo();
    QCoro::Task<> removeCustomLogo();
    QCoro::Task<> loadCueMappings();
    QCoro::Task<> loadQLabSettings();

    // Opens the administration screen behind the PIN dialog (the header logo's tap).
    QCoro::Task<> openAdmin();
    // The SECURITY tab's PIN change.
    QCoro::Task<> changeAdminPin();

    // The timers, exposed for tests.
    QTimer* activeCuePollTimer() const { return _activeCuePoll; }
    QTimer* macOutputPollTimer() const { return _macOutputPoll; }
    QTimer* mixerStatusPublishTimer() const { return _mixerStatusPublish; }

    // --- changes whose listeners finish before the operation does ---------------------------
    // The show's name or whether a show is open: what the console advertises.
    AwaitedSignal showNameChanged;
    // What the active layout holds (buttons, pages, the layout itself).
    AwaitedSignal layoutContentChanged;
    // Start-up, once the controller's own settings are in: the parts' settings and the show.
    AwaitedSignal settingsLoaded;
    // The QLab settings were read again: the direct connection follows them.
    AwaitedSignal qlabSettingsLoaded;
    // A loss of focus or quitting: the active layout's snapshot, and the one recovery offers.
    AwaitedSignal layoutSnapshotDue;
    AwaitedSignal recoverySnapshotDue;
    // openAdmin() and changeAdminPin(): the way into administration takes them.
    AwaitedSignal adminRequested;
    AwaitedSignal adminPinChangeRequested;

signals:
    void activeLayoutChanged();
    // `initialised` or `showLaunchScreen`: which screen the window shows.
    void launchScreenChanged();
    // The title or the logo.
    void appearanceChanged();
    // The QLab buttons, their categories or their transport sets.
    void mainCueButtonsChanged();
    void announcementButtonsChanged();
    void cueMappingsChanged();
    // A document or a layout replaced the show's configuration as a whole: whatever edits it
    // (an open administration screen) starts again from what the controller now holds.
    void showReloaded();
    void qlabSettingsChanged();
    void operatorPagesChanged();
    void categorySelected(const QString& category);
    void announcementCategorySelected(const QString& category);
    void pageSelected(int index);
    void cueMonitorViewSelected(int view);
    void actionMessageRequested(const QString& text, int durationMs);
    // A full-window page to show over the console until it is deleted (the administration screen).
    void pagePushed(QWidget* page);
    // initState(): the parts answer their channels' calls from now on (dispose() takes them back).
    void channelsOpened();
    // initState() made the mixer status timer: the mixer's connection runs it from now on.
    void timersStarted();
    // The start-up chain is done and the console shows.
    void startUpFinished();
    // A poll is due: the QLab monitor's, the system output's.
    void activeCuesDue();
    void systemAudioDue();
    // dispose(): the parts let go of their devices and timers.
    void disposing();

private:
    void onApplicationStateChanged(Qt::ApplicationState state);
    QString copyLogoIntoDocuments(const QString& source);

    std::optional<QString> _activeLayoutName;
    bool _hasActiveLayout = false;
    bool _showLaunchScreen = true;
    bool _initialised = false;

    QString _displayTitle = configuration::kDefaultTitle;
    std::optional<QString> _customLogoPath;
    MainCueButtonList _mainCueButtons = configuration::builtInMainCueButtons();
    QStringList _mainCueCategories = configuration::builtInMainCueCategories();
    CategoryTransportControls _categoryTransportControls;
    QString _selectedCategory = QStringLiteral("MAIN SHOW");
    SharedAnnouncementButtons _showStopButtons;
    SharedAnnouncementButtons _showDelayButtons;
    QStringList _announcementCategories{configuration::kShowStops, configuration::kShowDelays};
    OrderedMap<QString, SharedAnnouncementButtons> _announcementButtonsByCategory;
    QString _selectedAnnouncementCategory = configuration::kShowStops;
    bool _showQLabPage = true;
    bool _showSoundPage = true;
    bool _showAnnouncementsPage = true;
    const QStringList _cueMappingKeys = configuration::cueMappingKeys();
    CueMappings _cueMappings;
    OrderedMap<QString, QString> _qlabSettings{{QStringLiteral("workspaceID"), QString()}};

    int _selectedPage = 0;
    std::unique_ptr<ScrollPosition> _activeCueScrollPosition = std::make_unique<ScrollPosition>();
    int _cueMonitorView = 0;

    bool _mounted = false;
    bool _disposed = false;
    QTimer* _activeCuePoll = nullptr;
    QTimer* _macOutputPoll = nullptr;
    QTimer* _mixerStatusPublish = nullptr;
    QMetaObject::Connection _lifecycleConnection;
    QMetaObject::Connection _quitConnection;
};

}  // namespace vantorel::console
