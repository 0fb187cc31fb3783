#include "console/audio/system_audio_state.h"

#include "console/main/vantorel_home_state.h"

namespace vantorel::console {

SystemAudioState::SystemAudioState(VantorelHomeState& home)
    : QObject(&home)
    , _home(home)
{
}

QCoro::Task<> SystemAudioState::refreshSystemAudio() { co_return; }

void SystemAudioState::_applySystemAudioStatus(const channels::Value&) {}

}  // namespace vantorel::console
