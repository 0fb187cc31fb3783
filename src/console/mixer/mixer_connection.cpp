/*
 * Keeps one mixer connected and mirrors its levels, mutes, links and meters for the screen and the
 * shell. Stored or saved settings lead to connectMixer, which resolves the host, creates a driver
 * and asks it for the faders; the driver's callbacks then fill the maps, and publishMixerStatus
 * passes the state on. Whether changes are accepted hangs on a few private flags that _updateLink
 * folds into connected or syncing, so it has to run after they change. Much of the work is done in
 * coroutines, so the object, the driver and the settings can change during a suspension.
 */
#include "console/mixer/mixer_connection.h"

#include "channels/log.h"
#include "console/main/controller_guard.h"
#include "console/main/vantorel_home_state.h"
#include "console/mixer/mixer_address.h"
#include "console/mixer/mixer_setup.h"
#include "console/mixer/xair_osc_driver.h"

#include <algorithm>
#include <cmath>
#include <exception>

namespace vantorel::console {

namespace {

const QString kMixerModelKey = QStringLiteral("mixer_model");
const QString kMixerHostKey = QStringLiteral("mixer_host");
const QString kMixerPortKey = QStringLiteral("mixer_port");
const QString kMixerFadersKey = QStringLiteral("mixer_faders");

// NaN is caught first because std::clamp only compares, and with NaN both comparisons are false,
// so it would come back as NaN. Otherwise 1.2 becomes 1.0 and -0.1 becomes 0.0.
double clamp01(double v) { return std::isnan(v) ? 0.0 : std::clamp(v, 0.0, 1.0); }

}  // namespace

// The home state is the QObject parent, so it deletes this object when it goes. The sync timer is
// single-shot: _beginReadBack starts it afresh, and it fires at most once for each start.
MixerConnection::MixerConnection(VantorelHomeState& home)
    : QObject(&home)
    , mixerStatus(new MixerStatusNotifier(this))
    , _controller(home)
    , _syncTimer(new QTimer(this))
{
    _syncTimer->setSingleShot(true);
    QObject::connect(_syncTimer, &QTimer::timeout, this, &MixerConnection::_readBackTimedOut);
}

MixerConnection::~MixerConnection() = default;

bool MixerConnection::screenExists() const { return _controller.mounted(); }

void MixerConnection::applyRemoteLevel(const QString& id, double level)
{
    mixerValues[id] = level;
    emit mixerLevelsChanged();
    publishMixerStatus();
}

void MixerConnection::applyRemoteMute(const QString& id, bool muted)
{
    mixerMuted[id] = muted;
    emit mixerLevelsChanged();
    publishMixerStatus();
}

QString MixerConnection::mixerEndpoint() const
{
    if (mixerSettings.host.isEmpty())
        return QStringLiteral("No mixer configured");
    return mixerModelDisplayName(mixerSettings.model) + QStringLiteral("  \u2022  ") + mixerSettings.host;
}

// Creates the notifier on first use and returns the same one from then on, so a caller asking
// before the first meter reading and the callback delivering that reading share one object. It
// starts at 0.0 and stays until releaseMeterNotifiers or the QObject parent deletes it.
MixerMeterNotifier* MixerConnection::mixerMeterNotifier(const QString& id)
{
    if (auto* const* existing = mixerMeters.get(id))
        return *existing;
    auto* notifier = new MixerMeterNotifier(0.0, this);
    mixerMeters.insertOrAssign(id, notifier);
    return notifier;
}

// --- settings -----------------------------------------------------------------------------------

QCoro::Task<> MixerConnection::loadMixerSettings()
{
    const ControllerGuard guard(&_controller, this);
    SettingsStore& store = _controller.settings();
    const QString modelId = store.getString(kMixerModelKey).value_or(QStringLiteral("behringerXr18"));
    const QString host = store.getString(kMixerHostKey).value_or(QString());
    std::optional<int> port;
    // A stored port no socket can use counts as no port, so the family default applies.
    if (const auto stored = store.getInt(kMixerPortKey); stored && *stored >= 1 && *stored <= 65535)
        port = static_cast<int>(*stored);
    const MixerFaderList faders = decodeMixerFaders(store.getString(kMixerFadersKey));
    if (!screenExists())
        co_return;

    mixerSettings = MixerConnectionSettings{MixerModelInfo::fromId(modelId), host, QStringLiteral("/"), port};
    pendingMixerHost = mixerSettings.host;
    pendingMixerModel = mixerSettings.model;
    pendingMixerPort = port ? QString::number(*port) : QString();
    // No level is made up for a fader: it shows none until the mixer reports one.
    const MixerFaderList before = mixerFaders;
    mixerFaders = faders;
    // A running connection keeps describing itself; "Ready to connect" is for an idle one.
    if (!mixerConnected && !mixerConnecting)
        mixerStatusMessage
            = host.isEmpty() ? QStringLiteral("No mixer configured") : QStringLiteral("Ready to connect");
    publishMixerStatus();

    // A connection that stays up reads the faders it has not been asked for yet.
    if (_driverConnected && mixerDriver) {
        // The QPointer turns null if the driver is deleted while getFader is suspended; the loop
        // then stops instead of calling into a deleted object.
        QPointer<MixerDriver> driver(mixerDriver.get());
        for (const auto& fader : faders) {
            // Ids are compared with the list held before the load: with a and b known and a, b and
            // c stored, only c is asked for.
            const bool known = std::any_of(before.cbegin(), before.cend(),
                                           [&](const MixerFaderDefinition& f) { return f.id == fader.id; });
            if (known)
                continue;
            try {
                co_await driver->getFader(fader);
            } catch (const std::exception& e) {
                log::debug(QStringLiteral("Could not read mixer fader ") + fader.id + QStringLiteral(": ")
                           + errorText(e));
            }
            if (!guard || !driver)
                co_return;
        }
    }

    if (!host.isEmpty()) {
        mixerAutoReconnect = true;
        _startMixerReconnectTimer();
        co_await connectMixer(true);
    }
}

QCoro::Task<> MixerConnection::saveMixerSettings()
{
    const ControllerGuard guard(&_controller, this);
    auto checked = validateMixerSetup({pendingMixerModel, pendingMixerHost, pendingMixerPort});
    if (const QString* refusal = std::get_if<QString>(&checked)) {
        _controller.showActionMessage(*refusal);
        co_return;
    }
    const MixerConnectionSettings settings = std::get<MixerConnectionSettings>(std::move(checked));

    try {
        // The old connection is closed before mixerSettings changes, so the driver being closed is
        // not described by the new model's name. Passing false leaves the automatic reconnection
        // on.
        co_await guard(disconnectMixer(false));
        mixerSettings = settings;
        SettingsStore& store = _controller.settings();
        // Model, address and port in one write: never a new address with the old model.
        SettingsTransaction transaction(store);
        store.setString(kMixerModelKey, mixerModelId(mixerSettings.model));
        store.setString(kMixerHostKey, mixerSettings.host);
        // Without a port the key is removed; an earlier stored port would otherwise be read back
        // at the next load in place of the default.
        if (mixerSettings.port)
            store.setInt(kMixerPortKey, *mixerSettings.port);
        else
            store.remove(kMixerPortKey);
        if (!transaction.commit()) {
            if (screenExists())
                _controller.showActionMessage(QStringLiteral("Could not save mixer settings: ")
                                              + store.lastWriteError());
            co_return;
        }

        if (!screenExists())
            co_return;
        mixerStatusMessage = QStringLiteral("Settings saved \u2014 ready to connect");
        publishMixerStatus();
        co_await guard(connectMixer(true));
        if (!screenExists())
            co_return;
        _controller.showActionMessage(QStringLiteral("Mixer settings saved; attempting mixer connection."));
    } catch (const ControllerGone&) {
        // quietly: nobody is left to tell
    }
}

// --- connection ---------------------------------------------------------------------------------

MixerDriverCallbacks MixerConnection::makeCallbacks()
{
    // The callbacks hold a QPointer and not a plain this, so one that comes after this object is
    // gone does nothing. They are also ignored once the screen is no longer mounted.
    QPointer<MixerConnection> self(this);
    MixerDriverCallbacks callbacks;
    callbacks.onFaderLevel = [self](const QString& id, double level) {
        if (!self || !self->screenExists())
            return;
        self->mixerValues.insertOrAssign(id, clamp01(level));
        self->_publishMixerStatusSoon();
    };
    callbacks.onConnectionState = [self](bool connected, const QString& message) {
        if (!self || !self->screenExists())
            return;
        // Only the step from down to up begins a read-back, and the test has to come before
        // _driverConnected is overwritten. A repeated report of a standing connection would
        // otherwise wipe the levels already read.
        if (connected && !self->_driverConnected)
            self->_beginReadBack();
        self->_driverConnected = connected;
        if (!connected)
            self->_driverSynced = false;
        self->mixerStatusMessage = message;
        self->_updateLink();
        self->publishMixerStatus();
    };
    callbacks.onMuteState = [self](const QString& id, bool muted) {
        if (!self || !self->screenExists())
            return;
        self->mixerMuted.insertOrAssign(id, muted);
        self->_publishMixerStatusSoon();
    };
    callbacks.onStereoLink = [self](const QString& id, bool linked) {
        if (!self || !self->screenExists())
            return;
        self->mixerLinked.insertOrAssign(id, linked);
        self->_publishMixerStatusSoon();
    };
    callbacks.onMeterLevel = [self](const QString& id, double level) {
        if (!self || !self->screenExists())
            return;
        self->mixerMeterNotifier(id)->setValue(clamp01(level));
    };
    callbacks.onLiveness = [self](bool answering) {
        // Repeated reports of the same liveness are dropped, since an accepted true clears the
        // values and starts the read-back again.
        if (!self || !self->screenExists() || !self->_driverConnected || answering == self->_answering)
            return;
        // After a silence the mixer may hold other values than those shown, so its return is
        // treated like a new connection and shows as syncing until onSynced or the timeout.
        if (answering) {
            self->_beginReadBack();
            self->mixerStatusMessage
                = QStringLiteral("Connected to ") + mixerModelDisplayName(self->mixerSettings.model);
        } else {
            // _driverConnected stays true: the link goes down on screen, but the reconnect timer
            // leaves the standing connection alone. The sync timer is stopped because silence must
            // not end up counted as synced.
            self->_answering = false;
            self->_driverSynced = false;
            self->_syncTimer->stop();
            self->mixerStatusMessage = QStringLiteral("Mixer not answering");
        }
        self->_updateLink();
        self->publishMixerStatus();
    };
    callbacks.onSynced = [self] {
        if (!self || !self->screenExists() || self->_driverSynced)
            return;
        self->_driverSynced = true;
        self->_syncTimer->stop();
        self->_updateLink();
        self->publishMixerStatus();
    };
    return callbacks;
}

void MixerConnection::_beginReadBack()
{
    // What was shown before belongs to another connection, perhaps to another state of the
    // mixer: nothing of it may pass for what the mixer holds now.
    mixerValues.clear();
    mixerMuted.clear();
    mixerLinked.clear();
    for (auto& [id, meter] : mixerMeters)
        if (meter)
            meter->setValue(0.0);
    // The mixer now counts as answering but not synced, so changes are refused until the read-back
    // ends. Starting a running timer restarts it, which gives a new read-back its full time.
    _answering = true;
    _driverSynced = false;
    _syncTimer->start(syncTimeoutMs);
}

void MixerConnection::_readBackTimedOut()
{
    // A late timeout means nothing once the link is down, silent or already synced. Otherwise the
    // read-back is declared finished, so that one fader that does not answer cannot keep the
    // others locked.
    if (!_driverConnected || !_answering || _driverSynced)
        return;
    log::debug(QStringLiteral("Mixer read-back incomplete; the faders not read show no value"));
    _driverSynced = true;
    _updateLink();
    publishMixerStatus();
}

void MixerConnection::_updateLink()
{
    // Connected and syncing are never both true: both need a driver that is connected and
    // answering, and _driverSynced with _registering decides between them. If onSynced comes while
    // connectMixer is still asking for faders, up is true and synced is false, so mixerSyncing is
    // set; the _updateLink after that loop turns it into mixerConnected.
    const bool up = _driverConnected && _answering;
    const bool synced = _driverSynced && !_registering;
    mixerConnected = up && synced;
    mixerSyncing = up && !synced;
}

bool MixerConnection::mixerFaderHasMute(const MixerFaderDefinition& definition) const
{
    // For the X Air family the answer follows from whether the driver has a mute address for this
    // fader; for other families only inputs have a mute.
    if (mixerModelFamily(mixerSettings.model) == MixerFamily::xAir)
        return XAirOscDriver::muteAddress(definition).has_value();
    return definition.kind == MixerFaderKind::input;
}

void MixerConnection::refuseMixerChange()
{
    if (!screenExists())
        return;
    _controller.showActionMessage(mixerSyncing ? QStringLiteral("Mixer syncing \u2013 change not sent.")
                                               : QStringLiteral("Mixer offline \u2013 change not sent."));
}

QCoro::Task<> MixerConnection::connectMixer(bool showErrors, bool fromRetry)
{
    Q_UNUSED(fromRetry);
    const ControllerGuard guard(&_controller, this);
    // A blank host is not retried: the timer is cancelled, as it could do nothing until somebody
    // enters an address.
    if (mixerSettings.host.trimmed().isEmpty()) {
        mixerAutoReconnect = false;
        cancelReconnectTimer();
        if (showErrors)
            _controller.showActionMessage(QStringLiteral("Configure the mixer IP address first."));
        co_return;
    }
    // disconnectMixer clears mixerConnecting but not mixerConnectInFlight, so a second attempt
    // stays out until the first has unwound.
    if (mixerConnectInFlight || mixerConnected || mixerConnecting)
        co_return;

    mixerAutoReconnect = true;
    _startMixerReconnectTimer();
    mixerConnectInFlight = true;
    mixerConnecting = true;
    mixerStatusMessage
        = QStringLiteral("Connecting to ") + mixerModelDisplayName(mixerSettings.model) + QStringLiteral("\u2026");
    publishMixerStatus();

    // A copy, because saveMixerSettings can replace mixerSettings while this coroutine is
    // suspended; the whole attempt stays with one model and host.
    const MixerConnectionSettings settings = mixerSettings;
    QString failure;
    try {
        if (mixerDriver) {
            co_await guard(mixerDriver->disconnect());
        }
        // With _driverConnected cleared, the new driver's first connected report counts as a step
        // up, and that is what begins the read-back.
        _driverConnected = false;
        _answering = false;
        _driverSynced = false;
        _updateLink();
        // The drivers take a numeric address; a name is looked up here, off the main thread.
        // Arguments built first: a temporary inside a co_await expression is not safe on g++ 12.
        auto resolving = resolveMixerHost(settings.host, hostLookup);
        const QHostAddress address = co_await guard(std::move(resolving));
        MixerConnectionSettings resolved = settings;
        resolved.host = address.toString();
        mixerDriver = MixerDriverPointer(driverFactory.create(settings.model).release());
        QPointer<MixerDriver> driver(mixerDriver.get());
        co_await guard(driver->connect(resolved, makeCallbacks()));
        // Iterating a copy keeps the loop valid when a fader is added or removed during a
        // suspension. _registering holds mixerConnected back until the loop has asked for them
        // all.
        const MixerFaderList faders = mixerFaders;
        _registering = true;
        for (const auto& fader : faders) {
            // Disconnected (and the driver dropped) meanwhile: that is the newer word.
            if (!driver || driver != mixerDriver.get())
                break;
            try {
                co_await guard(driver->getFader(fader));
            } catch (...) {
                // When the guard no longer holds, this object may be gone, so the flag is written
                // only while it does. Left raised on a living object, it would keep the link at
                // syncing.
                if (guard)
                    _registering = false;
                throw;
            }
        }
        _registering = false;
        // With nothing to read back, the connection is synced as soon as it stands.
        if (faders.isEmpty() && _driverConnected)
            _driverSynced = true;
        _updateLink();
        // If disconnectMixer dropped the driver, it has already set the link flags and the
        // message; only the in-flight flag belongs to this attempt and is lowered here.
        if (!driver || driver != mixerDriver.get()) {
            mixerConnectInFlight = false;
            co_return;
        }
        if (!screenExists()) {
            mixerConnectInFlight = false;
            co_return;
        }
        mixerConnecting = false;
        // If the link fell during the loop, the callback has already put its own message there,
        // and this one must not cover it.
        if (_driverConnected && _answering)
            mixerStatusMessage = QStringLiteral("Connected to ") + mixerModelDisplayName(settings.model);
        publishMixerStatus();
    } catch (const ControllerGone&) {
        // Ahead of the catch-all below, which would take it for a failed connection.
        co_return;
    } catch (const std::exception& e) {
        failure = errorText(e);
        if (failure.isEmpty())
            failure = QStringLiteral("unknown error");
    } catch (...) {
        failure = QStringLiteral("unknown error");
    }
    // Checked before any member is touched again: the exception may have come out of a suspension
    // during which this object went away.
    if (!guard)
        co_return;
    if (!failure.isEmpty()) {
        if (!screenExists()) {
            mixerConnectInFlight = false;
            co_return;
        }
        mixerConnecting = false;
        _driverConnected = false;
        _driverSynced = false;
        _updateLink();
        mixerStatusMessage = QStringLiteral("Connection failed: ") + failure;
        publishMixerStatus();
        if (showErrors)
            _controller.showActionMessage(QStringLiteral("Mixer connection failed: ") + failure);
    }
    mixerConnectInFlight = false;
}

void MixerConnection::_startMixerReconnectTimer()
{
    // Both loadMixerSettings and connectMixer call this; an existing timer is kept, so a new
    // attempt does not restart its interval.
    if (mixerSettings.host.isEmpty() || mixerReconnectTimer)
        return;
    mixerReconnectTimer = new QTimer(this);
    mixerReconnectTimer->setInterval(reconnectIntervalMs);
    // A connection that stands but is silent or reading back is the driver's to recover.
    QObject::connect(mixerReconnectTimer, &QTimer::timeout, this, [this] {
        if (screenExists() && mixerAutoReconnect && !mixerSettings.host.isEmpty() && !_driverConnected
            && !mixerConnecting && !mixerConnectInFlight)
            _reconnectTick();
    });
    mixerReconnectTimer->start();
}

QCoro::Task<> MixerConnection::_reconnectTick()
{
    try {
        co_await connectMixer(false, true);
    } catch (const std::exception& e) {
        log::debug(QStringLiteral("Mixer reconnection failed: ") + errorText(e));
    } catch (...) {
        log::debug(QStringLiteral("Mixer reconnection failed"));
    }
}

QCoro::Task<> MixerConnection::disconnectMixer(bool disableAutoReconnect)
{
    const ControllerGuard guard(&_controller, this);
    if (disableAutoReconnect) {
        mixerAutoReconnect = false;
        cancelReconnectTimer();
    }
    if (mixerDriver) {
        QPointer<MixerDriver> driver(mixerDriver.get());
        try {
            co_await driver->disconnect();
        } catch (const std::exception& e) {
            log::debug(QStringLiteral("Mixer disconnect failed: ") + errorText(e));
        }
        if (!guard)
            co_return;
        // A reconnection may have put a new driver in place meanwhile; that one stays.
        if (driver && driver == mixerDriver.get())
            mixerDriver.reset();
    }
    if (!screenExists())
        co_return;
    _driverConnected = false;
    _driverSynced = false;
    _syncTimer->stop();
    _updateLink();
    mixerConnecting = false;
    mixerStatusMessage = QStringLiteral("Disconnected");
    publishMixerStatus();
}

// --- faders -------------------------------------------------------------------------------------

void MixerConnection::writeMixerFaders()
{
    if (!_controller.settings().setString(kMixerFadersKey, encodeMixerFaders(mixerFaders)))
        throw std::runtime_error(_controller.settings().lastWriteError().toStdString());
}

QCoro::Task<> MixerConnection::updateMixerFader(MixerFaderDefinition definition, double level)
{
    const ControllerGuard guard(&_controller, this);
    // mixerConnected is also false while syncing, so a move made before the read-back ends is
    // refused and cannot overwrite a level not yet seen.
    if (!mixerConnected || !mixerDriver) {
        refuseMixerChange();
        co_return;
    }
    QString failure;
    try {
        co_await mixerDriver->setFader(definition, level);
    } catch (const std::exception& e) {
        failure = errorText(e);
    }
    if (!guard || !screenExists())
        co_return;
    if (!failure.isEmpty()) {
        _controller.showActionMessage(QStringLiteral("Could not set ") + definition.label + QStringLiteral(": ")
                                      + failure);
        co_return;
    }
    // Shown once it left for the mixer, as the mixer keeps it.
    mixerValues.insertOrAssign(definition.id, clamp01(level));
    publishMixerStatus();
}

QCoro::Task<> MixerConnection::updateMixerMute(MixerFaderDefinition definition, bool muted)
{
    const ControllerGuard guard(&_controller, this);
    if (!mixerConnected || !mixerDriver) {
        refuseMixerChange();
        co_return;
    }
    QString failure;
    try {
        co_await mixerDriver->setMute(definition, muted);
    } catch (const std::exception& e) {
        failure = errorText(e);
    }
    if (!guard || !screenExists())
        co_return;
    if (!failure.isEmpty()) {
        _controller.showActionMessage(QStringLiteral("Could not change mute for ") + definition.label
                                      + QStringLiteral(": ") + failure);
        co_return;
    }
    // Recorded only after setMute went through; after a failure the map still holds the last known
    // state.
    mixerMuted.insertOrAssign(definition.id, muted);
    publishMixerStatus();
}

QCoro::Task<> MixerConnection::addMixerFader(MixerFaderDefinition definition)
{
    const ControllerGuard guard(&_controller, this);
    QPointer<VantorelHomeState> home(&_controller);
    if (!screenExists())
        co_return;
    const bool present = std::any_of(mixerFaders.cbegin(), mixerFaders.cend(),
                                     [&](const MixerFaderDefinition& f) { return f.id == definition.id; });
    if (present) {
        _controller.showActionMessage(definition.label + QStringLiteral(" is already on the Sound tab."));
        co_return;
    }
    // Its level is the mixer's to report; none is shown until then.
    mixerFaders << definition;

    QString failure;
    try {
        // The fader is already in the list, so a failed write leaves it there though it is not
        // stored, which is what the message below tells.
        writeMixerFaders();
        // The test is _driverConnected and not mixerConnected: reading a fader is allowed while
        // syncing, only changes have to wait.
        if (_driverConnected && mixerDriver) {
            co_await guard(mixerDriver->getFader(definition));
        }
        publishMixerStatus();
    } catch (const ControllerGone&) {
        co_return;
    } catch (const std::exception& e) {
        failure = errorText(e);
    }
    if (!guard)
        co_return;
    if (!failure.isEmpty() && screenExists())
        _controller.showActionMessage(QStringLiteral("Fader added, but could not save or read its mixer level: ")
                                      + failure);
    co_await mixerFadersChanged.emitAndWait();
}

QCoro::Task<> MixerConnection::removeMixerFader(MixerFaderDefinition definition)
{
    const ControllerGuard guard(&_controller, this);
    mixerFaders.removeIf([&](const MixerFaderDefinition& f) { return f.id == definition.id; });
    // Without this, adding the fader again would show its old level before the mixer reports one.
    mixerValues.remove(definition.id);
    try {
        writeMixerFaders();
    } catch (const std::exception& e) {
        if (screenExists())
            _controller.showActionMessage(QStringLiteral("Could not save mixer faders: ") + errorText(e));
    }
    publishMixerStatus();
    co_await mixerFadersChanged.emitAndWait();
}

QCoro::Task<> MixerConnection::renameMixerFader(MixerFaderDefinition definition, QString name)
{
    const ControllerGuard guard(&_controller, this);
    if (!screenExists())
        co_return;
    const QString trimmed = name.trimmed();
    // A name that is empty after trimming becomes nullopt, so three spaces mean no custom name,
    // while " Pulpit " gives "Pulpit".
    const MixerFaderDefinition renamed
        = definition.withCustomName(trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed));
    for (auto& fader : mixerFaders)
        if (fader.id == renamed.id)
            fader = renamed;
    try {
        writeMixerFaders();
    } catch (const std::exception& e) {
        _controller.showActionMessage(QStringLiteral("Could not save mixer faders: ") + errorText(e));
    }
    publishMixerStatus();
    co_await mixerFadersChanged.emitAndWait();
}

