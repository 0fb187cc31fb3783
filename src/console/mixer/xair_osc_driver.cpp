/*
 * Drives a mixer over one UDP socket by turning fader and mute calls into OSC messages and the
 * mixer's datagrams into callbacks. Connecting clears the old state, opens the socket, asks for
 * identification, subscribes after a pause and starts the timers. Each decoded datagram first
 * counts as a sign of life, then identifies the mixer, moves meters or answers a read-back. The
 * wire table runs parallel to the base class's fader registry, position by position, so both must
 * grow and be cleared together. Callbacks may disconnect or destroy the driver, hence the guards
 * checked after them.
 */
#include "console/mixer/xair_osc_driver.h"

#include "console/mixer/mixer_address.h"
#include "osc/osc_codec.h"

#include <QNetworkDatagram>
#include <QTimer>
#include <QUdpSocket>
#include <qcoro/qcorotimer.h>

#include <algorithm>
#include <cmath>

namespace vantorel::console {

namespace {

// Channel numbers are zero-padded in addresses: 3 gives "03", 12 stays "12".
QString twoDigits(int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); }

// Integers and doubles both come out as a double; any other argument type gives nothing, and
// handleDatagram then ignores the message.
std::optional<double> numberOf(const osc::OscArgument& argument)
{
    if (const auto* i = std::get_if<std::int32_t>(&argument))
        return static_cast<double>(*i);
    if (const auto* d = std::get_if<double>(&argument))
        return *d;
    return std::nullopt;
}

}  // namespace

// An empty clock falls back to the steady clock, so _now can be called without a check.
XAirOscDriver::XAirOscDriver(Timing timing, Clock now, QObject* parent)
    : MixerDriver(parent)
    , _timing(timing)
    , _now(now ? std::move(now) : Clock([] { return std::chrono::steady_clock::now(); }))
{
}

// The socket and timers are children of the driver, so QObject deletes them with it.
XAirOscDriver::~XAirOscDriver() = default;

// The same string serves to set the level, to ask for it and to recognise the answer, so it must
// match the mixer's spelling exactly. Channels are padded to two digits, buses and returns are
// not: input 3 is "/ch/03/mix/fader", bus 3 is "/bus/3/mix/fader".
QString XAirOscDriver::levelAddress(const MixerFaderDefinition& d)
{
    switch (d.kind) {
    case MixerFaderKind::input:
        return QStringLiteral("/ch/") + twoDigits(d.index) + QStringLiteral("/mix/fader");
    case MixerFaderKind::main:
        return QStringLiteral("/lr/mix/fader");
    case MixerFaderKind::bus:
        return QStringLiteral("/bus/%1/mix/fader").arg(d.index);
    case MixerFaderKind::fxReturn:
        return QStringLiteral("/rtn/%1/mix/fader").arg(d.index);
    case MixerFaderKind::auxInput:
        return QStringLiteral("/rtn/aux/mix/fader");
    // Channel 3 to FX 2 gives 2 + 6 = 8, so "/ch/03/mix/08/level". The sum is made in 64 bits so
    // that a huge index cannot overflow an int.
    case MixerFaderKind::fxSend:
        // A channel's sends 01 to 06 feed the aux buses; FX 1 to 4 are sends 07 to 10.
        return QStringLiteral("/ch/") + twoDigits(d.index) + QStringLiteral("/mix/")
            + QStringLiteral("%1").arg(qint64(d.busIndex) + 6, 2, 10, QLatin1Char('0')) + QStringLiteral("/level");
    }
    // Reached only by a kind outside the cases above; the address is then empty.
    return {};
}

std::optional<QString> XAirOscDriver::muteAddress(const MixerFaderDefinition& d)
{
    // Each of these has an "on" switch beside its fader; a channel's FX send has none.
    switch (d.kind) {
    case MixerFaderKind::input:
        return QStringLiteral("/ch/") + twoDigits(d.index) + QStringLiteral("/mix/on");
    case MixerFaderKind::main:
        return QStringLiteral("/lr/mix/on");
    case MixerFaderKind::bus:
        return QStringLiteral("/bus/%1/mix/on").arg(d.index);
    case MixerFaderKind::fxReturn:
        return QStringLiteral("/rtn/%1/mix/on").arg(d.index);
    case MixerFaderKind::auxInput:
        return QStringLiteral("/rtn/aux/mix/on");
    case MixerFaderKind::fxSend:
        return std::nullopt;
    }
    return std::nullopt;
}

