#pragma once

#include "channels/method_channel.h"
#include "console/main/show_configuration.h"
#include "console/platform/platform_services.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class QWidget;

namespace vantorel::console {

class QLabControl;
class MixerConnection;
class SystemAudioState;
class DocumentLifecycle;
class RemotePublisher;
class AdminAccess;

enum class AppLifecycleState { Resumed, Inactive, Hidden, Paused, Detached };
enum class OperatorPage { QLab, Sound, Announcements };
// What a redraw is about: any of the fields, or only the active-cue monitor's (`activeCues`,
// `selectedCue`, `qlabStatus`), which the poll changes every second while cues run.
enum class Redraw { Everything, Monitor };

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

    // Screens redraw from the fields when this is emitted.
    void rebuild(Redraw what = Redraw::Everything) { emit stateChanged(what); }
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
    std::optional<QString> activeLayoutName;
    bool hasActiveLayout = false;
    bool showLaunchScreen = true;
    bool initialised = false;

    // --- show configuration --------------------------------------------------------------------
    QString displayTitle = configuration::kDefaultTitle;
    std::optional<QString> customLogoPath;
    MainCueButtonList mainCueButtons = configuration::builtInMainCueButtons();
    QStringList mainCueCategories = configuration::builtInMainCueCategories();
    CategoryTransportControls categoryTransportControls;
    QString selectedCategory = QStringLiteral("MAIN SHOW");
    SharedAnnouncementButtons showStopButtons;
    SharedAnnouncementButtons showDelayButtons;
    QStringList announcementCategories{configuration::kShowStops, configuration::kShowDelays};
    OrderedMap<QString, SharedAnnouncementButtons> announcementButtonsByCategory;
    QString selectedAnnouncementCategory = configuration::kShowStops;
    bool showQLabPage = true;
    bool showSoundPage = true;
    bool showAnnouncementsPage = true;
    const QStringList cueMappingKeys = configuration::cueMappingKeys();
    CueMappings cueMappings;
    OrderedMap<QString, QString> qlabSettings{{QStringLiteral("workspaceID"), QString()}};

    // --- operator interface --------------------------------------------------------------------
    int selectedPage = 0;
    std::unique_ptr<ScrollPosition> activeCueScrollPosition = std::make_unique<ScrollPosition>();
    int cueMonitorView = 0;

    QList<OperatorPage> enabledPages() const;
    // What the two polls check on each tick.
    bool activeCuePollDue() const;
    bool macOutputPollDue() const;
    // The page at `selectedPage` clamped to the enabled ones; none when no page is enabled.
    std::optional<OperatorPage> pageOnScreen() const;
    // The list for a category, created empty on first use (the built-in two share their fields).
    SharedAnnouncementButtons announcementButtonsFor(const QString& category);

    // --- parts by concern ------------------------------------------------------------------------
    QLabControl* qlab = nullptr;
    MixerConnection* mixer = nullptr;
    SystemAudioState* systemAudio = nullptr;
    DocumentLifecycle* documents = nullptr;
    RemotePublisher* remote = nullptr;
    AdminAccess* admin = nullptr;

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

signals:
    void stateChanged(vantorel::console::Redraw what);
    void actionMessageRequested(const QString& text, int durationMs);
    // A full-window page to show over the console until it is deleted (the administration screen).
    void pagePushed(QWidget* page);

private:
    QCoro::Task<channels::MethodResult> handleDocumentsCall(channels::MethodCall call);
    QCoro::Task<channels::MethodResult> handleSystemAudioCall(channels::MethodCall call);
    void onApplicationStateChanged(Qt::ApplicationState state);
    // Runs the periodic mixer status publication while a mixer is connected.
    void _followMixerConnection();
    QString copyLogoIntoDocuments(const QString& source);

    bool _mounted = false;
    bool _disposed = false;
    QTimer* _activeCuePoll = nullptr;
    QTimer* _macOutputPoll = nullptr;
    QTimer* _mixerStatusPublish = nullptr;
    QMetaObject::Connection _lifecycleConnection;
    QMetaObject::Connection _quitConnection;
};

}  // namespace vantorel::console
