/*
 * Reads and sets the default output's volume, and tells the console and remote devices when it
 * changes. The status read and the volume change run as jobs on one serial queue, and coroutines
 * wait for them without blocking the caller. A change of the default device runs
 * refreshSystemAudioVolumeListener(), which moves the volume listeners to the new device; a change
 * of volume there runs publishSystemAudioStatus(), which spaces publications out before _publish()
 * reads the status afresh and sends it. Both coroutines check after their wait that the service
 * still exists.
 */
#include "shell/audio/system_audio_service.h"

#include "channels/log.h"
#include "channels/platform_words.h"
#include "shell/app_delegate.h"

#include <QSemaphore>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>

namespace vantorel::shell {

using channels::MethodCall;
using channels::MethodResult;
using channels::Value;

namespace {

const platform::PlatformWords& words = platform::kWords;

// Milliseconds that a change of the system's date cannot move, so the elapsed time in
// publishSystemAudioStatus() never turns negative. Only differences between two readings mean
// anything.
qint64 steadyMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

Value statusMap(bool supported, double volume, bool muted, const std::string& deviceName, const std::string& message)
{
    Value status = Value::object();
    status["supported"] = supported;
    status["volume"] = volume;
    status["muted"] = muted;
    status["deviceName"] = deviceName;
    status["message"] = message;
    return status;
}

// Maps 1.4 to 1 and -0.2 to 0, so out-of-range requests are accepted. NaN has no place in that
// range; handle() turns it away first.
float clampedVolume(float volume) { return std::clamp(volume, 0.0f, 1.0f); }

// The addresses whose changes publish the status, in the order they are installed.
const AudioPropertyAddress kVolumeAddresses[]
    = {kSystemVolumeAddress, volumeScalarAddress(0), volumeScalarAddress(1), volumeScalarAddress(2)};

}  // namespace

SystemAudioService::SystemAudioService(AppDelegate& delegate)
    : QObject(&delegate)
    , now(steadyMs)
    , _delegate(delegate)
    , _backend(makeDefaultSystemAudioBackend())
    , _audioQueue(std::make_unique<channels::SerialQueue>(QStringLiteral("org.vantorel.Vantorel.audio")))
{
    _trailingPublish.setSingleShot(true);
    // The timer goes back through the window check instead of publishing directly: woken 95 ms
    // into a 100 ms window, it waits the remaining 5 ms.
    connect(&_trailingPublish, &QTimer::timeout, this, &SystemAudioService::publishSystemAudioStatus);
}

SystemAudioService::~SystemAudioService()
{
    removeSystemAudioListeners();
    // Work already queued still uses the backend: let it finish before the backend goes.
    _audioQueue.reset();
    _backend.reset();
}

void SystemAudioService::setBackend(std::unique_ptr<SystemAudioBackend> backend)
{
    removeSystemAudioListeners();
    // An empty job marks the end of the queue: once it has run, the jobs posted before it are
    // finished and none still uses the old backend, which the assignment then destroys. Called
    // from the audio queue itself, this would wait forever.
    QSemaphore done;
    _audioQueue->post([&done] { done.release(); });
    done.acquire();
    _backend = std::move(backend);
}

Value SystemAudioService::audioStatus() const
{
    SystemAudioBackend& b = *_backend;
    const AudioRead<AudioDeviceID> device = b.defaultOutputDevice();
    // A read that fails is a sound server that does not answer (down, stopped, killed), not a
    // computer without an output: the operator looks for the fault in a different place.
    if (!device.ok())
        return statusMap(false, 0.0, false, "No selected output device", words.serverNotAnsweringMessage);
    if (device.value == kNoAudioDevice)
        return statusMap(false, 0.0, false, "No selected output device", words.noDefaultDeviceMessage);
    const AudioRead<std::string> name = b.deviceName(device.value);
    const std::string deviceName = name.ok() ? name.value : std::string(words.fallbackDeviceName);
    if (!b.hasProperty(device.value, kSystemVolumeAddress))
        return statusMap(false, 0.0, false, deviceName, words.noSystemVolumeMessage);
    const AudioRead<float> volume = b.systemVolume(device.value);
    const AudioRead<bool> settable = b.isPropertySettable(device.value, kSystemVolumeAddress);
    if (!volume.ok())
        return statusMap(false, 0.0, false, deviceName, words.readFailedPrefix + std::to_string(volume.status) + ").");
    // A failed query counts as not settable: the volume is still reported, with "supported" false.
    const bool supported = settable.ok() && settable.value;
    // A NaN from a driver is no volume at all.
    const double v = std::isnan(volume.value) ? 0.0 : std::clamp(double(volume.value), 0.0, 1.0);
    // Muted is derived from the volume, with no mute state read: 0.00005 counts as muted, 0.01
    // does not.
    return statusMap(supported, v, v <= 0.0001, deviceName,
                     supported ? words.controllingMessage : "The selected output volume can be read but not changed.");
}

void SystemAudioService::setSystemOutputVolume(float volume) const
{
    // The checks all come before the write, so a refusal by one of them leaves the volume
    // untouched.
    SystemAudioBackend& b = *_backend;
    const AudioRead<AudioDeviceID> device = b.defaultOutputDevice();
    if (!device.ok())
        throw SystemAudioError(1, words.setServerNotAnswering);
    if (device.value == kNoAudioDevice)
        throw SystemAudioError(1, words.setNoDevice);
    if (!b.hasProperty(device.value, kSystemVolumeAddress))
        throw SystemAudioError(2, words.setNoSystemVolume);
    const AudioRead<bool> settable = b.isPropertySettable(device.value, kSystemVolumeAddress);
    if (!settable.ok() || !settable.value)
        throw SystemAudioError(3, words.setNotSettable);
    // Only the system volume is written; each channel's own volume follows from it.
    const int status = b.setSystemVolume(device.value, clampedVolume(volume));
    if (status != 0)
        throw SystemAudioError(status, words.setFailedPrefix + std::to_string(status) + ").");
}

QCoro::Task<Value> SystemAudioService::audioStatusAsync()
{
    const SystemAudioService* self = this;
    // The queue drains before the service goes, so the job never outlives `self`.
    auto job = [self] { return self->audioStatus(); };
    auto awaiter = _audioQueue->run(std::move(job));
    Value status = co_await awaiter;
    co_return status;
}

QCoro::Task<MethodResult> SystemAudioService::setVolumeAsync(float volume)
{
    const SystemAudioService* self = this;
    // Writing and reading back in one job keeps other jobs of the queue from falling between them.
    // A SystemAudioError becomes a channel error that carries its text but not its code.
    auto job = [self, volume]() -> MethodResult {
        try {
            self->setSystemOutputVolume(volume);
        } catch (const SystemAudioError& e) {
            return MethodResult::error("VOLUME_UNAVAILABLE", std::string(e.what()));
        }
        return MethodResult::success(self->audioStatus());
    };
    auto awaiter = _audioQueue->run(std::move(job));
    MethodResult result = co_await awaiter;
    co_return result;
}

void SystemAudioService::installSystemAudioListeners()
{
    // A token already held means installed; a second registration would overwrite it, and the
    // first listener could no longer be removed.
    if (defaultOutputListenerBlock)
        return;
    QPointer<SystemAudioService> weak(this);
    const auto added = _backend->addDefaultOutputListener([weak] {
        if (weak)
            weak->refreshSystemAudioVolumeListener();
    });
    if (!added.ok()) {
        log::native(QStringLiteral("Vantorel: Could not register default audio device listener (%1 error %2).")
                        .arg(QString::fromUtf8(words.audioErrorName))
                        .arg(added.status));
        return;
    }
    defaultOutputListenerBlock = added.value;
    // The listener reports only later changes, so the present device is looked up here once. The
    // task is not awaited and runs on by itself.
    refreshSystemAudioVolumeListener();
}

QCoro::Task<> SystemAudioService::refreshSystemAudioVolumeListener()
{
    QPointer<SystemAudioService> guard(this);
    // Numbers the refreshes: if 4 is still waiting when a device change starts 5, then 4 resumes,
    // sees 5 and leaves without installing anything.
    const int generation = ++_refreshGeneration;
    // Done before the wait, while volumeListenerDevice still names the device these listeners were
    // put on.
    removeSystemAudioVolumeListeners();
    SystemAudioBackend* backend = _backend.get();
    AudioRead<AudioDeviceID> device;
    try {
        auto job = [backend] { return backend->defaultOutputDevice(); };
        auto awaiter = _audioQueue->run(std::move(job));
        device = co_await awaiter;
    } catch (const std::exception& e) {
        // Turns an exception into a failed read, so the branch below publishes the status and
        // installs no volume listeners.
        device.status = -1;
    }
    // A later device change started its own refresh: that one installs the listeners.
    if (!guard || generation != _refreshGeneration || backend != _backend.get())
        co_return;
    if (!device.ok() || device.value == kNoAudioDevice) {
        publishSystemAudioStatus();
        co_return;
    }
    // Kept because removal needs the device the listeners were put on, which by then may no longer
    // be the default.
    volumeListenerDevice = device.value;
    // An address the device lacks or refuses is skipped and the rest are still tried. One change
    // may fire several listeners; the window in publishSystemAudioStatus() merges them.
    for (const AudioPropertyAddress& address : kVolumeAddresses) {
        if (!_backend->hasProperty(device.value, address))
            continue;
        QPointer<SystemAudioService> weak(this);
        const auto added = _backend->addPropertyListener(device.value, address, [weak] {
            if (weak)
                weak->publishSystemAudioStatus();
        });
        if (!added.ok()) {
            log::native(QStringLiteral(
                            "Vantorel: Could not register volume listener for selector %1, element %2 (%3 error %4).")
                            .arg(address.selector)
                            .arg(address.element)
                            .arg(QString::fromUtf8(words.audioErrorName))
                            .arg(added.status));
            continue;
        }
        log::native(QStringLiteral("Vantorel: Listener registered for selector %1, element %2.")
                        .arg(address.selector)
                        .arg(address.element));
        volumeListenerBlocks.emplace_back(address, added.value);
    }
    if (volumeListenerBlocks.empty())
        log::native(QStringLiteral("Vantorel: No output volume change listeners could be registered."));
    publishSystemAudioStatus();
}

void SystemAudioService::removeSystemAudioVolumeListeners()
{
    if (volumeListenerDevice) {
        for (const auto& [address, token] : volumeListenerBlocks)
            _backend->removePropertyListener(*volumeListenerDevice, address, token);
    }
    volumeListenerBlocks.clear();
    volumeListenerDevice.reset();
}

void SystemAudioService::removeSystemAudioListeners()
{
    if (defaultOutputListenerBlock)
        _backend->removeDefaultOutputListener(*defaultOutputListenerBlock);
    removeSystemAudioVolumeListeners();
    defaultOutputListenerBlock.reset();
    _trailingPublish.stop();
}

void SystemAudioService::publishSystemAudioStatus()
{
    const qint64 t = now();
    // The starting value lies far in the past, so the first call passes the window; being half the
    // minimum, it cannot overflow this subtraction.
    const qint64 elapsed = t - lastSystemAudioPublish;
    // With a 100 ms window and the last publication at 1000, a call at 1030 starts the timer for
    // 70 ms; one at 1050 finds it running and adds nothing. The status is read only after the
    // timer fires, so it includes both changes.
    if (elapsed < publishIntervalMs) {
        // Too soon after the last one: publish once more when the window ends, so a quick
        // movement never leaves the console and remote devices on a stale volume.
        if (!_trailingPublish.isActive())
            _trailingPublish.start(int(std::max<qint64>(1, publishIntervalMs - elapsed)));
        return;
    }
    _trailingPublish.stop();
    lastSystemAudioPublish = t;
    _publish();
}

QCoro::Task<> SystemAudioService::_publish()
{
    QPointer<SystemAudioService> guard(this);
    // Nobody awaits this task, so an exception that left it would go unnoticed.
    try {
        Value status = co_await audioStatusAsync();
        if (!guard)
            co_return;
        // The channel may be absent; the signal goes out either way. The channel comes first
        // because the move below gives the status away.
        if (_delegate.systemAudioChannel)
            _delegate.systemAudioChannel->invokeMethod("audioStatusChanged", status);
        Value message = Value::object();
        message["type"] = "audioStatus";
        message["audioStatus"] = std::move(status);
        emit audioStatusPublished(message);
    } catch (const std::exception& e) {
        log::native(QStringLiteral("Vantorel: Could not publish the audio status: ") + QString::fromUtf8(e.what()));
    }
}

QCoro::Task<MethodResult> SystemAudioService::handle(QPointer<AppDelegate> delegate, MethodCall call)
{
    // Delegate and call are taken by value, so the coroutine keeps its own copies across its
    // waits. After a wait only locals are used, not the service.
    if (!delegate || !delegate->systemAudio)
        co_return AppDelegate::appUnavailable();
    SystemAudioService* service = delegate->systemAudio;
    if (call.method == "getStatus") {
        Value status = co_await service->audioStatusAsync();
        co_return MethodResult::success(std::move(status));
    }
    if (call.method == "setVolume") {
        const Value& arguments = call.arguments;
        // find() is called only on an object; otherwise end() fills in, and the first test below
        // returns before the iterator is read.
        const auto volume = arguments.is_object() ? arguments.find("volume") : arguments.end();
        // NaN is a number to JSON but no volume; it would reach the device unclamped.
        if (!arguments.is_object() || volume == arguments.end() || !volume->is_number()
            || std::isnan(volume->get<double>()))
            co_return MethodResult::error("INVALID_ARGUMENT", std::string("A numeric volume value is required."));
        const float level = float(volume->get<double>());
        MethodResult result = co_await service->setVolumeAsync(level);
        co_return result;
    }
    co_return MethodResult::notImplemented();
}

}  // namespace vantorel::shell
