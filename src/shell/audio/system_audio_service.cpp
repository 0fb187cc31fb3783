#include "shell/audio/system_audio_service.h"

#include "shell/app_delegate.h"

namespace vantorel::shell {

SystemAudioService::SystemAudioService(AppDelegate& delegate)
    : QObject(&delegate)
{
}

void SystemAudioService::installSystemAudioListeners() {}
void SystemAudioService::removeSystemAudioListeners() {}

QCoro::Task<channels::MethodResult> SystemAudioService::handle(QPointer<AppDelegate> delegate, channels::MethodCall)
{
    if (!delegate)
        co_return AppDelegate::appUnavailable();
    co_return channels::MethodResult::notImplemented();
}

}  // namespace vantorel::shell
