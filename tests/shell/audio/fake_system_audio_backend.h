/*
 * Simulates a system's audio output in memory, so that tests can set up devices, make reads or
 * writes fail and change things from outside. A test fills the public fields, hands the object to
 * the service as its backend, and then calls the change methods. These update the stored state
 * first and then post a call for each matching listener to the Qt event loop, so nothing is heard
 * until the main thread processes events. Volumes the service tries to set are collected in
 * `writes` for the test to compare.
 */
#pragma once

#include "shell/audio/system_audio_backend.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

namespace vtest {

// One output device as the fake audio system holds it.
struct FakeAudioDevice {
    std::string name = "Studio Speakers";
    bool nameReadable = true;
    bool hasSystemVolume = true;
    int volumeScalarElements = 0;  // 'volm' elements 0 … n-1
    float volume = 0.5f;
    bool settable = true;
    // A nonzero status makes the matching call fail with that number; a failed write leaves
    // `volume` as it was.
    int readStatus = 0;
    int writeStatus = 0;
};

// An audio system in memory. Reads may come from the service's queue, everything else from the
// test on the main thread; listeners run later on the main thread, as a real system's do.
class FakeSystemAudioBackend : public vantorel::shell::SystemAudioBackend {
public:
    using AudioDeviceID = vantorel::shell::AudioDeviceID;
    using AudioPropertyAddress = vantorel::shell::AudioPropertyAddress;
    template <typename T> using AudioRead = vantorel::shell::AudioRead<T>;

    // Tests fill these fields directly, without the mutex, so they must be set before the
    // service's queue starts reading.
    std::map<AudioDeviceID, FakeAudioDevice> devices;
    AudioDeviceID defaultDevice = 0;
    int defaultReadStatus = 0;
    int addDefaultListenerStatus = 0;
    std::vector<float> writes;

    // --- the outside world changing ---------------------------------------------------------
    void changeVolume(AudioDeviceID device, float volume)
    {
        {
            std::lock_guard lock(_mutex);
            // An unknown id is created here as a default device, since operator[] inserts what it
            // does not find.
            devices[device].volume = volume;
        }
        // Fired after the new value is stored, so a listener that reads back sees the change.
        fire(device, vantorel::shell::kSystemVolumeAddress);
    }
    // Only the notification is simulated: no stored value changes.
    void changeChannelVolume(AudioDeviceID device, std::uint32_t element)
    {
        fire(device, vantorel::shell::volumeScalarAddress(element));
    }
    // Id 0 stands for no default device. Listeners are notified even when the id is the same as
    // before.
    void switchDefault(AudioDeviceID device)
    {
        {
            std::lock_guard lock(_mutex);
            defaultDevice = device;
        }
        for (const auto& [token, listener] : _defaultListeners)
            post(token, true);
    }
    int listenersOn(AudioDeviceID device) const
    {
        int n = 0;
        for (const auto& [token, entry] : _propertyListeners)
            n += std::get<0>(entry) == device;
        return n;
    }
    int defaultListeners() const { return int(_defaultListeners.size()); }

