#include "console/mixer/soundcraft_ui_websocket_driver.h"

#include "channels/log.h"
#include "console/mixer/mixer_address.h"

#include <QRegularExpression>
#include <QTimer>
#include <QUrl>
#include <QWebSocket>
#include <qcoro/qcorosignal.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>

namespace vantorel::console {

namespace {

using Clock = std::chrono::steady_clock;

qint64 millisecondsBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count();
}

double clamp01(double v) { return std::clamp(v, 0.0, 1.0); }

// A meter byte as the level shown, for each of its 256 values.
const std::array<double, 256> kMeterLevels = [] {
    std::array<double, 256> levels{};
    for (std::size_t b = 0; b < levels.size(); ++b)
        levels[b] = clamp01(static_cast<double>(b) * 0.004167508166392142);
    return levels;
}();

const QRegularExpression& stereoIndexPath()
{
    static const QRegularExpression re(QStringLiteral("^i\\.(\\d+)\\.stereoindex$"));
    return re;
}

const QRegularExpression& inputPath()
{
    static const QRegularExpression re(QStringLiteral("^i\\.(\\d+)\\.(.+)$"));
    return re;
}

// Every message goes through these prefix tests: plain code-unit comparisons, inline.
template <std::size_t N> bool startsWithAscii(QStringView text, const char16_t (&prefix)[N])
{
    return text.size() >= static_cast<qsizetype>(N - 1) && std::equal(prefix, prefix + N - 1, text.utf16());
}

template <std::size_t N> bool equalsAscii(QStringView text, const char16_t (&other)[N])
{
    return text.size() == static_cast<qsizetype>(N - 1) && startsWithAscii(text, other);
}

// Mixer channel numbers are small; anything that does not fit an int is not a channel.
std::optional<int> channelNumber(QStringView digits)
{
    bool ok = false;
    const int n = digits.toInt(&ok);
    return ok ? std::optional<int>(n) : std::nullopt;
}

// The zero-based number the mixer uses for a 1-based fader index, without overflow at the ends
// of int; -1 (no channel) for an index below 1.
int zeroBased(int index) { return index > 0 ? index - 1 : -1; }

// The same for paths: any index gives its mixer number, even one no model has.
qint64 mixerNumber(int index) { return static_cast<qint64>(index) - 1; }

}  // namespace

SoundcraftUiWebSocketDriver::SoundcraftUiWebSocketDriver(Timing timing, Clock now, QObject* parent)
    : MixerDriver(parent)
    , _timing(timing)
    , _now(now ? std::move(now) : Clock([] { return std::chrono::steady_clock::now(); }))
{
}

SoundcraftUiWebSocketDriver::~SoundcraftUiWebSocketDriver() = default;

QString SoundcraftUiWebSocketDriver::levelPath(const MixerFaderDefinition& d)
{
    const qint64 n = mixerNumber(d.index);
    switch (d.kind) {
    case MixerFaderKind::input:
        return QStringLiteral("i.%1.mix").arg(n);
    case MixerFaderKind::main:
        return QStringLiteral("m.mix");
    case MixerFaderKind::bus:
        return QStringLiteral("a.%1.mix").arg(n);
    case MixerFaderKind::fxReturn:
        return QStringLiteral("f.%1.mix").arg(n);
    case MixerFaderKind::auxInput:
        return QStringLiteral("l.%1.mix").arg(n);
    case MixerFaderKind::fxSend:
        // The mixer keeps a send's level under ".value"; the bare "i.N.fx.M" is not a parameter.
        return QStringLiteral("i.%1.fx.%2.value").arg(n).arg(mixerNumber(d.busIndex));
    }
    return {};
}

