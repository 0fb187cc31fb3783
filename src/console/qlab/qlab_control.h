#pragma once

#include "console/main/show_configuration.h"

#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>
#include <vector>

namespace vantorel::console {

class VantorelHomeState;

// The console's side of QLab: cue triggering, workspace transport, the active-cue monitor and
// the connection check. Owned by the controller.
class QLabControl : public QObject {
    Q_OBJECT
public:
    explicit QLabControl(VantorelHomeState& home);

    QString qlabStatus = QStringLiteral("Waiting for QLab connection");
    // QLabActiveCue and QLabSelectedCue records, kept exactly as the bridge delivered them.
    std::vector<Json> activeCues;
    std::optional<Json> selectedCue;
    bool isRefreshingActiveCues = false;

    QCoro::Task<> refreshActiveCues();
    QCoro::Task<> checkDirectQLabConnection();

    QCoro::Task<> triggerMainCue(MainCueButton button);
    QCoro::Task<> triggerCue(QString mappingKey);
    QCoro::Task<> triggerAnnouncementButton(AnnouncementButton button);
    QCoro::Task<> runWorkspaceTransport(QString action, QString label);

private:
    VantorelHomeState& _home;
};

}  // namespace vantorel::console
