#include "console/remote/remote_publisher.h"

#include "console/main/vantorel_home_state.h"

namespace vantorel::console {

RemotePublisher::RemotePublisher(VantorelHomeState& home)
    : QObject(&home)
    , _home(home)
{
}

QCoro::Task<> RemotePublisher::_updateMacBonjourAdvertisement() { co_return; }
QCoro::Task<> RemotePublisher::_publishActiveLayoutToRemote() { co_return; }

QCoro::Task<channels::MethodResult> RemotePublisher::handleRemoteDiscoveryCall(channels::MethodCall)
{
    co_return channels::MethodResult::notImplemented();
}

}  // namespace vantorel::console
