#include "shell/audio/pulse_audio_backend.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/introspect.h>
#include <pulse/subscribe.h>
#include <pulse/thread-mainloop.h>
#include <pulse/timeval.h>
#include <pulse/volume.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <vector>

namespace vantorel::shell {

// A copy of what is needed from pa_sink_info, whose memory is valid only during the callback.
struct PulseAudioBackend::SinkState {
    std::uint32_t index = PA_INVALID_INDEX;
    std::string description;
    pa_cvolume volume{};
};

// One question to the server and its answer, filled in on libpulse's thread.
struct PulseAudioBackend::Request {
    // Called with the loop lock held. The Request itself is the callback's user data, so it has to
    // stay alive until the operation has finished or been cancelled.
    std::function<pa_operation*(pa_context*, Request*)> start;
    std::mutex mutex;
    std::condition_variable answered;
    bool done = false;
    int status = 0;
    std::string text;
    bool found = false;
    SinkState sink;

    // The first result wins and later calls are ignored. `done` changes under the mutex, so the
    // waiting thread cannot miss the wake-up between its check and its wait.
    void finish(int s)
    {
        std::lock_guard lock(mutex);
        if (done)
            return;
        done = true;
        status = s;
        answered.notify_all();
    }

    static void onServerInfo(pa_context*, const pa_server_info* info, void* self)
    {
        auto* r = static_cast<Request*>(self);
        // A server without a default sink is a valid answer: the text stays empty and the status
        // is 0.
        r->text = info && info->default_sink_name ? info->default_sink_name : "";
        r->finish(0);
    }

    static void onSinkInfo(pa_context* context, const pa_sink_info* info, int eol, void* self)
    {
        auto* r = static_cast<Request*>(self);
        if (eol < 0) {
            r->finish(pa_context_errno(context) ? pa_context_errno(context) : PA_ERR_NOENTITY);
            return;
        }
        if (eol > 0) {
            r->finish(r->found ? 0 : PA_ERR_NOENTITY);
            return;
        }
        if (!info || r->found)
            return;
        r->found = true;
        r->sink.index = info->index;
        r->sink.description
            = info->description && *info->description ? info->description : (info->name ? info->name : "");
        r->sink.volume = info->volume;
    }

