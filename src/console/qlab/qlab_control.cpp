#include "console/qlab/qlab_control.h"

#include "console/main/vantorel_home_state.h"

namespace vantorel::console {

QLabControl::QLabControl(VantorelHomeState& home)
    : QObject(&home)
    , _home(home)
{
}

QCoro::Task<> QLabControl::refreshActiveCues() { co_return; }

QCoro::Task<> QLabControl::checkDirectQLabConnection() { co_return; }
QCoro::Task<> QLabControl::triggerMainCue(MainCueButton) { co_return; }
QCoro::Task<> QLabControl::triggerCue(QString) { co_return; }
QCoro::Task<> QLabControl::triggerAnnouncementButton(AnnouncementButton) { co_return; }
QCoro::Task<> QLabControl::runWorkspaceTransport(QString, QString) { co_return; }

}  // namespace vantorel::console