QString SoundcraftUiWebSocketDriver::mutePath(const MixerFaderDefinition& d)
{
    const qint64 n = mixerNumber(d.index);
    switch (d.kind) {
    case MixerFaderKind::input:
        return QStringLiteral("i.%1.mute").arg(n);
    case MixerFaderKind::main:
        return QStringLiteral("m.mute");
    case MixerFaderKind::bus:
        return QStringLiteral("a.%1.mute").arg(n);
    case MixerFaderKind::fxReturn:
        return QStringLiteral("f.%1.mute").arg(n);
    case MixerFaderKind::auxInput:
        return QStringLiteral("l.%1.mute").arg(n);
    case MixerFaderKind::fxSend:
        return QStringLiteral("i.%1.fx.%2.mute").arg(n).arg(mixerNumber(d.busIndex));
    }
    return {};
}

QString SoundcraftUiWebSocketDriver::formatLevel(double level)
{
    char buffer[64];
    // Fixed notation: the mixer reads plain decimals, never exponents.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, level, std::chars_format::fixed);
    QString text = QString::fromLatin1(buffer, static_cast<qsizetype>(result.ptr - buffer));
    if (!text.contains(QLatin1Char('.')))
        text += QStringLiteral(".0");
    return text;
}

bool SoundcraftUiWebSocketDriver::isInputChannel(qint64 channel) const
{
    return channel >= 0 && channel < MixerModelInfo::of(_model).inputCount;
}

std::optional<int> SoundcraftUiWebSocketDriver::stereoPartner(int channel) const
{
    const auto it = _stereoLinks.constFind(channel);
    return it == _stereoLinks.constEnd() ? std::nullopt : std::optional<int>(*it);
}

void SoundcraftUiWebSocketDriver::report(bool connected, const QString& message)
{
    if (_callbacks.onConnectionState)
        _callbacks.onConnectionState(connected, message);
}

void SoundcraftUiWebSocketDriver::socketEnded(const QString& message)
{
    _connected = false;
    if (_keepAliveTimer)
        _keepAliveTimer->stop();
    report(false, message);
}

QCoro::Task<> SoundcraftUiWebSocketDriver::connect(MixerConnectionSettings settings, MixerDriverCallbacks callbacks)
{
    QPointer<SoundcraftUiWebSocketDriver> guard(this);
    co_await disconnect();
    if (!guard)
        co_return;
    _callbacks = std::move(callbacks);
    _model = settings.model;
    const quint64 generation = _generation;

    const int port = settings.port.value_or(kDefaultPort);
    QString path = settings.soundcraftWebSocketPath;
    if (!path.startsWith(QLatin1Char('/')))
        path.prepend(QLatin1Char('/'));

    QString failure;
    MixerError::Kind failureKind = MixerError::Kind::transport;
    auto* socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    _socket = socket;
    QUrl url;
    const auto address = parseMixerAddress(settings.host);
    if (address) {
        url.setScheme(QStringLiteral("ws"));
        url.setHost(address->toString());
        url.setPort(port);
        url.setPath(path);
    }
    if (!address || !url.isValid() || url.host().isEmpty()) {
        failure = invalidMixerAddressMessage(settings.host);
        failureKind = MixerError::Kind::invalidAddress;
    } else {
        // Subscribed before opening: the mixer sends its whole state in the same breath as the
        // handshake, before this coroutine resumes, and none of it may be lost.
        QObject::connect(socket, &QWebSocket::textMessageReceived, this, [this, socket](const QString& message) {
            if (socket != _socket)
                return;
            try {
                handleMessage(message);
            } catch (...) {
                // A line the driver cannot use is ignored like any unknown line.
            }
        });
        socket->open(url);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(_timing.openTimeoutMs);
        // The state is checked before each wait, so a change between two waits is never missed.
        while (socket->state() != QAbstractSocket::ConnectedState) {
            if (socket->state() == QAbstractSocket::UnconnectedState) {
                failure = socket->errorString();
                break;
            }
            const auto remaining
                = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (remaining.count() <= 0) {
                failure = QStringLiteral("Connection timed out after %1 ms").arg(_timing.openTimeoutMs);
                failureKind = MixerError::Kind::timeout;
                break;
            }
            QPointer<QWebSocket> socketGuard(socket);
            co_await qCoro(socket, &QWebSocket::stateChanged, remaining);
            if (!guard)
                co_return;
            if (!socketGuard || generation != _generation)
                co_return;  // disconnected while opening: that attempt is over
        }
    }

    if (failure.isEmpty()) {
        _connected = true;
        QObject::connect(socket, &QWebSocket::disconnected, this, [this, socket] {
            if (socket == _socket)
                socketEnded(QStringLiteral("Soundcraft Ui WebSocket closed"));
        });
        QObject::connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
                         [this, socket](QAbstractSocket::SocketError) {
                             if (socket == _socket)
                                 socketEnded(QStringLiteral("Soundcraft Ui WebSocket error: ") + socket->errorString());
                         });
        try {
            send(QStringLiteral("3:::ALIVE"));
        } catch (const std::exception& e) {
            failure = QString::fromUtf8(e.what());
        }
    }
    if (!failure.isEmpty()) {
        _connected = false;
        report(false, QStringLiteral("Could not connect to Soundcraft Ui: ") + failure);
        throw MixerError(failureKind, failure);
    }

    _keepAliveTimer = new QTimer(this);
    _keepAliveTimer->setInterval(_timing.keepAliveIntervalMs);
    QObject::connect(_keepAliveTimer, &QTimer::timeout, this, [this] {
        if (!_connected)
            return;
        try {
            send(QStringLiteral("3:::ALIVE"));
        } catch (...) {
            // The socket's own end or error report says what happened.
        }
    });
    _keepAliveTimer->start();
    report(true, QStringLiteral("Connected to ") + mixerModelDisplayName(_model));
}

