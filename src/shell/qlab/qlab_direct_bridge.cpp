#include "shell/qlab/qlab_direct_bridge.h"

#include "shell/app_delegate.h"

namespace vantorel::shell {

QLabDirectBridge::QLabDirectBridge(AppDelegate& delegate)
    : QObject(&delegate)
{
}

QLabDirectBridge::~QLabDirectBridge() = default;

QCoro::Task<channels::MethodResult> QLabDirectBridge::handle(QPointer<AppDelegate> delegate, channels::MethodCall)
{
    if (!delegate)
        co_return AppDelegate::appUnavailable();
    co_return channels::MethodResult::notImplemented();
}

}  // namespace vantorel::shell