// --- status -------------------------------------------------------------------------------------

channels::Value MixerConnection::mixerStatusMap() const
{
    using channels::Value;
    Value faders = Value::array();
    for (const auto& f : mixerFaders)
        faders.push_back(f.toJson());
    Value values = Value::object();
    for (const auto& [id, v] : mixerValues)
        values[id.toStdString()] = v;
    Value meters = Value::object();
    // A null notifier reads as 0.0, the same value a new meter starts with.
    for (const auto& [id, notifier] : mixerMeters)
        meters[id.toStdString()] = notifier ? notifier->value() : 0.0;
    Value muted = Value::object();
    for (const auto& [id, m] : mixerMuted)
        muted[id.toStdString()] = m;
    Value linked = Value::object();
    for (const auto& [id, l] : mixerLinked)
        linked[id.toStdString()] = l;

    Value status = Value::object();
    status["connected"] = mixerConnected;
    // Syncing is reported as connecting, so the shell does not take a mixer still being read for a
    // ready one; mixerStatusSnapshot follows the same rule.
    status["connecting"] = mixerConnecting || mixerSyncing;
    status["message"] = mixerStatusMessage.toStdString();
    status["endpoint"] = mixerEndpoint().toStdString();
    status["faders"] = std::move(faders);
    status["values"] = std::move(values);
    status["meters"] = std::move(meters);
    status["muted"] = std::move(muted);
    status["linked"] = std::move(linked);
    return status;
}