// Positions count from zero, and a second value of -1 means there is no right side. The 16 inputs
// fill 0 to 15 and the five stereo returns 16 to 25, so bus 1 is at 26 and bus 6 at 31; four FX
// sends follow, which puts the main at 36 and 37.
std::optional<std::pair<int, int>> XAirOscDriver::meterPositions(const MixerFaderDefinition& d)
{
    switch (d.kind) {
    case MixerFaderKind::input:
        // Without the range check, input 17 would show position 16, which belongs to a return.
        if (d.index >= 1 && d.index <= 16)
            return std::pair{d.index - 1, -1};
        return std::nullopt;
    case MixerFaderKind::bus:
        // Likewise a bus 7 would land on 32, the first FX send.
        if (d.index >= 1 && d.index <= 6)
            return std::pair{25 + d.index, -1};
        return std::nullopt;
    case MixerFaderKind::main:
        return std::pair{36, 37};
    default:
        // The stereo returns' order in the batch is not published; they stay dark.
        return std::nullopt;
    }
}

// A raw -7680 is -30 dB and gives 0.5; -60 dB and below give 0, and anything above 0 dBFS is held
// at 1.
double XAirOscDriver::meterLevel(std::int16_t value)
{
    const double db = value / 256.0;
    return std::clamp((db + 60.0) / 60.0, 0.0, 1.0);
}

quint16 XAirOscDriver::localPort() const { return _socket ? _socket->localPort() : 0; }

// Registers the fader, or finds it again, and keeps its wire at the same position. Every public
// fader call goes through here, which is what keeps the two tables parallel.
std::size_t XAirOscDriver::registerWithAddresses(const MixerFaderDefinition& definition)
{
    const auto position = static_cast<std::size_t>(registerFader(definition));
    FaderWire wire;
    wire.level = levelAddress(definition).toStdString();
    // An empty string stands for "no mute" from here on; code that sends or matches a mute address
    // tests for it.
    wire.mute = muteAddress(definition).value_or(QString()).toStdString();
    if (const auto meter = meterPositions(definition)) {
        wire.meter = meter->first;
        wire.meterRight = meter->second;
    }
    if (position == _wires.size()) {
        _wires.push_back(std::move(wire));
    } else {
        // A known fader gets fresh addresses but keeps waiting for answers already asked for. A
        // mute wait is dropped when the fader has no mute now, since no answer could ever end it.
        wire.levelPending = _wires[position].levelPending;
        wire.mutePending = _wires[position].mutePending && !wire.mute.empty();
        _wires[position] = std::move(wire);
    }
    return position;
}

void XAirOscDriver::report(bool connected, const QString& message)
{
    if (_callbacks.onConnectionState)
        _callbacks.onConnectionState(connected, message);
}