    static void onSuccess(pa_context* context, int success, void* self)
    {
        auto* r = static_cast<Request*>(self);
        r->finish(success ? 0 : (pa_context_errno(context) ? pa_context_errno(context) : PA_ERR_UNKNOWN));
    }
};

namespace {
std::uint32_t sinkIndex(AudioDeviceID device) { return device - 1; }
}  // namespace

PulseAudioBackend::PulseAudioBackend(PulseAudioOptions options)
    : _options(std::move(options))
    , _mainThreadRelay(std::make_unique<QObject>())
{
    // The relay has to live on the application's thread, since queued listener calls run on the
    // thread of their receiver.
    if (auto* app = QCoreApplication::instance())
        _mainThreadRelay->moveToThread(app->thread());
    _loop = pa_threaded_mainloop_new();
    if (!_loop)
        return;
    // The constructor does not wait for the connection. Requests return PA_ERR_CONNECTIONREFUSED
    // until the context is ready, and the default-output listeners are then told.
    pa_threaded_mainloop_lock(_loop);
    connectContext();
    pa_threaded_mainloop_unlock(_loop);
    pa_threaded_mainloop_start(_loop);
}

PulseAudioBackend::~PulseAudioBackend()
{
    if (!_loop)
        return;
    pa_threaded_mainloop_lock(_loop);
    // Set under the lock and before the context goes, so that no callback can arm the reconnect
    // timer again during the teardown.
    _stopping = true;
    _ready = false;
    pa_mainloop_api* api = pa_threaded_mainloop_get_api(_loop);
    if (_reconnectTimer)
        api->time_free(_reconnectTimer);
    _reconnectTimer = nullptr;
    if (_context) {
        // Disconnecting changes the context's state; with the callbacks still in place that would
        // be reported to an object being destroyed.
        pa_context_set_state_callback(_context, nullptr, nullptr);
        pa_context_set_subscribe_callback(_context, nullptr, nullptr);
        pa_context_disconnect(_context);
        pa_context_unref(_context);
        _context = nullptr;
    }
    // The lock must be released before the stop, which waits for the loop thread; that thread
    // needs the lock to finish.
    pa_threaded_mainloop_unlock(_loop);
    pa_threaded_mainloop_stop(_loop);
    pa_threaded_mainloop_free(_loop);
}

// Runs with the loop lock held, either taken by the constructor or held by the loop while it calls
// the timer. A failed context cannot be connected again, so each try builds a new one.
void PulseAudioBackend::connectContext()
{
    pa_mainloop_api* api = pa_threaded_mainloop_get_api(_loop);
    if (_context) {
        // The callbacks are removed first, so that dropping the old context does not look like a
        // new connection failure.
        pa_context_set_state_callback(_context, nullptr, nullptr);
        pa_context_set_subscribe_callback(_context, nullptr, nullptr);
        pa_context_disconnect(_context);
        pa_context_unref(_context);
    }
    _context = pa_context_new(api, "Vantorel");
    if (!_context) {
        scheduleReconnect();
        return;
    }
    pa_context_set_state_callback(_context, &PulseAudioBackend::contextStateChanged, this);
    pa_context_set_subscribe_callback(
        _context,
        [](pa_context* c, pa_subscription_event_type_t t, std::uint32_t index, void* self) {
            subscriptionEvent(c, int(t), index, self);
        },
        this);
    // Never start a sound server of our own: no server means no output device.
    const char* server = _options.server.empty() ? nullptr : _options.server.c_str();
    // This catches an immediate failure; later ones arrive through contextStateChanged. Both
    // re-arm the same timer, so they do not lead to two reconnects.
    if (pa_context_connect(_context, server, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        scheduleReconnect();
}

void PulseAudioBackend::scheduleReconnect()
{
    if (_stopping)
        return;
    pa_mainloop_api* api = pa_threaded_mainloop_get_api(_loop);
    timeval when;
    // The timer takes an absolute time, so the interval is added to the current one: 2000 ms would
    // become 2,000,000 microseconds.
    pa_timeval_add(pa_gettimeofday(&when), pa_usec_t(_options.reconnectIntervalMs) * PA_USEC_PER_MSEC);
    // An existing timer gets a new due time and no second one is made, so a burst of failures
    // leaves a single reconnect pending.
    if (_reconnectTimer) {
        api->time_restart(_reconnectTimer, &when);
        return;
    }
    _reconnectTimer = api->time_new(
        api, &when, [](pa_mainloop_api*, pa_time_event*, const timeval*, void* self) { reconnectTimerFired(self); },
        this);
}

void PulseAudioBackend::reconnectTimerFired(void* self)
{
    auto* b = static_cast<PulseAudioBackend*>(self);
    if (b->_stopping)
        return;
    // The timer stays allocated and is re-armed by the next failure.
    pa_mainloop_api* api = pa_threaded_mainloop_get_api(b->_loop);
    api->time_restart(b->_reconnectTimer, nullptr);
    b->connectContext();
}

void PulseAudioBackend::contextStateChanged(pa_context* context, void* self)
{
    auto* b = static_cast<PulseAudioBackend*>(self);
    // Ignores a state change from a context that has already been replaced.
    if (context != b->_context)
        return;
    switch (pa_context_get_state(context)) {
    case PA_CONTEXT_READY: {
        // Set before the notification, so that a listener that answers it with a request is not
        // refused.
        b->_ready = true;
        // Without this subscription the server sends no change events. The reply is not awaited,
        // so the operation is released at once.
        pa_operation* op = pa_context_subscribe(
            context, pa_subscription_mask_t(PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SERVER), nullptr, nullptr);
        if (op)
            pa_operation_unref(op);
        // The default sink may have changed while there was no connection, so listeners are told
        // to look again.
        b->notifyDefaultOutput();
        break;
    }
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED: {
        // The exchange limits the notification to the moment a working connection is lost. Failed
        // retries while the server stays away find false here and stay silent.
        const bool wasReady = b->_ready.exchange(false);
        if (wasReady)
            b->notifyDefaultOutput();
        b->scheduleReconnect();
        break;
    }
    default:
        break;
    }
}

void PulseAudioBackend::subscriptionEvent(pa_context*, int type, std::uint32_t index, void* self)
{
    auto* b = static_cast<PulseAudioBackend*>(self);
    // The event type packs what changed and how it changed into separate bits, so each part is
    // masked out.
    const int facility = type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
    const int kind = type & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
    // A server event covers a change of default sink. Of the sink events only changes are passed
    // on, with the index turned into a device id; new and removed sinks are ignored.
    if (facility == PA_SUBSCRIPTION_EVENT_SERVER)
        b->notifyDefaultOutput();
    else if (facility == PA_SUBSCRIPTION_EVENT_SINK && kind == PA_SUBSCRIPTION_EVENT_CHANGE)
        b->notifyDevice(index + 1);
}

// Called on libpulse's thread; only the posted function calls listeners. With the relay as
// receiver, Qt drops calls still queued when the relay is destroyed.
void PulseAudioBackend::notifyDefaultOutput()
{
    QMetaObject::invokeMethod(
        _mainThreadRelay.get(),
        [this] {
            // The tokens are copied first because a listener may change the map while it is being
            // walked. One added during the round waits for the next event.
            std::vector<ListenerToken> tokens;
            {
                std::lock_guard lock(_listenersMutex);
                for (const auto& [token, listener] : _defaultListeners)
                    tokens.push_back(token);
            }
            for (ListenerToken token : tokens) {
                Listener listener;
                {
                    // A listener may remove others; run only those still installed.
                    std::lock_guard lock(_listenersMutex);
                    auto it = _defaultListeners.find(token);
                    if (it == _defaultListeners.end())
                        continue;
                    // Copied so that the call below runs without the lock: a listener can then add
                    // or remove listeners without a deadlock, even remove itself while it runs.
                    listener = it->second;
                }
                listener();
            }
        },
        Qt::QueuedConnection);
}

// Works like notifyDefaultOutput, but collects just the listeners registered for this device.
void PulseAudioBackend::notifyDevice(AudioDeviceID device)
{
    QMetaObject::invokeMethod(
        _mainThreadRelay.get(),
        [this, device] {
            std::vector<ListenerToken> tokens;
            {
                std::lock_guard lock(_listenersMutex);
                for (const auto& [token, entry] : _deviceListeners)
                    if (entry.first == device)
                        tokens.push_back(token);
            }
            for (ListenerToken token : tokens) {
                Listener listener;
                {
                    std::lock_guard lock(_listenersMutex);
                    auto it = _deviceListeners.find(token);
                    if (it == _deviceListeners.end())
                        continue;
                    listener = it->second.second;
                }
                listener();
            }
        },
        Qt::QueuedConnection);
}

// Sends one request and blocks until it is answered, times out or the connection is lost; returns
// 0 or a PulseAudio error code. Must not be called from a libpulse callback, because the loop's
// own thread may not take the loop lock and would be waiting for itself.
int PulseAudioBackend::run(Request& request)
{
    if (!_loop)
        return PA_ERR_CONNECTIONREFUSED;
    pa_threaded_mainloop_lock(_loop);
    if (!_ready || !_context) {
        pa_threaded_mainloop_unlock(_loop);
        return PA_ERR_CONNECTIONREFUSED;
    }
    pa_operation* op = request.start(_context, &request);
    if (!op) {
        // The error is read before unlocking, while another thread cannot yet change it.
        const int error = pa_context_errno(_context);
        pa_threaded_mainloop_unlock(_loop);
        return error ? error : PA_ERR_UNKNOWN;
    }
    // Released for the wait, because the loop thread needs this lock to deliver the answer.
    pa_threaded_mainloop_unlock(_loop);

    using clock = std::chrono::steady_clock;
    // A steady clock keeps the timeout right when the system time is changed.
    const auto deadline = clock::now() + std::chrono::milliseconds(_options.requestTimeoutMs);
    {
        std::unique_lock lock(request.mutex);
        // Short slices, so a server that goes away ends the wait at once.
        while (!request.done && _ready && clock::now() < deadline)
            request.answered.wait_until(lock, std::min(deadline, clock::now() + std::chrono::milliseconds(20)));
    }
    pa_threaded_mainloop_lock(_loop);
    // Under the lock no callback runs: after the cancel none ever will, so `request` may go.
    if (pa_operation_get_state(op) == PA_OPERATION_RUNNING)
        pa_operation_cancel(op);
    pa_operation_unref(op);
    pa_threaded_mainloop_unlock(_loop);
    // An answer that came in after the wait ended but before the cancel still counts.
    std::lock_guard lock(request.mutex);
    if (request.done)
        return request.status;
    // Tells a slow server from one that went away during the request.
    return _ready ? PA_ERR_TIMEOUT : PA_ERR_CONNECTIONTERMINATED;
}

// Takes two round trips: the server names its default sink, then the name is looked up to get the
// index. The default can disappear between the two.
AudioRead<AudioDeviceID> PulseAudioBackend::defaultOutputDevice()
{
    Request server;
    server.start = [](pa_context* c, Request* r) { return pa_context_get_server_info(c, &Request::onServerInfo, r); };
    if (const int status = run(server); status != 0)
        return {status, kNoAudioDevice};
    if (server.text.empty())
        return {0, kNoAudioDevice};
    Request sink;
    const std::string name = server.text;
    sink.start = [name](pa_context* c, Request* r) {
        return pa_context_get_sink_info_by_name(c, name.c_str(), &Request::onSinkInfo, r);
    };
    const int status = run(sink);
    // A default sink that is named but gone is no device, not a failure.
    if (status == PA_ERR_NOENTITY)
        return {0, kNoAudioDevice};
    if (status != 0)
        return {status, kNoAudioDevice};
    return {0, sink.sink.index + 1};
}

AudioRead<PulseAudioBackend::SinkState> PulseAudioBackend::sinkByIndex(AudioDeviceID device)
{
    // "No device" is answered without asking the server.
    if (device == kNoAudioDevice)
        return {PA_ERR_NOENTITY, {}};
    Request sink;
    const std::uint32_t index = sinkIndex(device);
    sink.start = [index](pa_context* c, Request* r) {
        return pa_context_get_sink_info_by_index(c, index, &Request::onSinkInfo, r);
    };
    const int status = run(sink);
    return {status, sink.sink};
}

AudioRead<std::string> PulseAudioBackend::deviceName(AudioDeviceID device)
{
    const auto sink = sinkByIndex(device);
    return {sink.status, sink.value.description};
}

bool PulseAudioBackend::hasProperty(AudioDeviceID device, const AudioPropertyAddress& address)
{
    // A sink has one volume (its channels' together); there is no separate per-channel property.
    return device != kNoAudioDevice && address == kSystemVolumeAddress;
}

AudioRead<bool> PulseAudioBackend::isPropertySettable(AudioDeviceID device, const AudioPropertyAddress& address)
{
    if (!hasProperty(device, address))
        return {PA_ERR_NOTSUPPORTED, false};
    // Every sink's volume can be set: without a hardware control the server scales in software.
    const auto sink = sinkByIndex(device);
    // For a sink that cannot be read the value is false and the status says why.
    return {sink.status, sink.ok()};
}

AudioRead<float> PulseAudioBackend::systemVolume(AudioDeviceID device)
{
    const auto sink = sinkByIndex(device);
    if (!sink.ok())
        return {sink.status, 0.0f};
    if (!pa_cvolume_valid(&sink.value.volume))
        return {PA_ERR_INVALID, 0.0f};
    // PA_VOLUME_NORM is 100 percent, 65536. Channels at 32768 and 65536 average 49152, which reads
    // as 0.75; a sink amplified beyond 100 percent reads as 1.0.
    const double average = double(pa_cvolume_avg(&sink.value.volume)) / PA_VOLUME_NORM;
    return {0, float(std::clamp(average, 0.0, 1.0))};
}

int PulseAudioBackend::setSystemVolume(AudioDeviceID device, float volume)
{
    const auto sink = sinkByIndex(device);
    if (!sink.ok())
        return sink.status;
    pa_cvolume channels = sink.value.volume;
    if (!pa_cvolume_valid(&channels))
        return PA_ERR_INVALID;
    const double target = std::clamp(double(volume), 0.0, 1.0) * PA_VOLUME_NORM;
    const pa_volume_t average = pa_cvolume_avg(&channels);
    if (average == PA_VOLUME_MUTED) {
        pa_cvolume_set(&channels, channels.channels, pa_volume_t(std::lround(target)));
    } else {
        // The same factor for every channel keeps the balance between them.
        const double factor = target / average;
        for (unsigned c = 0; c < channels.channels; ++c)
            channels.values[c]
                = pa_volume_t(std::clamp<double>(std::round(channels.values[c] * factor), 0, PA_VOLUME_MAX));
    }
    Request write;
    const std::uint32_t index = sinkIndex(device);
    write.start = [index, channels](pa_context* c, Request* r) {
        return pa_context_set_sink_volume_by_index(c, index, &channels, &Request::onSuccess, r);
    };
    return run(write);
}

auto PulseAudioBackend::addDefaultOutputListener(Listener listener) -> AudioRead<ListenerToken>
{
    std::lock_guard lock(_listenersMutex);
    // Both kinds of listener draw on one counter, so a token is not shared between the two maps.
    // Registering needs no connection.
    const ListenerToken token = _nextToken++;
    _defaultListeners.emplace(token, std::move(listener));
    return {0, token};
}

// An unknown token is ignored. A listener removed during a notification round is skipped if its
// turn has not come yet.
void PulseAudioBackend::removeDefaultOutputListener(ListenerToken token)
{
    std::lock_guard lock(_listenersMutex);
    _defaultListeners.erase(token);
}

auto PulseAudioBackend::addPropertyListener(AudioDeviceID device, const AudioPropertyAddress& address,
                                            Listener listener) -> AudioRead<ListenerToken>
{
    if (!hasProperty(device, address))
        return {PA_ERR_NOTSUPPORTED, 0};
    std::lock_guard lock(_listenersMutex);
    const ListenerToken token = _nextToken++;
    _deviceListeners.emplace(token, std::make_pair(device, std::move(listener)));
    return {0, token};
}

// The token alone identifies the listener, so the device and address are not needed here.
void PulseAudioBackend::removePropertyListener(AudioDeviceID, const AudioPropertyAddress&, ListenerToken token)
{
    std::lock_guard lock(_listenersMutex);
    _deviceListeners.erase(token);
}

std::unique_ptr<SystemAudioBackend> makeDefaultSystemAudioBackend() { return std::make_unique<PulseAudioBackend>(); }

}  // namespace vantorel::shell
