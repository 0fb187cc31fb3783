#pragma once

#include "channels/method_result.h"
#include "console/main/show_configuration.h"

#include <QObject>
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

private:
    // Empties the monitor and shows `status`, unless it already shows exactly that.
    void clearMonitor(const QString& status);

    VantorelHomeState& _home;
    // The last publication failure logged; the poll publishes every second while cues run, so
    // one failure is logged once until the publication works again.
    QString _lastPublishFailure;

    friend struct ActiveCuePublication;
};

}  // namespace vantorel::console
