#pragma once

#include "shell/audio/system_audio_backend.h"

#include <QPointer>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>

struct pa_threaded_mainloop;
struct pa_context;
struct pa_time_event;
class QObject;

namespace vantorel::shell {

struct PulseAudioOptions {
    // The server to reach; empty: libpulse's own choice (PULSE_SERVER, then the user's socket).
    std::string server;
    // Longest wait for one answer of the server: a server that hangs costs this, never more.
    int requestTimeoutMs = 1500;
    // Pause between two connection attempts while no server answers.
    int reconnectIntervalMs = 1000;
};

// The system volume through the PulseAudio client API (PipeWire's Pulse server works too): the
// default sink is the default output device, its description the device's name, the system
// volume the average of its channel volumes over PA_VOLUME_NORM. Setting a volume scales every
// channel by the same factor, so the balance between channels stays as it was.
//
// Device ids are sink indexes plus one, so that 0 stays "no device". The server's change events
// are the listeners: a server change (the default sink, among others) runs the default-output
// listeners, a change of a sink runs that sink's volume listeners; losing the server and finding
// it again run the default-output listeners too, so the console hears both.
//
// Threads: libpulse's own thread does the I/O; a request waits for its answer at most
// `requestTimeoutMs`; with no server every request fails at once. The connection is retried in
// the background until a server answers.
class PulseAudioBackend : public SystemAudioBackend {
public:
    explicit PulseAudioBackend(PulseAudioOptions options = {});
    ~PulseAudioBackend() override;

    // Whether the server answers right now.
    bool connected() const { return _ready.load(); }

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

    struct Request;
    struct SinkState;

private:
    static void contextStateChanged(pa_context* context, void* self);
    static void subscriptionEvent(pa_context* context, int type, std::uint32_t index, void* self);
    static void reconnectTimerFired(void* self);
    // With the main loop locked.
    void connectContext();
    void scheduleReconnect();
    // On the main thread, later: runs the listeners that are still installed then.
    void notifyDefaultOutput();
    void notifyDevice(AudioDeviceID device);

    AudioRead<SinkState> sinkByIndex(AudioDeviceID device);
    int run(Request& request);

    PulseAudioOptions _options;
    pa_threaded_mainloop* _loop = nullptr;
    pa_context* _context = nullptr;
    pa_time_event* _reconnectTimer = nullptr;
    std::atomic<bool> _ready{false};
    bool _stopping = false;

    // Main thread: listeners by token.
    std::mutex _listenersMutex;
    ListenerToken _nextToken = 1;
    std::map<ListenerToken, Listener> _defaultListeners;
    std::map<ListenerToken, std::pair<AudioDeviceID, Listener>> _deviceListeners;
    // A main-thread object that dies with the backend, so posted notices never outlive it.
    std::unique_ptr<QObject> _mainThreadRelay;
};

}  // namespace vantorel::shell
