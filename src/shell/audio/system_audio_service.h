#pragma once

#include "channels/method_result.h"
#include "channels/serial_queue.h"
#include "shell/audio/system_audio_backend.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <qcoro/qcorotask.h>

#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace vantorel::shell {

class AppDelegate;

// A failed volume change: code 1 (no device), 2 (no system-volume control), 3 (not settable) or
// the platform's status; the text is what the operator reads.
class SystemAudioError : public std::runtime_error {
public:
    SystemAudioError(int code, const std::string& message)
        : std::runtime_error(message)
        , _code(code)
    {
    }
    int code() const { return _code; }

private:
    int _code;
};

// The computer's output volume for vantorel/system_audio, and the listeners that report its
// changes to the console and to remote devices.
//
// Threads: audioStatus() and setSystemOutputVolume() keep no state and may run on any thread
// (the remote-device commands run them on the audio queue too); they may block for the
// backend's time-out, so the main thread never calls them itself: the channel handler and every
// publication run them on this service's own audio queue and resume on the main thread.
// Everything else, and every field below, belongs to the main thread.
class SystemAudioService : public QObject {
    Q_OBJECT
public:
    explicit SystemAudioService(AppDelegate& delegate);
    ~SystemAudioService() override;

    // Replaces the platform backend (tests); removes the listeners of the old one first.
    void setBackend(std::unique_ptr<SystemAudioBackend> backend);
    SystemAudioBackend& backend() const { return *_backend; }
    // The queue every blocking audio operation runs on, the remote devices' volume commands
    // included: never the QLab queue, so neither waits for the other.
    channels::SerialQueue& audioQueue() { return *_audioQueue; }

    // --- the two stateless operations, any thread ------------------------------------------------
    // The status map: "supported", "volume", "muted", "deviceName", "message".
    channels::Value audioStatus() const;
    // Clamps to 0..1 and writes the system volume of the default output; throws SystemAudioError.
    void setSystemOutputVolume(float volume) const;

    // The same two from the main thread, without blocking it. The answer of setVolume is the
    // status after the change, or the failure as the channel reports it.
    QCoro::Task<channels::Value> audioStatusAsync();
    QCoro::Task<channels::MethodResult> setVolumeAsync(float volume);

    // --- listeners and publication, main thread ------------------------------------------------
    std::optional<SystemAudioBackend::ListenerToken> defaultOutputListenerBlock;
    std::optional<AudioDeviceID> volumeListenerDevice;
    std::vector<std::pair<AudioPropertyAddress, SystemAudioBackend::ListenerToken>> volumeListenerBlocks;
    qint64 lastSystemAudioPublish = std::numeric_limits<qint64>::min() / 2;  // the distant past

    // Seams the tests shrink: the clock (milliseconds, never going back) and the 0.1 s window.
    std::function<qint64()> now;
    int publishIntervalMs = 100;

    void installSystemAudioListeners();
    QCoro::Task<> refreshSystemAudioVolumeListener();
    void removeSystemAudioVolumeListeners();
    void removeSystemAudioListeners();
    // Publishes at once, or, inside the 0.1 s after the last publication, once when it ends.
    void publishSystemAudioStatus();
    bool publicationPending() const { return _trailingPublish.isActive(); }

    static QCoro::Task<channels::MethodResult> handle(QPointer<AppDelegate> delegate, channels::MethodCall call);

signals:
    // Every publication, as the message remote devices receive: {"type": "audioStatus",
    // "audioStatus": status}. The remote-device service stores and broadcasts it on its queue.
    void audioStatusPublished(const channels::Value& remoteMessage);

private:
    QCoro::Task<> _publish();

    AppDelegate& _delegate;
    std::unique_ptr<SystemAudioBackend> _backend;
    std::unique_ptr<channels::SerialQueue> _audioQueue;
    QTimer _trailingPublish;
    int _refreshGeneration = 0;
};

// The platform's audio system: Core Audio on macOS, PulseAudio elsewhere.
std::unique_ptr<SystemAudioBackend> makeDefaultSystemAudioBackend();

}  // namespace vantorel::shell