MixerStatusSnapshot MixerConnection::mixerStatusSnapshot() const
{
    return MixerStatusSnapshot{mixerConnected, mixerConnecting || mixerSyncing, mixerStatusMessage, mixerEndpoint(),
                               _driverConnected};
}

QCoro::Task<> MixerConnection::publishMixerStatus()
{
    // This publication carries whatever a scheduled one would have.
    _publicationScheduled = false;
    if (mixerStatus)
        mixerStatus->setValue(mixerStatusSnapshot());
    // Not awaited: a slow or absent shell must not hold up a fader move.
    _sendMixerStatus(mixerStatusMap());
    // Nothing above suspends and QCoro tasks start at once, so callers that drop the task still
    // find the notifier updated when the call returns.
    co_return;
}

void MixerConnection::_publishMixerStatusSoon()
{
    // One message from the desk can carry a hundred thousand changes: they are published once,
    // when the event loop next runs, with the state as it then stands, instead of queuing a full
    // copy of the status per change.
    if (_publicationScheduled)
        return;
    _publicationScheduled = true;
    QTimer::singleShot(0, this, [this] {
        // A direct publication in between clears the flag, and this shot then finds nothing to do.
        // If a new change has raised it again, two shots are pending: the first publishes and the
        // second finds the flag down.
        if (_publicationScheduled)
            publishMixerStatus();
    });
}