QCoro::Task<> SoundcraftUiWebSocketDriver::disconnect()
{
    QPointer<SoundcraftUiWebSocketDriver> guard(this);
    ++_generation;
    if (_keepAliveTimer) {
        _keepAliveTimer->stop();
        _keepAliveTimer->deleteLater();
        _keepAliveTimer = nullptr;
    }
    _connected = false;
    if (QPointer<QWebSocket> socket = std::exchange(_socket, nullptr)) {
        socket->disconnect(this);
        if (socket->state() != QAbstractSocket::UnconnectedState) {
            socket->close();
            if (socket->state() != QAbstractSocket::UnconnectedState)
                co_await qCoro(socket.data(), &QWebSocket::disconnected,
                               std::chrono::milliseconds(_timing.closeTimeoutMs));
            if (!guard)
                co_return;
        }
        if (socket)
            socket->deleteLater();
    }
    clearRegistry();
    _stereoLinks.clear();
    _inputLevels.clear();
    _inputMutes.clear();
    _callbacks.onStereoLink = nullptr;
    _callbacks.onMeterLevel = nullptr;
    report(false, QStringLiteral("Disconnected"));
}

void SoundcraftUiWebSocketDriver::send(const QString& text)
{
    if (!_socket || !_connected)
        throw MixerError(MixerError::Kind::state, QStringLiteral("Soundcraft Ui is not connected"));
    _socket->sendTextMessage(text);
}

QCoro::Task<> SoundcraftUiWebSocketDriver::setFader(MixerFaderDefinition definition, double level)
{
    registerFader(definition);
    const double v = std::isnan(level) ? 0.0 : clamp01(level);
    const QString value = formatLevel(v);
    if (definition.kind == MixerFaderKind::input && isInputChannel(zeroBased(definition.index))) {
        const int n = zeroBased(definition.index);
        _inputLevels[n] = v;
        emitInputLevel(n, v);
        send(QStringLiteral("3:::SETD^i.%1.mix^").arg(n) + value);
        if (const auto p = stereoPartner(n)) {
            _inputLevels[*p] = v;
            send(QStringLiteral("3:::SETD^i.%1.mix^").arg(*p) + value);
        }
    } else {
        send(QStringLiteral("3:::SETD^") + levelPath(definition) + QLatin1Char('^') + value);
    }
    co_return;
}

