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

QString twoDigits(int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); }

std::optional<double> numberOf(const osc::OscArgument& argument)
{
    if (const auto* i = std::get_if<std::int32_t>(&argument))
        return static_cast<double>(*i);
    if (const auto* d = std::get_if<double>(&argument))
        return *d;
    return std::nullopt;
}

}  // namespace

XAirOscDriver::XAirOscDriver(Timing timing, Clock now, QObject* parent)
    : MixerDriver(parent)
    , _timing(timing)
    , _now(now ? std::move(now) : Clock([] { return std::chrono::steady_clock::now(); }))
{
}

XAirOscDriver::~XAirOscDriver() = default;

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
    case MixerFaderKind::fxSend:
        // A channel's sends 01 to 06 feed the aux buses; FX 1 to 4 are sends 07 to 10.
        return QStringLiteral("/ch/") + twoDigits(d.index) + QStringLiteral("/mix/")
            + QStringLiteral("%1").arg(qint64(d.busIndex) + 6, 2, 10, QLatin1Char('0')) + QStringLiteral("/level");
    }
    return {};
}

std::optional<QString> XAirOscDriver::muteAddress(const MixerFaderDefinition& d)
{
    if (d.kind == MixerFaderKind::input)
        return QStringLiteral("/ch/") + twoDigits(d.index) + QStringLiteral("/mix/on");
    return std::nullopt;
}

quint16 XAirOscDriver::localPort() const { return _socket ? _socket->localPort() : 0; }

void XAirOscDriver::registerWithAddresses(const MixerFaderDefinition& definition)
{
    const auto position = static_cast<std::size_t>(registerFader(definition));
    std::pair<std::string, std::string> addresses{levelAddress(definition).toStdString(),
                                                  muteAddress(definition).value_or(QString()).toStdString()};
    if (position == _addresses.size())
        _addresses.push_back(std::move(addresses));
    else
        _addresses[position] = std::move(addresses);
}

void XAirOscDriver::report(bool connected, const QString& message)
{
    if (_callbacks.onConnectionState)
        _callbacks.onConnectionState(connected, message);
}

QCoro::Task<> XAirOscDriver::connect(MixerConnectionSettings settings, MixerDriverCallbacks callbacks)
{
    QPointer<XAirOscDriver> guard(this);
    co_await disconnect();
    if (!guard)
        co_return;
    _settings = settings;
    _callbacks.onFaderLevel = std::move(callbacks.onFaderLevel);
    _callbacks.onMuteState = std::move(callbacks.onMuteState);
    _callbacks.onConnectionState = std::move(callbacks.onConnectionState);

    // No name lookup: a show network's mixer is addressed by number.
    const auto parsed = parseMixerAddress(settings.host);
    if (!parsed)
        throw MixerError(MixerError::Kind::invalidAddress, invalidMixerAddressMessage(settings.host));
    const QHostAddress address = *parsed;
    _mixerPort = settings.port.value_or(kDefaultPort);

    auto* socket = new QUdpSocket(this);
    // An IPv6 mixer cannot be reached from an IPv4-only socket.
    const QHostAddress local = address.protocol() == QAbstractSocket::IPv6Protocol
        ? QHostAddress(QHostAddress::AnyIPv6)
        : QHostAddress(QHostAddress::AnyIPv4);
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

    const quint64 generation = _generation;
    _identifiedSinceConnect = false;
    _lastIdentification = _now();
    send("/xinfo");
    co_await QCoro::sleepFor(std::chrono::milliseconds(_timing.subscribeDelayMs));
    // Disconnected or destroyed during the pause: that attempt is over, quietly.
    if (!guard || generation != _generation)
        co_return;
    send("/xremote");

    _healthTimer = new QTimer(this);
    _healthTimer->setInterval(_timing.healthCheckIntervalMs);
    QObject::connect(_healthTimer, &QTimer::timeout, this, &XAirOscDriver::healthTick);
    _healthTimer->start();

    if (!_identifiedSinceConnect)
        report(false, QStringLiteral("OSC transport open; waiting for mixer identification"));
}

QCoro::Task<> XAirOscDriver::disconnect()
{
    ++_generation;
    if (_healthTimer) {
        _healthTimer->stop();
        _healthTimer->deleteLater();
        _healthTimer = nullptr;
    }
    _lastIdentification.reset();
    _lossReported = false;
    if (_socket) {
        _socket->disconnect(this);
        _socket->close();
        _socket->deleteLater();
        _socket = nullptr;
    }
    _mixerAddress.reset();
    clearRegistry();
    _addresses.clear();
    report(false, QStringLiteral("Disconnected"));
    co_return;
}