QCoro::Task<> MixerConnection::_sendMixerStatus(channels::Value status)
{
    // The status comes in by value because publishMixerStatus does not await this coroutine, so it
    // has to own what it sends.
    const ControllerGuard guard(&_controller, this);
    QString failure;
    try {
        const auto result
            = co_await _controller.remoteDiscoveryChannel.invokeMethod("updateMixerStatus", std::move(status));
        if (result.isError())
            failure = QString::fromStdString(result.errorText());
        else if (result.isNotImplemented())
            failure = QStringLiteral("not implemented");
    } catch (const std::exception& e) {
        failure = errorText(e);
    }
    if (!guard)
        co_return;
    // Published four times a second: the same failure is written once, not every time.
    if (failure.isEmpty()) {
        // A success forgets the last failure, so the same text is logged again if the trouble
        // returns: fail, fail, success, fail writes two lines.
        _lastPublishFailure.clear();
    } else if (failure != _lastPublishFailure) {
        _lastPublishFailure = failure;
        log::debug(QStringLiteral("Could not publish mixer status: ") + failure);
    }
}

// --- shutdown -----------------------------------------------------------------------------------

void MixerConnection::cancelReconnectTimer()
{
    if (mixerReconnectTimer) {
        mixerReconnectTimer->stop();
        delete mixerReconnectTimer;
        // Null lets _startMixerReconnectTimer create a new timer later, as it returns early while
        // the pointer is set.
        mixerReconnectTimer = nullptr;
    }
}

void MixerConnection::releaseMeterNotifiers()
{
    for (auto& [id, notifier] : mixerMeters)
        delete notifier;
    // Cleared together with the deletions: mixerStatusMap and _beginReadBack test these pointers
    // for null, and a deleted one would pass that test.
    mixerMeters.clear();
}

void MixerConnection::disconnectDriver()
{
    if (!mixerDriver)
        return;
    // Not awaited: the driver closes on its own and is deleted from the event loop.
    MixerDriverPointer driver = std::move(mixerDriver);
    // The driver is given up whether or not it closes cleanly, so an exception here is dropped and
    // the caller goes on.
    try {
        driver->disconnect();
    } catch (...) {
    }
}

void MixerConnection::releaseStatusNotifier()
{
    delete mixerStatus;
    // publishMixerStatus tests this pointer before use, so it must be null and not dangling if a
    // scheduled publication still runs afterwards.
    mixerStatus = nullptr;
}

}  // namespace vantorel::console