QCoro::Task<> SoundcraftUiWebSocketDriver::setMute(MixerFaderDefinition definition, bool muted)
{
    registerFader(definition);
    const QString value = muted ? QStringLiteral("1") : QStringLiteral("0");
    if (definition.kind == MixerFaderKind::input && isInputChannel(zeroBased(definition.index))) {
        const int n = zeroBased(definition.index);
        _inputMutes[n] = muted;
        emitInputMute(n, muted);
        send(QStringLiteral("3:::SETD^i.%1.mute^").arg(n) + value);
        if (const auto p = stereoPartner(n)) {
            _inputMutes[*p] = muted;
            send(QStringLiteral("3:::SETD^i.%1.mute^").arg(*p) + value);
        }
    } else {
        send(QStringLiteral("3:::SETD^") + mutePath(definition) + QLatin1Char('^') + value);
    }
    co_return;
}

QCoro::Task<std::optional<double>> SoundcraftUiWebSocketDriver::getFader(MixerFaderDefinition definition)
{
    registerFader(definition);
    if (definition.kind == MixerFaderKind::input) {
        const int n = zeroBased(definition.index);
        if (_callbacks.onStereoLink)
            _callbacks.onStereoLink(definition.id, _stereoLinks.contains(n));
        if (const auto it = _inputLevels.constFind(n); it != _inputLevels.constEnd() && _callbacks.onFaderLevel)
            _callbacks.onFaderLevel(definition.id, *it);
        if (const auto it = _inputMutes.constFind(n); it != _inputMutes.constEnd() && _callbacks.onMuteState)
            _callbacks.onMuteState(definition.id, *it);
    }
    co_return std::nullopt;
}

void SoundcraftUiWebSocketDriver::emitInputLevel(int channel, double level)
{
    const auto partner = stereoPartner(channel);
    const auto faders = registeredFaders();
    for (const auto& f : faders) {
        if (f.kind != MixerFaderKind::input)
            continue;
        const int c = zeroBased(f.index);
        if ((c == channel || (partner && c == *partner)) && _callbacks.onFaderLevel)
            _callbacks.onFaderLevel(f.id, level);
    }
}

void SoundcraftUiWebSocketDriver::emitInputMute(int channel, bool muted)
{
    const auto partner = stereoPartner(channel);
    const auto faders = registeredFaders();
    for (const auto& f : faders) {
        if (f.kind != MixerFaderKind::input)
            continue;
        const int c = zeroBased(f.index);
        if ((c == channel || (partner && c == *partner)) && _callbacks.onMuteState)
            _callbacks.onMuteState(f.id, muted);
    }
}

void SoundcraftUiWebSocketDriver::notifyInputLink(int channel, bool linked)
{
    const auto faders = registeredFaders();
    for (const auto& f : faders)
        if (f.kind == MixerFaderKind::input && zeroBased(f.index) == channel && _callbacks.onStereoLink)
            _callbacks.onStereoLink(f.id, linked);
}

void SoundcraftUiWebSocketDriver::unlink(int channel)
{
    const auto partner = stereoPartner(channel);
    if (!partner)
        return;
    _stereoLinks.remove(channel);
    _stereoLinks.remove(*partner);
}

