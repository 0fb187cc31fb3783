#pragma once

#include "shell/audio/system_audio_backend.h"

#include <map>
#include <memory>

namespace vantorel::shell {

// The system volume through Core Audio's hardware properties, with property listeners
// delivered on the main dispatch queue. Built only on Apple platforms.
class CoreAudioBackend : public SystemAudioBackend {
public:
    CoreAudioBackend();
    ~CoreAudioBackend() override;

    AudioRead<AudioDeviceID> defaultOutputDevice() override;
    AudioRead<std::string> deviceName(AudioDeviceID device) override;
    bool hasProperty(AudioDeviceID device, const AudioPropertyAddress& address) override;
    AudioRead<bool> isPropertySettable(AudioDeviceID device, const AudioPropertyAddress& address) override;
    AudioRead<float> systemVolume(AudioDeviceID device) override;
    int setSystemVolume(AudioDeviceID device, float volume) override;

    AudioRead<ListenerToken> addDefaultOutputListener(Listener listener) override;
    void removeDefaultOutputListener(ListenerToken token) override;
    AudioRead<ListenerToken> addPropertyListener(AudioDeviceID device, const AudioPropertyAddress& address,
                                                 Listener listener) override;
    void removePropertyListener(AudioDeviceID device, const AudioPropertyAddress& address,
                                ListenerToken token) override;

private:
    struct Blocks;
    std::unique_ptr<Blocks> _blocks;  // the listener blocks by token, removed with the very same block
    ListenerToken _nextToken = 1;
};

}  // namespace vantorel::shell
