#pragma once

#include "console/mixer/mixer_fader_definition.h"
#include "console/mixer/mixer_models.h"

#include <QList>
#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>

namespace vantorel::console {

// A failure of a mixer operation; `kind` says what went wrong, what() is the operator's text.
class MixerError : public std::runtime_error {
public:
    enum class Kind { invalidAddress, state, unsupportedOperation, timeout, transport };
    MixerError(Kind kind, const QString& message)
        : std::runtime_error(message.toStdString())
        , _kind(kind)
    {
    }
    Kind kind() const { return _kind; }

private:
    Kind _kind;
};

// What a driver reports, all keyed by fader id. Called synchronously from the driver's handlers
// on the main thread; an unset callback is simply not called.
struct MixerDriverCallbacks {
    std::function<void(const QString& id, double level)> onFaderLevel;
    std::function<void(bool connected, const QString& message)> onConnectionState;
    std::function<void(const QString& id, bool muted)> onMuteState;
    std::function<void(const QString& id, bool linked)> onStereoLink;
    std::function<void(const QString& id, double level)> onMeterLevel;
    // The device stopped answering (false) or answers again (true) while the connection stands.
    // A screen must never show a silent mixer as live: drivers detect silence within 3 s.
    std::function<void(bool answering)> onLiveness;
    // Every registered fader's level and mute has been read back from the device since the last
    // (re)connection; until then the console shows the strips as syncing and sends nothing.
    std::function<void()> onSynced;
};

// The console's only way to a mixer. Main thread only. A driver is used for one connection
// attempt and then dropped; it owns its sockets and timers. Every operation that takes a
// definition registers it first, and only registered faders receive callbacks.
class MixerDriver : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~MixerDriver() override = default;

    // The names shadow QObject::connect/disconnect on purpose; implementations call QObject:: explicitly.
    virtual QCoro::Task<> connect(MixerConnectionSettings settings, MixerDriverCallbacks callbacks) = 0;
    virtual QCoro::Task<> disconnect() = 0;
    virtual QCoro::Task<> setFader(MixerFaderDefinition definition, double level) = 0;
    // Always completes with none: the current state arrives through the callbacks.
    virtual QCoro::Task<std::optional<double>> getFader(MixerFaderDefinition definition) = 0;
    virtual QCoro::Task<> setMute(MixerFaderDefinition definition, bool muted) = 0;

    // When the device last sent anything on this connection (none before it did), and how often
    // the driver asks it for a sign of life: the screens show how old the mixer's state is.
    virtual std::optional<std::chrono::steady_clock::time_point> lastHeard() const { return std::nullopt; }
    virtual int probeIntervalMs() const { return 1000; }

    // In order of first registration.
    const QList<MixerFaderDefinition>& registeredFaders() const { return _registry; }

protected:
    // A later definition with the same id replaces the earlier one in its place. Answers its position.
    qsizetype registerFader(const MixerFaderDefinition& definition);
    void clearRegistry() { _registry.clear(); }

private:
    QList<MixerFaderDefinition> _registry;
};

}  // namespace vantorel::console