void SoundcraftUiWebSocketDriver::updateStereoLink(int a, int s)
{
    if (const auto old = stereoPartner(a)) {
        unlink(a);
        notifyInputLink(*old, false);
    }
    std::optional<int> p;
    // Only channels the mixer has can pair: the last channel has no partner above it.
    if (s == 0)
        p = a + 1;
    else if (s == 1)
        p = a - 1;
    if (p && isInputChannel(*p)) {
        if (const auto taken = stereoPartner(*p)) {
            unlink(*p);
            notifyInputLink(*taken, false);
        }
        _stereoLinks[a] = *p;
        _stereoLinks[*p] = a;
        notifyInputLink(*p, true);
    }
    notifyInputLink(a, _stereoLinks.contains(a));

    if (const auto partner = stereoPartner(a)) {
        auto level = _inputLevels.constFind(a);
        if (level == _inputLevels.constEnd())
            level = _inputLevels.constFind(*partner);
        if (level != _inputLevels.constEnd())
            emitInputLevel(a, *level);
        auto mute = _inputMutes.constFind(a);
        if (mute == _inputMutes.constEnd())
            mute = _inputMutes.constFind(*partner);
        if (mute != _inputMutes.constEnd())
            emitInputMute(a, *mute);
    }
}

void SoundcraftUiWebSocketDriver::handleMessage(const QString& message)
{
    const auto now = _now();
    if (_lastMessageTime) {
        const qint64 gap = millisecondsBetween(*_lastMessageTime, now);
        if (gap > 1000)
            log::debug(QStringLiteral("WEBSOCKET DIAGNOSTIC: message gap %1ms; next message: %2")
                           .arg(gap)
                           .arg(message.left(100)));
    }
    _lastMessageTime = now;

    QPointer<SoundcraftUiWebSocketDriver> guard(this);
    // Line by line in place: nearly every message is a single meter frame, and a list of the
    // lines would be an allocation for each.
    QStringView rest(message);
    for (;;) {
        const qsizetype end = rest.indexOf(QLatin1Char('\n'));
        const QStringView line = (end < 0 ? rest : rest.first(end)).trimmed();  // also drops the CR of a CR LF
        if (!line.isEmpty()) {
            handleLine(line, now);
            if (!guard)
                return;
        }
        if (end < 0)
            return;
        rest = rest.sliced(end + 1);
    }
}

void SoundcraftUiWebSocketDriver::handleLine(QStringView line, std::chrono::steady_clock::time_point now)
{
    if (equalsAscii(line, u"2::")) {
        if (_connected)
            send(QStringLiteral("2::"));
        return;
    }
    if (startsWithAscii(line, u"3:::"))
        line = line.mid(4);
    if (startsWithAscii(line, u"VU2^")) {
        if (_lastMeterFrameTime) {
            const qint64 gap = millisecondsBetween(*_lastMeterFrameTime, now);
            if (gap > 100)
                log::debug(QStringLiteral("METER DIAGNOSTIC: VU frame gap %1ms").arg(gap));
        }
        _lastMeterFrameTime = now;
        handleMeterFrame(line.mid(4), now);
        return;
    }
    if (_lastMeterFrameTime && millisecondsBetween(*_lastMeterFrameTime, now) >= 1000
        && (!_lastNonMeterDiagnosticTime || millisecondsBetween(*_lastNonMeterDiagnosticTime, now) >= 1000)) {
        log::debug(QStringLiteral("NON-VU DIAGNOSTIC: ") + line.left(120).toString());
        _lastNonMeterDiagnosticTime = now;
    }

    const auto parts = line.split(QLatin1Char('^'));
    if (parts.size() < 3 || parts[0] != u"SETD")
        return;
    const QString path = parts[1].toString().toLower();
    bool ok = false;
    const double value = parts[2].toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return;

    // The per-channel caches hold only channels the mixer model has, so a flood of made-up
    // channel numbers cannot grow them.
    if (const auto m = stereoIndexPath().match(path); m.hasMatch()) {
        const auto channel = channelNumber(m.capturedView(1));
        if (!channel || !isInputChannel(*channel) || std::fabs(value) > 1e9)
            return;
        updateStereoLink(*channel, static_cast<int>(std::round(value)));
        return;
    }
    if (const auto m = inputPath().match(path); m.hasMatch()) {
        const auto channel = channelNumber(m.capturedView(1));
        const QStringView key = m.capturedView(2);
        if ((key == u"mute" || key == u"mix") && (!channel || !isInputChannel(*channel)))
            return;
        if (channel && key == u"mute") {
            _inputMutes[*channel] = value >= 0.5;
            emitInputMute(*channel, value >= 0.5);
            return;
        }
        if (channel && key == u"mix") {
            _inputLevels[*channel] = clamp01(value);
            emitInputLevel(*channel, clamp01(value));
            return;
        }
    }
    const auto faders = registeredFaders();
    if (path.endsWith(QStringLiteral(".mute"))) {
        for (const auto& f : faders)
            if (mutePath(f) == path && _callbacks.onMuteState)
                _callbacks.onMuteState(f.id, value >= 0.5);
    } else {
        for (const auto& f : faders)
            if (levelPath(f) == path && _callbacks.onFaderLevel)
                _callbacks.onFaderLevel(f.id, clamp01(value));
    }
}

