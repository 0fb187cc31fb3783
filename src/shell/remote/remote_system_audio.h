#pragma once

#include "channels/value.h"

#include <memory>
#include <stdexcept>

namespace vantorel::shell {

// The computer's output volume as remote commands use it: the same operations the console's
// system-audio channel runs. Called on the QLab queue; failures throw with their description.
class RemoteSystemAudio {
public:
    virtual ~RemoteSystemAudio() = default;
    virtual void setOutputVolume(float volume) = 0;
    // The audio status map the system-audio channel reports.
    virtual channels::Value audioStatus() = 0;
};

// Used until a system-audio backend is attached: every call fails with a clear text.
class UnavailableRemoteSystemAudio : public RemoteSystemAudio {
public:
    void setOutputVolume(float) override { throw std::runtime_error("System audio is unavailable."); }
    channels::Value audioStatus() override { throw std::runtime_error("System audio is unavailable."); }
};

}  // namespace vantorel::shell
