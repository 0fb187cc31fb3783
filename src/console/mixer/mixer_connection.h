#pragma once

#include "channels/value.h"
#include "console/main/awaited_signal.h"
#include "console/main/ordered_map.h"
#include "console/mixer/mixer_address.h"
#include "console/mixer/mixer_driver.h"
#include "console/mixer/mixer_driver_factory.h"
#include "console/mixer/mixer_fader_definition.h"
#include "console/mixer/mixer_meter_notifier.h"
#include "console/mixer/mixer_models.h"
#include "console/mixer/mixer_status_notifier.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <qcoro/qcorotask.h>

#include <memory>

namespace vantorel::console {

class VantorelHomeState;

// A driver dropped while one of its own coroutines may still be suspended is deleted from the
// event loop, never from inside that coroutine's caller.
struct MixerDriverDeleter {
    void operator()(MixerDriver* driver) const
    {
        if (driver)
            driver->deleteLater();
    }
};
using MixerDriverPointer = std::unique_ptr<MixerDriver, MixerDriverDeleter>;

// The controller's share of the mixer: settings, the one live driver, automatic reconnection,
// the per-fader state the driver feeds and the status published to the administration screen and
// remote devices. It is the one source of mixer state for every screen and the remote status.
// Main thread only; every coroutine returns quietly once the controller is gone.
//
// `mixerConnected` means live: the driver's connection stands, the mixer answers, and every
// fader was read back since the last (re)connection. Until then (`mixerSyncing`) and while the
// mixer is silent, nothing is sent and a change is refused with a message. What the console
// held before a (re)connection is dropped, so a value shown is always one the mixer reported.
class MixerConnection : public QObject {
    Q_OBJECT
public:
    explicit MixerConnection(VantorelHomeState& home);
    ~MixerConnection() override;

    // --- state ------------------------------------------------------------------------------
    MixerConnectionSettings mixerSettings;
    MixerDriverPointer mixerDriver;
    bool mixerConnected = false;
    bool mixerConnecting = false;
    // Connected and answering, with the read-back of the faders under way.
    bool mixerSyncing = false;
    QString mixerStatusMessage = QStringLiteral("No mixer configured");
    bool mixerAutoReconnect = false;
    bool mixerConnectInFlight = false;
    QTimer* mixerReconnectTimer = nullptr;
    MixerFaderList mixerFaders;
    OrderedMap<QString, double> mixerValues;
    OrderedMap<QString, MixerMeterNotifier*> mixerMeters;
    OrderedMap<QString, bool> mixerMuted;
    OrderedMap<QString, bool> mixerLinked;
    MixerStatusNotifier* mixerStatus = nullptr;
    QString pendingMixerHost;
    MixerModel pendingMixerModel = MixerModel::behringerXr18;
    QString pendingMixerPort;

    // Seams the tests shrink: the reconnect period and the drivers' own timings.
    int reconnectIntervalMs = 5000;
    // A read-back that never completes (a fader the mixer does not answer for) ends after this;
    // the faders it did not read show no value.
    int syncTimeoutMs = 3000;
    MixerDriverFactory driverFactory;
    // Empty: the system resolver. Tests answer names here instead.
    MixerHostLookup hostLookup;

    // --- operations ---------------------------------------------------------------------------
    QCoro::Task<> loadMixerSettings();
    QCoro::Task<> connectMixer(bool showErrors = true, bool fromRetry = false);
    QCoro::Task<> disconnectMixer(bool disableAutoReconnect = true);
    QCoro::Task<> saveMixerSettings();
    QCoro::Task<> updateMixerFader(MixerFaderDefinition definition, double level);
    QCoro::Task<> updateMixerMute(MixerFaderDefinition definition, bool muted);
    QCoro::Task<> addMixerFader(MixerFaderDefinition definition);
    QCoro::Task<> removeMixerFader(MixerFaderDefinition definition);
    QCoro::Task<> renameMixerFader(MixerFaderDefinition definition, QString name);
    // Updates `mixerStatus` and sends the status map to the shell without waiting for its answer.
    QCoro::Task<> publishMixerStatus();
    MixerMeterNotifier* mixerMeterNotifier(const QString& id);
    void _startMixerReconnectTimer();

    // A level or mute a remote device set on the mixer itself: shown and published at once.
    void applyRemoteLevel(const QString& id, double level);
    void applyRemoteMute(const QString& id, bool muted);

    // The list of faders changed (added, removed, renamed); awaited by whoever changes it.
    AwaitedSignal mixerFadersChanged;

    // Whether the strip of `definition` offers a mute on this mixer.
    bool mixerFaderHasMute(const MixerFaderDefinition& definition) const;
    // Shows why a change cannot be sent now ("Mixer offline – change not sent."); the screens
    // call it when the operator touches a control that is not live.
    void refuseMixerChange();

    // The map sent as updateMixerStatus.
    channels::Value mixerStatusMap() const;
    MixerStatusSnapshot mixerStatusSnapshot() const;
    QString mixerEndpoint() const;

    // Shutdown steps, called by the controller in its order.
    void cancelReconnectTimer();
    void releaseMeterNotifiers();
    void disconnectDriver();
    void releaseStatusNotifier();

signals:
    // A fader's level or mute changed other than through the driver's own reports.
    void mixerLevelsChanged();

private:
    MixerDriverCallbacks makeCallbacks();
    bool screenExists() const;
    void writeMixerFaders();
    QCoro::Task<> _sendMixerStatus(channels::Value status);
    QCoro::Task<> _reconnectTick();
    // What the driver's value reports use: all reports of one event-loop turn become one publication.
    void _publishMixerStatusSoon();
    // The live, syncing and offline flags from what the driver reported.
    void _updateLink();
    // A (re)connection: the values held so far are not the mixer's.
    void _beginReadBack();
    void _readBackTimedOut();

    VantorelHomeState& _controller;
    QString _lastPublishFailure;
    bool _publicationScheduled = false;
    // As the current driver reported them.
    bool _driverConnected = false;
    bool _answering = false;
    bool _driverSynced = false;
    // connectMixer is registering the faders: the read-back is not complete before it is done.
    bool _registering = false;
    QTimer* _syncTimer = nullptr;
};

}  // namespace vantorel::console
