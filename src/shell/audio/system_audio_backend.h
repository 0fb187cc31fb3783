#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace vantorel::shell {

// The platform's audio system as the system-audio service sees it, in Core Audio's terms: a
// default output device, its name, and properties addressed by (selector, scope, element).
// macOS implements it with Core Audio, Linux with PulseAudio, tests with a fake.
//
// Threads: every read and write may be called from any thread and may block for at most the
// backend's own time-out; listeners are added and removed on the main thread and always run
// there, never inside the call that caused them.

using AudioDeviceID = std::uint32_t;  // 0: no device
inline constexpr AudioDeviceID kNoAudioDevice = 0;

constexpr std::uint32_t fourCharCode(const char (&code)[5])
{
    return (std::uint32_t(std::uint8_t(code[0])) << 24) | (std::uint32_t(std::uint8_t(code[1])) << 16)
        | (std::uint32_t(std::uint8_t(code[2])) << 8) | std::uint32_t(std::uint8_t(code[3]));
}

namespace audio {
inline constexpr std::uint32_t kDefaultOutputDevice = fourCharCode("dOut");  // 1682929012
inline constexpr std::uint32_t kObjectName = fourCharCode("lnam");           // 1819173229
inline constexpr std::uint32_t kVirtualMainVolume = fourCharCode("vmvc");    // 1986885219
inline constexpr std::uint32_t kVolumeScalar = fourCharCode("volm");         // 1987013741
inline constexpr std::uint32_t kScopeGlobal = fourCharCode("glob");
inline constexpr std::uint32_t kScopeOutput = fourCharCode("outp");  // 1869968496
inline constexpr std::uint32_t kElementMain = 0;
}  // namespace audio

struct AudioPropertyAddress {
    std::uint32_t selector = 0;
    std::uint32_t scope = 0;
    std::uint32_t element = 0;
    bool operator==(const AudioPropertyAddress&) const = default;
};

inline constexpr AudioPropertyAddress kSystemVolumeAddress{audio::kVirtualMainVolume, audio::kScopeOutput,
                                                           audio::kElementMain};
inline constexpr AudioPropertyAddress volumeScalarAddress(std::uint32_t element)
{
    return {audio::kVolumeScalar, audio::kScopeOutput, element};
}

// A read's outcome: status 0 and a value, or the platform's non-zero status.
template <typename T> struct AudioRead {
    int status = 0;
    T value{};
    bool ok() const { return status == 0; }
};

class SystemAudioBackend {
public:
    using Listener = std::function<void()>;
    using ListenerToken = std::uint64_t;

    virtual ~SystemAudioBackend() = default;

    virtual AudioRead<AudioDeviceID> defaultOutputDevice() = 0;
    virtual AudioRead<std::string> deviceName(AudioDeviceID device) = 0;
    virtual bool hasProperty(AudioDeviceID device, const AudioPropertyAddress& address) = 0;
    virtual AudioRead<bool> isPropertySettable(AudioDeviceID device, const AudioPropertyAddress& address) = 0;
    // The system volume, 0..1 as the platform reports it (not clamped here).
    virtual AudioRead<float> systemVolume(AudioDeviceID device) = 0;
    // Writes the system volume; answers the platform's status.
    virtual int setSystemVolume(AudioDeviceID device, float volume) = 0;

    // Main thread only. A listener added here is removed with the token it was given.
    virtual AudioRead<ListenerToken> addDefaultOutputListener(Listener listener) = 0;
    virtual void removeDefaultOutputListener(ListenerToken token) = 0;
    virtual AudioRead<ListenerToken> addPropertyListener(AudioDeviceID device, const AudioPropertyAddress& address,
                                                         Listener listener)
        = 0;
    virtual void removePropertyListener(AudioDeviceID device, const AudioPropertyAddress& address, ListenerToken token)
        = 0;
};

}  // namespace vantorel::shell
