#pragma once

#include "console/platform/secure_store.h"

#include "channels/method_result.h"
#include "console/main/show_configuration.h"
#include "console/main/source_freshness.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

namespace vantorel::console {

class VantorelHomeState;

// The console's side of QLab: cue triggering, workspace transport, the active-cue monitor and
// the connection check. Owned by the controller; runs on the main thread only.
class QLabControl : public QObject {
    Q_OBJECT
public:
    explicit QLabControl(VantorelHomeState& home);

    using Clock = std::chrono::steady_clock;
    // How old the monitor's data is: old cues stay listed, marked amber; lost ones are cleared.
    using Freshness = SourceFreshness;
    // The clock the age is read from; tests move it.
    std::function<Clock::time_point()> now = [] { return Clock::now(); };
    Freshness freshness = Freshness::Unknown;
    // Looks at the age of the last answer again (the tick does, every poll period).
    void updateFreshness();
    // "no answer for N s" since QLab last answered; empty when it never did.
    QString ageText() const;

    QString qlabStatus = QStringLiteral("Waiting for QLab connection");
    // QLabActiveCue and QLabSelectedCue records, kept exactly as the bridge delivered them.
    // Screens hold references to these: they are refilled in place, never replaced.
    std::vector<Json> activeCues;
    std::optional<Json> selectedCue;
    bool isRefreshingActiveCues = false;

    // --- active-cue monitor ------------------------------------------------------------------
    QCoro::Task<> refreshActiveCues();
    // Whole seconds as "MM:SS", or "HH:MM:SS" from one hour; a number, a text or null.
    static QString formatCueElapsed(const Json& value);

    // --- connection and workspace selection ------------------------------------------------------
    // Tells the shell where QLab is (qlab_host, qlab_port) and the workspace passcode; the start-up
    // check does it once, the QLAB tab again after a change.
    QCoro::Task<> configureQLabConnection();
    // The passcode from the secure store; one left in the settings file is moved there first.
    QCoro::Task<SecretRead> readQLabPasscode();
    QCoro::Task<> checkDirectQLabConnection();
    QCoro::Task<> testDirectQLabConnection();
    QCoro::Task<> saveQLabWorkspace();

    // --- cue triggering and workspace transport ------------------------------------------------
    QCoro::Task<> triggerMainCue(MainCueButton button);
    QCoro::Task<> triggerCue(QString mappingKey);
    QCoro::Task<> triggerAnnouncementButton(AnnouncementButton button);
    QCoro::Task<> runWorkspaceTransport(QString action, QString label);

    // The selected workspace id, trimmed; empty when none is selected.
    QString selectedWorkspaceID() const;

signals:
    // A refresh of the active and selected cues ended (whatever it found).
    void activeCuesRefreshed();
    // What the active-cue monitor shows changed (`activeCues`, `selectedCue`, `qlabStatus` or the
    // age of its data); the poll says so every second while cues run.
    void monitorChanged();

private:
    // The shell's calls: "qlabChanged" when QLab said its cues changed or it came back.
    static QCoro::Task<channels::MethodResult> handleShellCall(QPointer<QLabControl> control,
                                                               channels::MethodCall call);
    // Empties the monitor and shows `status`, unless it already shows exactly that.
    void clearMonitor(const QString& status);
    // Sends what the monitor now shows to the companion devices.
    void publishMonitor();
    // A refresh that failed: within the allowed polls the cues shown stay, marked with their age.
    void refreshFailed(const QString& failure);
    // The channel call of an operator's press; one still unanswered after a moment says it waits.
    QCoro::Task<channels::MethodResult> pressCall(std::string method, channels::Value args);

    VantorelHomeState& _controller;
    // The last publication failure logged; the poll publishes every second while cues run, so
    // one failure is logged once until the publication works again.
    QString _lastPublishFailure;
    // A change QLab pushed while a refresh was under way: refresh again once it is done.
    bool _refreshAgain = false;
    bool _connectionConfigured = false;
    // When QLab last answered a refresh, while the monitor is watched.
    std::optional<Clock::time_point> _lastAnswer;
    // The failure of the latest refresh, empty once one succeeds.
    QString _failure;
    QString _shownAge;
    bool _watching = false;
    QTimer* _freshnessTick = nullptr;

    friend struct ActiveCuePublication;
};

}  // namespace vantorel::console