// Faders registered before this call are forgotten, because it disconnects first. An attempt
// overtaken by another connect or disconnect during the pause ends without an error.
QCoro::Task<> XAirOscDriver::connect(MixerConnectionSettings settings, MixerDriverCallbacks callbacks)
{
    QPointer<XAirOscDriver> guard(this);
    // Runs before the new callbacks are stored, so "Disconnected" goes to the previous ones.
    co_await disconnect();
    if (!guard)
        co_return;
    _settings = settings;
    _callbacks = std::move(callbacks);
    _callbacks.onStereoLink = nullptr;

    // The connection hands over a numeric address; a host name was resolved before.
    const auto parsed = parseMixerAddress(settings.host);
    if (!parsed)
        throw MixerError(MixerError::Kind::invalidAddress, invalidMixerAddressMessage(settings.host));
    const QHostAddress address = *parsed;
    _mixerPort = settings.port.value_or(kDefaultPort);

    // Held in a local until the bind succeeds, so a failure leaves _socket null and send keeps
    // refusing.
    auto* socket = new QUdpSocket(this);
    // An IPv6 mixer cannot be reached from an IPv4-only socket.
    const QHostAddress local = address.protocol() == QAbstractSocket::IPv6Protocol
        ? QHostAddress(QHostAddress::AnyIPv6)
        : QHostAddress(QHostAddress::AnyIPv4);
    // Port 0 lets the system pick a free local port.
    if (!socket->bind(local, 0, QAbstractSocket::ShareAddress)) {
        const QString error = socket->errorString();
        delete socket;
        throw MixerError(MixerError::Kind::transport, QStringLiteral("Could not open OSC socket: ") + error);
    }
    _socket = socket;
    _mixerAddress = address;
    QObject::connect(socket, &QUdpSocket::readyRead, this, &XAirOscDriver::receivePending);
    QObject::connect(socket, &QUdpSocket::errorOccurred, this, [this, socket](QAbstractSocket::SocketError) {
        if (socket == _socket)
            report(false, QStringLiteral("OSC socket error: ") + socket->errorString());
    });

    // Taken after our own disconnect has bumped the counter, so a difference later means another
    // disconnect came in between.
    const quint64 generation = _generation;
    // The answer may arrive during the pause below; the driver is then identified and reading
    // faders back before the subscriptions go out.
    send("/xinfo");
    co_await QCoro::sleepFor(std::chrono::milliseconds(_timing.subscribeDelayMs));
    // Disconnected or destroyed during the pause: that attempt is over, quietly.
    if (!guard || generation != _generation)
        co_return;
    renewSubscriptions();

    _probeTimer = new QTimer(this);
    _probeTimer->setInterval(_timing.probeIntervalMs);
    QObject::connect(_probeTimer, &QTimer::timeout, this, &XAirOscDriver::probeTick);
    _probeTimer->start();
    _silenceCheck = new QTimer(this);
    _silenceCheck->setSingleShot(true);
    // Qt's default coarse timer may be off by about 5 percent, some 125 ms on a 2500 ms limit.
    _silenceCheck->setTimerType(Qt::PreciseTimer);
    QObject::connect(_silenceCheck, &QTimer::timeout, this, &XAirOscDriver::checkSilence);

    // Skipped when identification came during the pause, as it would take back the "Connected"
    // report.
    if (!_identified)
        report(false, QStringLiteral("OSC transport open; waiting for mixer identification"));
}

// Also works with nothing open, and reports "Disconnected" even then. The report comes last, so
// its callback finds the driver fully closed.
QCoro::Task<> XAirOscDriver::disconnect()
{
    ++_generation;
    // Deleted later rather than at once, because a callback run from this timer's or the socket's
    // own signal may have led here.
    if (_probeTimer) {
        _probeTimer->stop();
        _probeTimer->deleteLater();
        _probeTimer = nullptr;
    }
    if (_silenceCheck) {
        _silenceCheck->stop();
        _silenceCheck->deleteLater();
        _silenceCheck = nullptr;
    }
    _lastHeard.reset();
    _identified = false;
    _answering = false;
    _syncing = false;
    _failureReported = false;
    if (_socket) {
        // Cuts the signals first, so closing or a late datagram cannot call back into the driver.
        _socket->disconnect(this);
        _socket->close();
        _socket->deleteLater();
        _socket = nullptr;
    }
    _mixerAddress.reset();
    clearRegistry();
    _wires.clear();
    report(false, QStringLiteral("Disconnected"));
    co_return;
}

// Done once the datagram is handed to the socket; no answer is awaited. Levels outside 0 to 1 are
// clamped, so 1.3 is sent as 1.0. Throws when not connected.
QCoro::Task<> XAirOscDriver::setFader(MixerFaderDefinition definition, double level)
{
    registerWithAddresses(definition);
    // NaN would clamp to NaN; a fader can only be somewhere between its ends.
    const double clamped = std::isnan(level) ? 0.0 : std::clamp(level, 0.0, 1.0);
    send(levelAddress(definition).toStdString(), {channels::Value(clamped)});
    co_return;
}