    // --- the backend ------------------------------------------------------------------------
    AudioRead<AudioDeviceID> defaultOutputDevice() override
    {
        std::lock_guard lock(_mutex);
        // A failed read carries device 0, whatever `defaultDevice` holds.
        return {defaultReadStatus, defaultReadStatus ? 0 : defaultDevice};
    }
    AudioRead<std::string> deviceName(AudioDeviceID device) override
    {
        std::lock_guard lock(_mutex);
        const FakeAudioDevice* d = find(device);
        if (!d || !d->nameReadable)
            return {-50, {}};
        return {0, d->name};
    }
    bool hasProperty(AudioDeviceID device, const AudioPropertyAddress& a) override
    {
        std::lock_guard lock(_mutex);
        const FakeAudioDevice* d = find(device);
        if (!d)
            return false;
        if (a == vantorel::shell::kSystemVolumeAddress)
            return d->hasSystemVolume;
        // With volumeScalarElements = 3, elements 0, 1 and 2 exist and element 3 does not; any
        // other selector is absent.
        return a.selector == vantorel::shell::audio::kVolumeScalar && int(a.element) < d->volumeScalarElements;
    }
    // The address is ignored: `settable` holds for the device as a whole.
    AudioRead<bool> isPropertySettable(AudioDeviceID device, const AudioPropertyAddress&) override
    {
        std::lock_guard lock(_mutex);
        const FakeAudioDevice* d = find(device);
        return {d ? 0 : -50, d && d->settable};
    }
    AudioRead<float> systemVolume(AudioDeviceID device) override
    {
        std::lock_guard lock(_mutex);
        const FakeAudioDevice* d = find(device);
        if (!d)
            return {-50, 0};
        // The volume is passed along even with a nonzero status, so the caller has to look at the
        // status first.
        return {d->readStatus, d->volume};
    }
    int setSystemVolume(AudioDeviceID device, float volume) override
    {
        std::lock_guard lock(_mutex);
        FakeAudioDevice* d = find(device);
        // Recorded before the checks, so refused attempts count too: with writeStatus 7, setting
        // 0.9 leaves 0.9 in `writes` and the device's volume untouched. A successful write
        // notifies no listener.
        writes.push_back(volume);
        if (!d || d->writeStatus)
            return d ? d->writeStatus : -50;
        d->volume = volume;
        return 0;
    }
    AudioRead<ListenerToken> addDefaultOutputListener(Listener listener) override
    {
        if (addDefaultListenerStatus)
            return {addDefaultListenerStatus, 0};
        // Both kinds of listener draw from one counter that starts at 1, so their tokens never
        // coincide and 0 is left for the refused case above.
        const ListenerToken token = _next++;
        _defaultListeners.emplace(token, std::move(listener));
        return {0, token};
    }
    void removeDefaultOutputListener(ListenerToken token) override { _defaultListeners.erase(token); }
    AudioRead<ListenerToken> addPropertyListener(AudioDeviceID device, const AudioPropertyAddress& a,
                                                 Listener listener) override
    {
        const ListenerToken token = _next++;
        _propertyListeners.emplace(token, std::make_tuple(device, a, std::move(listener)));
        return {0, token};
    }
    void removePropertyListener(AudioDeviceID device, const AudioPropertyAddress& a, ListenerToken token) override
    {
        auto it = _propertyListeners.find(token);
        // Removal must name the device and address the listener was added for.
        if (it != _propertyListeners.end() && std::get<0>(it->second) == device && std::get<1>(it->second) == a)
            _propertyListeners.erase(it);
    }

private:
    // Callers hold `_mutex`, and use the pointer only while they do.
    FakeAudioDevice* find(AudioDeviceID device)
    {
        auto it = devices.find(device);
        return it == devices.end() ? nullptr : &it->second;
    }
    void fire(AudioDeviceID device, const AudioPropertyAddress& a)
    {
        for (const auto& [token, entry] : _propertyListeners)
            if (std::get<0>(entry) == device && std::get<1>(entry) == a)
                post(token, false);
    }
    // Later, on the main thread, and only if the listener is still installed then.
    void post(ListenerToken token, bool isDefault)
    {
        // The queued call can outlive this object. It holds only a weak pointer to `_alive`, which
        // expires with the object, so `this` is not touched afterwards.
        std::weak_ptr<bool> alive = _alive;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [this, alive, token, isDefault] {
                if (alive.expired())
                    return;
                if (isDefault) {
                    // Looked up again by token at delivery, because the listener may have been
                    // removed between posting and running.
                    if (auto it = _defaultListeners.find(token); it != _defaultListeners.end())
                        it->second();
                } else if (auto it = _propertyListeners.find(token); it != _propertyListeners.end()) {
                    std::get<2>(it->second)();
                }
            },
            Qt::QueuedConnection);
    }

    // Guards the devices, the default device and the writes, which the service's queue may touch.
    // The listener maps are not covered and belong to the main thread.
    std::mutex _mutex;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
    ListenerToken _next = 1;
    std::map<ListenerToken, Listener> _defaultListeners;
    std::map<ListenerToken, std::tuple<AudioDeviceID, AudioPropertyAddress, Listener>> _propertyListeners;
};

}  // namespace vtest
