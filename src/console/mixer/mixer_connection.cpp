#include "console/mixer/mixer_connection.h"

#include "console/main/vantorel_home_state.h"

namespace vantorel::console {

MixerConnection::MixerConnection(VantorelHomeState& home)
    : QObject(&home)
    , _home(home)
{
}

QCoro::Task<> MixerConnection::loadMixerSettings() { co_return; }
QCoro::Task<> MixerConnection::publishMixerStatus() { co_return; }
void MixerConnection::cancelReconnectTimer() {}
void MixerConnection::releaseMeterNotifiers() {}
void MixerConnection::disconnectDriver() {}
void MixerConnection::releaseStatusNotifier() {}

}  // namespace vantorel::console
