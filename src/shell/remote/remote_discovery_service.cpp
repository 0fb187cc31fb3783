#include "shell/remote/remote_discovery_service.h"

#include "shell/app_delegate.h"

namespace vantorel::shell {

RemoteDiscoveryService::RemoteDiscoveryService(AppDelegate& delegate)
    : QObject(&delegate)
{
}

QCoro::Task<channels::MethodResult> RemoteDiscoveryService::handle(QPointer<AppDelegate> delegate, channels::MethodCall)
{
    if (!delegate)
        co_return AppDelegate::appUnavailable();
    co_return channels::MethodResult::notImplemented();
}

}  // namespace vantorel::shell