// Returns no value: the level arrives later through onFaderLevel. The request joins or starts a
// read-back, so onSynced follows once every pending answer is in, even if it was called before.
QCoro::Task<std::optional<double>> XAirOscDriver::getFader(MixerFaderDefinition definition)
{
    const std::size_t position = registerWithAddresses(definition);
    // A fader registered after the read-back began is part of it.
    FaderWire& wire = _wires[position];
    wire.levelPending = true;
    wire.mutePending = !wire.mute.empty();
    _syncing = true;
    query(wire);
    co_return std::nullopt;
}

// An FX send is refused with an error before anything is sent, though it stays registered.
QCoro::Task<> XAirOscDriver::setMute(MixerFaderDefinition definition, bool muted)
{
    registerWithAddresses(definition);
    const auto address = muteAddress(definition);
    if (!address)
        throw MixerError(MixerError::Kind::unsupportedOperation,
                         QStringLiteral("Mute control is not available for FX sends on this mixer."));
    // The "on" switch: 1 plays, 0 is muted.
    send(address->toStdString(), {channels::Value(muted ? 0 : 1)});
    co_return;
}

// Throws when closed or when the datagram was not taken whole. Success means only that the system
// accepted it; UDP does not tell whether it arrived, which is why probeTick repeats open queries.
void XAirOscDriver::send(const std::string& address, const std::vector<channels::Value>& arguments)
{
    if (!_socket || !_mixerAddress)
        throw MixerError(MixerError::Kind::state, QStringLiteral("Mixer is not connected"));
    const QByteArray datagram = osc::OscCodec::encode(address, arguments);
    if (_socket->writeDatagram(datagram, *_mixerAddress, static_cast<quint16>(_mixerPort)) != datagram.size())
        throw MixerError(MixerError::Kind::transport, _socket->errorString());
}

// An address without arguments asks for the current value, and the mixer answers under the same
// address. Parts already answered are not asked again.
void XAirOscDriver::query(FaderWire& wire)
{
    if (wire.levelPending)
        send(wire.level);
    if (wire.mutePending)
        send(wire.mute);
}

void XAirOscDriver::renewSubscriptions()
{
    // probeTick measures from here. With one probe a second and an 8 s interval, renewal falls due
    // about 8 to 9 s after the last, inside the mixer's 10 s.
    _lastRenewal = _now();
    send("/xremote");
    // The input, bus and main meters, about twenty batches a second while subscribed.
    send("/meters", {channels::Value("/meters/1")});
}

void XAirOscDriver::startSync()
{
    // With no faders there is nothing to wait for, and onSynced is not called until a getFader
    // starts a read-back.
    _syncing = !_wires.empty();
    // All are marked before the first query goes out: if a send throws midway, the rest are still
    // marked and the next probe asks for them.
    for (auto& wire : _wires) {
        wire.levelPending = true;
        wire.mutePending = !wire.mute.empty();
    }
    for (auto& wire : _wires)
        query(wire);
}

void XAirOscDriver::syncedIfDone()
{
    if (!_syncing || !_identified || !_answering)
        return;
    const bool done = std::none_of(_wires.begin(), _wires.end(),
                                   [](const FaderWire& w) { return w.levelPending || w.mutePending; });
    if (!done)
        return;
    // Cleared before the callback, so each round reports once and a getFader made inside onSynced
    // can start a new one.
    _syncing = false;
    if (_callbacks.onSynced)
        _callbacks.onSynced();
}

// Empties the socket's queue. The socket is looked up again on each pass, since handling a
// datagram may close it or destroy the driver.
void XAirOscDriver::receivePending()
{
    QPointer<XAirOscDriver> guard(this);
    while (guard && _socket && _socket->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = _socket->receiveDatagram();
        if (!datagram.isValid())
            break;
        // Only the mixer we talk to may move our faders: anything else on the network is dropped.
        if (!_mixerAddress || !datagram.senderAddress().isEqual(*_mixerAddress, QHostAddress::ConvertV4MappedToIPv4)
            || datagram.senderPort() != _mixerPort)
            continue;
        // Handling can send queries, and send throws; an exception must not escape from a slot
        // into Qt's event loop.
        try {
            handleDatagram(datagram.data());
        } catch (...) {
            // A datagram that cannot be handled is dropped like one that cannot be decoded.
        }
    }
}

