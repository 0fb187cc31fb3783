#pragma once

#include "channels/value.h"
#include "shell/audio/system_audio_service.h"

namespace vantorel::shell {

// The computer's output volume as remote commands use it: the same operations the console's
// system-audio channel runs. Called on the system-audio queue; failures throw with their
// description.
class RemoteSystemAudio {
public:
    virtual ~RemoteSystemAudio() = default;
    virtual void setOutputVolume(float volume) = 0;
    // The audio status map the system-audio channel reports.
    virtual channels::Value audioStatus() = 0;
};

// The shell's system-audio service, whose two stateless operations may run on any thread.
class SystemAudioServiceRemoteAudio : public RemoteSystemAudio {
public:
    explicit SystemAudioServiceRemoteAudio(const SystemAudioService& service)
        : _service(service)
    {
    }
    void setOutputVolume(float volume) override { _service.setSystemOutputVolume(volume); }
    channels::Value audioStatus() override { return _service.audioStatus(); }

private:
    const SystemAudioService& _service;
};

}  // namespace vantorel::shell