QCoro::Task<> XAirOscDriver::setFader(MixerFaderDefinition definition, double level)
{
    registerWithAddresses(definition);
    // NaN would clamp to NaN; a fader can only be somewhere between its ends.
    const double clamped = std::isnan(level) ? 0.0 : std::clamp(level, 0.0, 1.0);
    send(levelAddress(definition).toStdString(), {channels::Value(clamped)});
    co_return;
}

QCoro::Task<std::optional<double>> XAirOscDriver::getFader(MixerFaderDefinition definition)
{
    registerWithAddresses(definition);
    send(levelAddress(definition).toStdString());
    co_return std::nullopt;
}

QCoro::Task<> XAirOscDriver::setMute(MixerFaderDefinition definition, bool muted)
{
    registerWithAddresses(definition);
    const auto address = muteAddress(definition);
    if (!address)
        throw MixerError(MixerError::Kind::unsupportedOperation,
                         QStringLiteral("Mute control is only available for input channels on this mixer."));
    // The channel's "on" switch: 1 plays, 0 is muted.
    send(address->toStdString(), {channels::Value(muted ? 0 : 1)});
    co_return;
}

void XAirOscDriver::send(const std::string& address, const std::vector<channels::Value>& arguments)
{
    if (!_socket || !_mixerAddress)
        throw MixerError(MixerError::Kind::state, QStringLiteral("Mixer is not connected"));
    const QByteArray datagram = osc::OscCodec::encode(address, arguments);
    if (_socket->writeDatagram(datagram, *_mixerAddress, static_cast<quint16>(_mixerPort)) != datagram.size())
        throw MixerError(MixerError::Kind::transport, _socket->errorString());
}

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
        try {
            handleDatagram(datagram.data());
        } catch (...) {
            // A datagram that cannot be handled is dropped like one that cannot be decoded.
        }
    }
}

void XAirOscDriver::handleDatagram(const QByteArray& data)
{
    osc::OscMessage message;
    try {
        message = osc::OscCodec::decode(data);
    } catch (const std::exception&) {
        return;
    }
    if (message.address == "/xinfo" || message.address == "/info") {
        _lastIdentification = _now();
        _lossReported = false;
        _identifiedSinceConnect = true;
        const QString name = _settings ? mixerModelDisplayName(_settings->model) : QStringLiteral("X AIR / M AIR");
        report(true, QStringLiteral("Connected to ") + name);
        return;
    }
    if (message.arguments.empty())
        return;
    const auto value = numberOf(message.arguments.front());
    if (!value)
        return;

    // Copies: a callback may register or clear faders while we walk them.
    const auto faders = registeredFaders();
    const auto addresses = _addresses;
    QPointer<XAirOscDriver> guard(this);
    for (std::size_t i = 0; i < addresses.size() && i < static_cast<std::size_t>(faders.size()); ++i) {
        if (!addresses[i].second.empty() && addresses[i].second == message.address) {
            const bool muted = *value < 0.5;  // NaN compares false: not muted
            if (_callbacks.onMuteState)
                _callbacks.onMuteState(faders[static_cast<qsizetype>(i)].id, muted);
            if (!guard)
                return;
        }
    }
    if (std::isnan(*value))
        return;
    for (std::size_t i = 0; i < addresses.size() && i < static_cast<std::size_t>(faders.size()); ++i) {
        if (addresses[i].first == message.address) {
            if (_callbacks.onFaderLevel)
                _callbacks.onFaderLevel(faders[static_cast<qsizetype>(i)].id, std::clamp(*value, 0.0, 1.0));
            return;
        }
    }
}

void XAirOscDriver::healthTick()
{
    if (_lastIdentification && !_lossReported && _now() - *_lastIdentification > _timing.identificationLoss) {
        _lossReported = true;
        report(false, QStringLiteral("Mixer stopped responding to OSC identification"));
    }
    try {
        send("/xremote");
        send("/xinfo");
    } catch (const std::exception& e) {
        if (!_lossReported) {
            _lossReported = true;
            report(false, QStringLiteral("OSC health check failed: ") + QString::fromUtf8(e.what()));
        }
    }
}

}  // namespace vantorel::console