void XAirOscDriver::heard()
{
    // The timer runs one millisecond past the limit because checkSilence still accepts a quiet
    // time equal to it.
    _lastHeard = _now();
    // Looked at when the limit runs out; an answer before then moves the look further on.
    if (_silenceCheck && !_silenceCheck->isActive())
        _silenceCheck->start(_timing.silenceLimitMs + 1);
    // Lets the next run of send failures be reported again.
    _failureReported = false;
    // A first contact stops here; handleDatagram marks the mixer as answering once it identifies
    // itself.
    if (!_identified || _answering)
        return;
    // Back after a silence: maybe the same mixer, maybe one restarted with other settings. Its
    // subscriptions are gone either way, and nothing read before may be taken as its state.
    _answering = true;
    QPointer<XAirOscDriver> guard(this);
    if (_callbacks.onLiveness)
        _callbacks.onLiveness(true);
    if (!guard || !_socket)
        return;
    renewSubscriptions();
    startSync();
}

// Data that does not decode is dropped before heard, so it does not count as a sign of life.
void XAirOscDriver::handleDatagram(const QByteArray& data)
{
    osc::OscMessage message;
    try {
        message = osc::OscCodec::decode(data);
    } catch (const std::exception&) {
        return;
    }
    QPointer<XAirOscDriver> guard(this);
    heard();
    if (!guard)
        return;
    if (message.address == "/xinfo" || message.address == "/info" || message.address == "/status") {
        // Later answers to the probe have done their work in heard; starting over would read every
        // fader back each second.
        if (_identified)
            return;
        // Both flags are set before the report, so its callback already sees a mixer that answers.
        _identified = true;
        _answering = true;
        const QString name = _settings ? mixerModelDisplayName(_settings->model) : QStringLiteral("X AIR / M AIR");
        report(true, QStringLiteral("Connected to ") + name);
        if (!guard || !_socket)
            return;
        startSync();
        syncedIfDone();
        return;
    }
    if (message.address == "/meters/1") {
        handleMeters(message);
        return;
    }
    if (message.arguments.empty())
        return;
    const auto value = numberOf(message.arguments.front());
    if (!value)
        return;

    // Copies: a callback may register or clear faders while we walk them.
    const auto faders = registeredFaders();
    bool reported = false;
    for (std::size_t i = 0; i < _wires.size() && i < static_cast<std::size_t>(faders.size()); ++i) {
        const FaderWire& wire = _wires[i];
        const QString id = faders[static_cast<qsizetype>(i)].id;
        if (!wire.mute.empty() && wire.mute == message.address) {
            // Cleared before the callback, so a getFader made inside it can mark the fader again
            // without losing the mark.
            _wires[i].mutePending = false;
            const bool muted = *value < 0.5;  // NaN compares false: not muted
            if (_callbacks.onMuteState)
                _callbacks.onMuteState(id, muted);
            if (!guard)
                return;
        } else if (wire.level == message.address && !std::isnan(*value)) {
            // A NaN level does not get here: the fader stays pending and the next probe asks
            // again.
            _wires[i].levelPending = false;
            if (!reported && _callbacks.onFaderLevel)
                _callbacks.onFaderLevel(id, std::clamp(*value, 0.0, 1.0));
            reported = true;
            if (!guard)
                return;
        }
        if (_wires.size() != static_cast<std::size_t>(faders.size()))
            return;  // the registry changed under us; the next datagram sees the new one
    }
    // Checked after the loop, so onSynced comes after the values this message carried.
    syncedIfDone();
}