std::shared_ptr<const SoundcraftUiWebSocketDriver::MeterTargets> SoundcraftUiWebSocketDriver::meterTargets()
{
    const auto& faders = registeredFaders();
    if (_meterTargets && _meterTargetsSource.isSharedWith(faders))
        return _meterTargets;
    auto targets = std::make_shared<MeterTargets>();
    for (const auto& f : faders) {
        // A frame counts its inputs in one byte: no other channel can carry a meter.
        if (f.kind == MixerFaderKind::input && f.index >= 1 && f.index <= 255)
            targets->push_back({f.index, f.id});
    }
    std::stable_sort(targets->begin(), targets->end(),
                     [](const MeterTarget& a, const MeterTarget& b) { return a.channel < b.channel; });
    _meterTargetsSource = faders;
    _meterTargets = std::move(targets);
    return _meterTargets;
}

void SoundcraftUiWebSocketDriver::handleMeterFrame(QStringView base64) { handleMeterFrame(base64, _now()); }

void SoundcraftUiWebSocketDriver::handleMeterFrame(QStringView base64, std::chrono::steady_clock::time_point now)
{
    const auto decoded = QByteArray::fromBase64Encoding(base64.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() < 8)
        return;
    const QByteArray& bytes = decoded.decoded;
    const qsizetype size = bytes.size();
    const auto byteAt = [&bytes](qsizetype i) { return static_cast<unsigned char>(bytes[i]); };
    const int inputCount = byteAt(0);

    if (!_lastPayloadDiagnosticTime || millisecondsBetween(*_lastPayloadDiagnosticTime, now) >= 5000) {
        log::debug(QStringLiteral("VU PAYLOAD DIAGNOSTIC: length=%1, inputCount=%2, bytes=%3")
                       .arg(size)
                       .arg(inputCount)
                       .arg(QString::fromLatin1(bytes.first(std::min<qsizetype>(size, 32)).toHex(' '))));
        _lastPayloadDiagnosticTime = now;
    }
    if (!_callbacks.onMeterLevel)
        return;

    // Eight bytes of header, then six a channel with its level third; a channel is read only if
    // the frame counts it and holds its whole block.
    const qsizetype channels = std::min<qsizetype>(inputCount, (size - 8) / 6);
    // Held for the whole frame: a callback that registers a fader changes the next frame's table.
    const auto targets = meterTargets();
    QPointer<SoundcraftUiWebSocketDriver> guard(this);
    for (const MeterTarget& target : *targets) {
        if (target.channel > channels)
            break;  // no later target's channel is in the frame either
        const double level = kMeterLevels[byteAt(10 + 6 * (target.channel - 1))];
        _callbacks.onMeterLevel(target.id, level);
        if (!guard || !_callbacks.onMeterLevel)
            return;
    }
}

}  // namespace vantorel::console
