#pragma once

#include "console/platform/secure_store.h"

#include "channels/method_result.h"
#include "console/main/show_configuration.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <qcoro/qcorotask.h>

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

private:
    // The shell's calls: "qlabChanged" when QLab said its cues changed or it came back.
    static QCoro::Task<channels::MethodResult> handleShellCall(QPointer<QLabControl> control,
                                                               channels::MethodCall call);
    // Empties the monitor and shows `status`, unless it already shows exactly that.
    void clearMonitor(const QString& status);

    VantorelHomeState& _home;
    // The last publication failure logged; the poll publishes every second while cues run, so
    // one failure is logged once until the publication works again.
    QString _lastPublishFailure;
    // A change QLab pushed while a refresh was under way: refresh again once it is done.
    bool _refreshAgain = false;
    bool _connectionConfigured = false;

    friend struct ActiveCuePublication;
};

}  // namespace vantorel::console