void XAirOscDriver::handleMeters(const osc::OscMessage& message)
{
    if (message.arguments.empty() || !_callbacks.onMeterLevel)
        return;
    const auto* blob = std::get_if<osc::OscBlob>(&message.arguments.front());
    if (!blob || blob->bytes.size() < 4)
        return;
    // Inside the blob the mixer writes little-endian: a count, then that many 16-bit values.
    const auto* bytes = reinterpret_cast<const unsigned char*>(blob->bytes.constData());
    // Widened before shifting, as a byte promoted to a signed int could overflow in the top
    // position. Bytes 28 00 00 00 in hex give 40.
    const std::uint32_t count = std::uint32_t{bytes[0]} | (std::uint32_t{bytes[1]} << 8)
        | (std::uint32_t{bytes[2]} << 16) | (std::uint32_t{bytes[3]} << 24);
    // The mixer's count is not relied on alone: an 84-byte blob holds (84 - 4) / 2 = 40 values, so
    // a stated count of 1000 still reads 40.
    const std::size_t available = (static_cast<std::size_t>(blob->bytes.size()) - 4) / 2;
    const std::size_t values = std::min<std::size_t>(count, available);
    // Low byte first, then read as signed: 00 E2 in hex is 0xE200, which is -7680 or -30 dB. The
    // caller must keep the position below the number of values.
    const auto at = [&](int position) {
        return static_cast<std::int16_t>(std::uint16_t{bytes[4 + 2 * position]}
                                         | (std::uint16_t{bytes[5 + 2 * position]} << 8));
    };
    const auto faders = registeredFaders();
    QPointer<XAirOscDriver> guard(this);
    for (std::size_t i = 0; i < _wires.size() && i < static_cast<std::size_t>(faders.size()); ++i) {
        const FaderWire& wire = _wires[i];
        // Skips faders without a meter and positions beyond a short batch.
        if (wire.meter < 0 || static_cast<std::size_t>(wire.meter) >= values)
            continue;
        std::int16_t value = at(wire.meter);
        if (wire.meterRight >= 0 && static_cast<std::size_t>(wire.meterRight) < values)
            value = std::max(value, at(wire.meterRight));
        _callbacks.onMeterLevel(faders[static_cast<qsizetype>(i)].id, meterLevel(value));
        if (!guard || _wires.size() != static_cast<std::size_t>(faders.size()))
            return;
    }
}

// True means the driver still exists, not that the mixer answers. Silence is told once: the first
// test then returns early until heard sees the mixer again.
bool XAirOscDriver::checkSilence()
{
    if (!_identified || !_answering || !_lastHeard)
        return true;
    const auto quiet = _now() - *_lastHeard;
    const auto limit = std::chrono::milliseconds(_timing.silenceLimitMs);
    // If the last datagram came 2000 ms after the timer was set, it fires at 2501 with 501 ms of
    // quiet. 1999 + 1 ms are left, so the next look is at 4501, just past the limit. Rounding up
    // keeps it from firing early.
    if (quiet <= limit) {
        // Heard since the look was set: looked at again when the limit runs out from then.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(limit - quiet) + std::chrono::milliseconds(1);
        if (_silenceCheck)
            _silenceCheck->start(left);
        return true;
    }
    // _identified stays set, so a mixer that returns is picked up by heard and not announced as a
    // new connection.
    _answering = false;
    QPointer<XAirOscDriver> guard(this);
    if (_callbacks.onLiveness)
        _callbacks.onLiveness(false);
    return !guard.isNull();
}

// Keeps probing a silent mixer too, since an answer to /xinfo is how its return is noticed.
void XAirOscDriver::probeTick()
{
    const auto now = _now();
    if (!checkSilence())
        return;
    try {
        send("/xinfo");
        if (now - _lastRenewal >= std::chrono::milliseconds(_timing.renewalIntervalMs))
            renewSubscriptions();
        // A query or its answer lost on the way is asked again.
        if (_syncing && _answering)
            for (auto& wire : _wires)
                query(wire);
    } catch (const std::exception& e) {
        // A lasting failure is reported once, not at every tick; the next datagram heard clears
        // the flag.
        if (!_failureReported) {
            _failureReported = true;
            report(false, QStringLiteral("OSC health check failed: ") + QString::fromUtf8(e.what()));
        }
    }
}

}  // namespace vantorel::console
