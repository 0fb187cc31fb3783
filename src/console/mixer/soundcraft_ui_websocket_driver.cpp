#include "console/mixer/soundcraft_ui_websocket_driver.h"

#include "channels/log.h"
#include "console/mixer/mixer_address.h"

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
using Key = SoundcraftUiWebSocketDriver::Key;
using Parameter = SoundcraftUiWebSocketDriver::Parameter;

// Fractions of a millisecond are cut off, so a gap of 100.9 ms counts as 100 and does not exceed a
// limit of 100.
qint64 millisecondsBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count();
}

// NaN would pass through unchanged, since both comparisons are false. Callers must rule it out
// first, as setFader and handleLine do.
double clamp01(double v) { return std::clamp(v, 0.0, 1.0); }

// A meter byte as the level shown, for each of its 256 values.
const std::array<double, 256> kMeterLevels = [] {
    // The scale reaches full level before the last byte: 120 gives about 0.5, 239 about 0.996, and
    // 240 and above are clamped to 1.
    std::array<double, 256> levels{};
    for (std::size_t b = 0; b < levels.size(); ++b)
        levels[b] = clamp01(static_cast<double>(b) * 0.004167508166392142);
    return levels;
}();

// Every message goes through these prefix tests: plain code-unit comparisons, inline.
template <std::size_t N> bool startsWithAscii(QStringView text, const char16_t (&prefix)[N])
{
    return text.size() >= static_cast<qsizetype>(N - 1) && std::equal(prefix, prefix + N - 1, text.utf16());
}

template <std::size_t N> bool equalsAscii(QStringView text, const char16_t (&other)[N])
{
    return text.size() == static_cast<qsizetype>(N - 1) && startsWithAscii(text, other);
}

bool equalsIgnoringCase(QStringView text, QLatin1StringView other)
{
    return text.compare(other, Qt::CaseInsensitive) == 0;
}

// The mixer's channel and FX numbers: plain decimal digits, small. Anything longer is no
// channel of any model.
std::optional<int> smallNumber(QStringView digits)
{
    if (digits.isEmpty() || digits.size() > 6)
        return std::nullopt;
    int n = 0;
    for (QChar c : digits) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        n = n * 10 + (c.unicode() - u'0');
    }
    return n;
}

// The mixer's own numbers (zero-based) for a 1-based fader index, without overflow at the ends
// of int: any index gives its path, even one no model has.
qint64 mixerNumber(int index) { return static_cast<qint64>(index) - 1; }

Key makeKey(char family, int channel, Parameter what, int send = 0)
{
    return static_cast<Key>(static_cast<quint8>(family)) << 48 | static_cast<Key>(what) << 40
        | static_cast<Key>(static_cast<quint16>(send)) << 24
        | static_cast<Key>(static_cast<quint32>(channel) & 0xFFFFFF);
}
char keyFamily(Key k) { return static_cast<char>(k >> 48); }
Parameter keyParameter(Key k) { return static_cast<Parameter>((k >> 40) & 0xFF); }
int keySend(Key k) { return static_cast<int>((k >> 24) & 0xFFFF); }
int keyChannel(Key k) { return static_cast<int>(k & 0xFFFFFF); }
bool isLevel(Parameter p) { return p == Parameter::level || p == Parameter::sendLevel; }

quint32 channelId(char family, int channel)
{
    return static_cast<quint32>(static_cast<quint8>(family)) << 24 | (static_cast<quint32>(channel) & 0xFFFFFF);
}

// The families whose channels the mixer pairs with stereoIndex.
bool linkable(char family) { return family == 'i' || family == 'l' || family == 'p' || family == 'a'; }

QString keyPath(Key k)
{
    const char family = keyFamily(k);
    if (family == 'm')
        return QStringLiteral("m.mix");
    const QString channel = QString(QLatin1Char(family)) + QLatin1Char('.') + QString::number(keyChannel(k));
    switch (keyParameter(k)) {
    case Parameter::level:
        return channel + QStringLiteral(".mix");
    case Parameter::mute:
        return channel + QStringLiteral(".mute");
    case Parameter::sendLevel:
        return channel + QStringLiteral(".fx.%1.value").arg(keySend(k));
    case Parameter::sendMute:
        return channel + QStringLiteral(".fx.%1.mute").arg(keySend(k));
    }
    return {};
}

// A parameter path as the mixer writes it (any letter case), if it is one the driver follows.
struct ParsedPath {
    char family;
    int channel;
    bool stereoIndex;
    Parameter what;
    int send;
};

std::optional<ParsedPath> parsePath(QStringView path)
{
    if (path.size() < 3 || path[1] != u'.')
        return std::nullopt;
    const char family = static_cast<char>(path[0].toLower().unicode());
    const QStringView rest = path.sliced(2);
    if (family == 'm') {
        if (equalsIgnoringCase(rest, QLatin1StringView("mix")))
            return ParsedPath{'m', 0, false, Parameter::level, 0};
        return std::nullopt;
    }
    if (family != 'i' && family != 'l' && family != 'p' && family != 'a' && family != 'f')
        return std::nullopt;
    const qsizetype dot = rest.indexOf(u'.');
    if (dot <= 0)
        return std::nullopt;
    const auto channel = smallNumber(rest.first(dot));
    if (!channel)
        return std::nullopt;
    const QStringView key = rest.sliced(dot + 1);
    if (equalsIgnoringCase(key, QLatin1StringView("mix")))
        return ParsedPath{family, *channel, false, Parameter::level, 0};
    if (equalsIgnoringCase(key, QLatin1StringView("mute")))
        return ParsedPath{family, *channel, false, Parameter::mute, 0};
    if (equalsIgnoringCase(key, QLatin1StringView("stereoindex")))
        return ParsedPath{family, *channel, true, Parameter::level, 0};
    if (family == 'i' && key.size() > 3 && equalsIgnoringCase(key.first(3), QLatin1StringView("fx."))) {
        const QStringView fx = key.sliced(3);
        const qsizetype end = fx.indexOf(u'.');
        if (end <= 0)
            return std::nullopt;
        const auto send = smallNumber(fx.first(end));
        const QStringView what = fx.sliced(end + 1);
        if (!send)
            return std::nullopt;
        if (equalsIgnoringCase(what, QLatin1StringView("value")))
            return ParsedPath{family, *channel, false, Parameter::sendLevel, *send};
        if (equalsIgnoringCase(what, QLatin1StringView("mute")))
            return ParsedPath{family, *channel, false, Parameter::sendMute, *send};
    }
    return std::nullopt;
}

// Where each kind of block sits in a meter frame: the header counts them in this order, and
// each kind has its own block size (the mixer's own frames: inputs, player and line 6 bytes,
// sub groups and FX 7, aux buses and the two masters 5).
enum Section { inputSection, playerSection, subSection, fxSection, auxSection, masterSection, lineSection };
constexpr std::array<int, 7> kBlockSizes{6, 6, 7, 7, 5, 5, 6};

}  // namespace

SoundcraftUiWebSocketDriver::SoundcraftUiWebSocketDriver(Timing timing, Clock now, QObject* parent)
    : MixerDriver(parent)
    , _timing(timing)
    , _now(now ? std::move(now) : Clock([] { return std::chrono::steady_clock::now(); }))
{
}

SoundcraftUiWebSocketDriver::~SoundcraftUiWebSocketDriver() = default;

// The result serves both as the path to send and as the key that handleLine compares with incoming
// lowered paths, so it must stay lower case. Input 1 gives i.0.mix; an effects send with index 3
// and busIndex 2 gives i.2.fx.1.value.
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
        return {};  // the mixer's "m." parameters have no mute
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
    // Whole values come out without a point, so 1 becomes 1.0 and 0 becomes 0.0.
    if (!text.contains(QLatin1Char('.')))
        text += QStringLiteral(".0");
    return text;
}

int SoundcraftUiWebSocketDriver::channelCount(char family) const
{
    const auto& info = MixerModelInfo::of(_model);
    switch (family) {
    case 'i':
        return info.inputCount;
    case 'l':
        return info.lineInputCount;
    case 'p':
        return info.playerCount;
    case 'a':
        return info.busCount;
    case 'f':
        return info.fxReturnCount;
    case 'm':
        return 1;
    default:
        return 0;
    }
}

bool SoundcraftUiWebSocketDriver::isInputChannel(qint64 channel) const
{
    return channel >= 0 && channel < channelCount('i');
}

std::optional<int> SoundcraftUiWebSocketDriver::partnerOf(char family, int channel) const
{
    const auto it = _links.constFind(channelId(family, channel));
    return it == _links.constEnd() ? std::nullopt : std::optional<int>(*it);
}

std::optional<int> SoundcraftUiWebSocketDriver::stereoPartner(int channel) const { return partnerOf('i', channel); }

qsizetype SoundcraftUiWebSocketDriver::cachedChannelCount() const { return _values.size() + _links.size(); }

std::optional<Key> SoundcraftUiWebSocketDriver::levelKey(const MixerFaderDefinition& d) const
{
    if (!isMixerFaderAvailable(_model, d))
        return std::nullopt;
    const int n = d.index - 1;
    switch (d.kind) {
    case MixerFaderKind::input:
        return makeKey('i', n, Parameter::level);
    case MixerFaderKind::main:
        return makeKey('m', 0, Parameter::level);
    case MixerFaderKind::bus:
        return makeKey('a', n, Parameter::level);
    case MixerFaderKind::fxReturn:
        return makeKey('f', n, Parameter::level);
    case MixerFaderKind::auxInput:
        return makeKey('l', n, Parameter::level);
    case MixerFaderKind::fxSend:
        return makeKey('i', n, Parameter::sendLevel, d.busIndex - 1);
    }
    return std::nullopt;
}

std::optional<Key> SoundcraftUiWebSocketDriver::muteKey(const MixerFaderDefinition& d) const
{
    const auto level = levelKey(d);
    if (!level || !mixerFaderHasMute(_model, d.kind))
        return std::nullopt;
    const Parameter mute = keyParameter(*level) == Parameter::sendLevel ? Parameter::sendMute : Parameter::mute;
    return makeKey(keyFamily(*level), keyChannel(*level), mute, keySend(*level));
}

std::optional<Key> SoundcraftUiWebSocketDriver::partnerKey(Key key) const
{
    const char family = keyFamily(key);
    if (!linkable(family))
        return std::nullopt;
    const auto partner = partnerOf(family, keyChannel(key));
    if (!partner)
        return std::nullopt;
    return makeKey(family, *partner, keyParameter(key), keySend(key));
}

void SoundcraftUiWebSocketDriver::track(const MixerFaderDefinition& definition)
{
    for (const auto& f : registeredFaders())
        if (f.id == definition.id && f == definition)
            return;  // nothing changes: the tables stand
    registerFader(definition);
    _tablesDirty = true;
}

void SoundcraftUiWebSocketDriver::ensureTables()
{
    if (!_tablesDirty)
        return;
    _tablesDirty = false;
    _targets.clear();
    _channelFaders.clear();
    _required.clear();
    _meterTargets.clear();
    for (const auto& f : registeredFaders()) {
        const auto level = levelKey(f);
        if (!level)
            continue;  // the model lacks it: never reported, never waited for
        _targets[*level] << f.id;
        _required.insert(*level);
        if (const auto mute = muteKey(f)) {
            _targets[*mute] << f.id;
            _required.insert(*mute);
        }
        const char family = keyFamily(*level);
        const int channel = keyChannel(*level);
        if (f.kind != MixerFaderKind::fxSend && linkable(family))
            _channelFaders[channelId(family, channel)] << f.id;
        switch (f.kind) {
        case MixerFaderKind::input:
            _meterTargets.push_back({inputSection, channel, f.id});
            break;
        case MixerFaderKind::auxInput:
            _meterTargets.push_back({lineSection, channel, f.id});
            break;
        case MixerFaderKind::bus:
            _meterTargets.push_back({auxSection, channel, f.id});
            break;
        case MixerFaderKind::fxReturn:
            _meterTargets.push_back({fxSection, channel, f.id});
            break;
        case MixerFaderKind::main:
            _meterTargets.push_back({masterSection, -1, f.id});
            break;
        case MixerFaderKind::fxSend:
            break;
        }
    }
    // By place in the frame, then registration order: a frame is walked once, front to back.
    std::stable_sort(_meterTargets.begin(), _meterTargets.end(), [](const MeterTarget& a, const MeterTarget& b) {
        return a.section != b.section ? a.section < b.section : a.channel < b.channel;
    });
    _missing = 0;
    for (Key k : std::as_const(_required))
        if (!_reported.contains(k))
            ++_missing;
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
    if (_silenceTimer)
        _silenceTimer->stop();
    report(false, message);
}

void SoundcraftUiWebSocketDriver::checkSilence()
{
    if (!_connected || !_answering)
        return;
    const auto silent = std::chrono::steady_clock::now() - _lastTraffic;
    if (silent < std::chrono::milliseconds(_timing.silenceTimeoutMs))
        return;
    _answering = false;
    if (_callbacks.onLiveness)
        _callbacks.onLiveness(false);
}

namespace {

// The host as the URL takes it: an address through the one reading of addresses the console
// has, or a host name as typed, resolved by the socket off the main thread. Text of digits and
// dots alone is an address or nothing, so a short or octal form can never reach the resolver.
std::optional<QString> mixerHost(const QString& text)
{
    if (const auto address = parseMixerAddress(text))
        return address->toString();
    const QString host = text.trimmed();
    if (host.isEmpty() || std::all_of(host.cbegin(), host.cend(), [](QChar c) { return c.isDigit() || c == u'.'; }))
        return std::nullopt;
    if (host.contains(u':'))
        return std::nullopt;  // an IPv6 address parseMixerAddress refused, or a port typed into the host
    const QUrl probe(QStringLiteral("ws://") + host + QStringLiteral("/"), QUrl::StrictMode);
    if (!probe.isValid() || probe.host().isEmpty() || probe.host().compare(host, Qt::CaseInsensitive) != 0)
        return std::nullopt;
    return host;
}

}  // namespace

QCoro::Task<> SoundcraftUiWebSocketDriver::connect(MixerConnectionSettings settings, MixerDriverCallbacks callbacks)
{
    QPointer<SoundcraftUiWebSocketDriver> guard(this);
    co_await disconnect();
    if (!guard)
        co_return;
    _callbacks = std::move(callbacks);
    _model = settings.model;
    _tablesDirty = true;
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
    const auto host = mixerHost(settings.host);
    if (host) {
        url.setScheme(QStringLiteral("ws"));
        url.setHost(*host);
        url.setPort(port);
        url.setPath(path);
    }
    if (!host || !url.isValid() || url.host().isEmpty()) {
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
    _answering = true;
    _lastTraffic = std::chrono::steady_clock::now();
    _silenceTimer = new QTimer(this);
    _silenceTimer->setInterval(std::max(10, _timing.silenceTimeoutMs / 5));
    QObject::connect(_silenceTimer, &QTimer::timeout, this, [this] { checkSilence(); });
    _silenceTimer->start();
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
    if (_silenceTimer) {
        _silenceTimer->stop();
        _silenceTimer->deleteLater();
        _silenceTimer = nullptr;
    }
    _connected = false;
    _answering = false;
    _synced = false;
    _syncCheckPending = false;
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
    _tablesDirty = true;
    _links.clear();
    _values.clear();
    _reported.clear();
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

void SoundcraftUiWebSocketDriver::setValue(std::optional<Key> key, const QString& path, double value,
                                           const QString& text)
{
    // Sent before anything is shown: a change that could not be sent is never reported as made.
    send(QStringLiteral("3:::SETD^") + path + QLatin1Char('^') + text);
    if (!key)
        return;
    ensureTables();
    const auto partner = partnerKey(*key);
    if (partner)
        send(QStringLiteral("3:::SETD^") + keyPath(*partner) + QLatin1Char('^') + text);
    store(*key, value, false);
    if (partner)
        store(*partner, value, false);
    deliverPair(*key, value);
}

QCoro::Task<> SoundcraftUiWebSocketDriver::setFader(MixerFaderDefinition definition, double level)
{
    track(definition);
    if (!isMixerFaderAvailable(_model, definition))
        throw MixerError(MixerError::Kind::unsupportedOperation,
                         QStringLiteral("%1 has no %2.").arg(mixerModelDisplayName(_model), definition.displayLabel()));
    const double v = std::isnan(level) ? 0.0 : clamp01(level);
    setValue(levelKey(definition), levelPath(definition), v, formatLevel(v));
    maybeSynced();
    co_return;
}

QCoro::Task<> SoundcraftUiWebSocketDriver::setMute(MixerFaderDefinition definition, bool muted)
{
    track(definition);
    if (!isMixerFaderAvailable(_model, definition))
        throw MixerError(MixerError::Kind::unsupportedOperation,
                         QStringLiteral("%1 has no %2.").arg(mixerModelDisplayName(_model), definition.displayLabel()));
    if (!mixerFaderHasMute(_model, definition.kind))
        throw MixerError(MixerError::Kind::unsupportedOperation,
                         QStringLiteral("%1 has no main mute.").arg(mixerModelDisplayName(_model)));
    setValue(muteKey(definition), mutePath(definition), muted ? 1.0 : 0.0,
             muted ? QStringLiteral("1") : QStringLiteral("0"));
    maybeSynced();
    co_return;
}

QCoro::Task<std::optional<double>> SoundcraftUiWebSocketDriver::getFader(MixerFaderDefinition definition)
{
    track(definition);
    ensureTables();
    const auto level = levelKey(definition);
    if (level) {
        const char family = keyFamily(*level);
        if (definition.kind != MixerFaderKind::fxSend && linkable(family) && _callbacks.onStereoLink)
            _callbacks.onStereoLink(definition.id, partnerOf(family, keyChannel(*level)).has_value());
        if (const auto it = _values.constFind(*level); it != _values.constEnd() && _callbacks.onFaderLevel)
            _callbacks.onFaderLevel(definition.id, *it);
        if (const auto mute = muteKey(definition)) {
            if (const auto it = _values.constFind(*mute); it != _values.constEnd() && _callbacks.onMuteState)
                _callbacks.onMuteState(definition.id, *it >= 0.5);
        }
    }
    maybeSynced();
    co_return std::nullopt;
}

void SoundcraftUiWebSocketDriver::store(Key key, double value, bool fromMixer)
{
    _values.insert(key, value);
    // Only what the mixer reported counts towards the read-back: a value we sent is not yet the
    // mixer's word for it.
    if (fromMixer && !_reported.contains(key)) {
        _reported.insert(key);
        if (!_synced && !_tablesDirty && _required.contains(key))
            --_missing;
    }
}

void SoundcraftUiWebSocketDriver::deliver(Key key, double value)
{
    const auto it = _targets.constFind(key);
    if (it == _targets.constEnd())
        return;
    const QStringList ids = *it;  // a callback may register a fader and so rebuild the tables
    if (isLevel(keyParameter(key))) {
        if (const auto callback = _callbacks.onFaderLevel)
            for (const auto& id : ids)
                callback(id, value);
    } else if (const auto callback = _callbacks.onMuteState) {
        for (const auto& id : ids)
            callback(id, value >= 0.5);
    }
}

void SoundcraftUiWebSocketDriver::deliverPair(Key key, double value)
{
    const auto partner = partnerKey(key);
    // A pair's faders are told lower channel first, whichever side changed.
    if (partner && keyChannel(*partner) < keyChannel(key)) {
        deliver(*partner, value);
        deliver(key, value);
    } else {
        deliver(key, value);
        if (partner)
            deliver(*partner, value);
    }
}

void SoundcraftUiWebSocketDriver::notifyLink(char family, int channel, bool linked)
{
    const auto it = _channelFaders.constFind(channelId(family, channel));
    if (it == _channelFaders.constEnd() || !_callbacks.onStereoLink)
        return;
    const QStringList ids = *it;
    const auto callback = _callbacks.onStereoLink;
    for (const auto& id : ids)
        callback(id, linked);
}

void SoundcraftUiWebSocketDriver::updateStereoLink(char family, int a, int s)
{
    if (const auto old = partnerOf(family, a)) {
        _links.remove(channelId(family, a));
        _links.remove(channelId(family, *old));
        notifyLink(family, *old, false);
    }
    std::optional<int> p;
    // Only channels the mixer has can pair: the last channel has no partner above it.
    if (s == 0)
        p = a + 1;
    else if (s == 1)
        p = a - 1;
    if (p && *p >= 0 && *p < channelCount(family)) {
        if (const auto taken = partnerOf(family, *p)) {
            _links.remove(channelId(family, *p));
            _links.remove(channelId(family, *taken));
            notifyLink(family, *taken, false);
        }
        _links[channelId(family, a)] = *p;
        _links[channelId(family, *p)] = a;
        notifyLink(family, *p, true);
    } else {
        p.reset();
    }
    notifyLink(family, a, p.has_value());
}

void SoundcraftUiWebSocketDriver::replayReadBack()
{
    if (!_synced)
        return;  // the first read-back is still under way and reports itself
    QPointer<SoundcraftUiWebSocketDriver> guard(this);
    ensureTables();
    const QList<MixerFaderDefinition> faders = registeredFaders();
    for (const auto& definition : faders) {
        const auto level = levelKey(definition);
        if (!level)
            continue;
        if (const auto it = _values.constFind(*level); it != _values.constEnd() && _callbacks.onFaderLevel)
            _callbacks.onFaderLevel(definition.id, *it);
        if (!guard)
            return;
        const char family = keyFamily(*level);
        if (definition.kind != MixerFaderKind::fxSend && linkable(family) && _callbacks.onStereoLink)
            _callbacks.onStereoLink(definition.id, partnerOf(family, keyChannel(*level)).has_value());
        if (!guard)
            return;
        if (const auto mute = muteKey(definition)) {
            if (const auto it = _values.constFind(*mute); it != _values.constEnd() && _callbacks.onMuteState)
                _callbacks.onMuteState(definition.id, *it >= 0.5);
        }
        if (!guard)
            return;
    }
    if (_callbacks.onSynced)
        _callbacks.onSynced();
}

void SoundcraftUiWebSocketDriver::maybeSynced()
{
    if (_synced || _syncCheckPending || !_connected || registeredFaders().isEmpty())
        return;
    ensureTables();
    if (_missing > 0)
        return;
    // Checked again from the event loop: faders registered in the same breath count too.
    _syncCheckPending = true;
    const quint64 generation = _generation;
    QTimer::singleShot(0, this, [this, generation] {
        if (generation != _generation)
            return;
        _syncCheckPending = false;
        if (_synced || !_connected)
            return;
        ensureTables();
        if (_missing > 0)
            return;
        _synced = true;
        if (_callbacks.onSynced)
            _callbacks.onSynced();
    });
}

void SoundcraftUiWebSocketDriver::handleMessage(const QString& message)
{
    _lastTraffic = std::chrono::steady_clock::now();
    if (_connected && !_answering) {
        _answering = true;
        QPointer<SoundcraftUiWebSocketDriver> alive(this);
        if (_callbacks.onLiveness)
            _callbacks.onLiveness(true);
        if (!alive)
            return;
        // Answering again on the same socket: the mixer never says its whole state twice on one
        // connection, and everything it changed meanwhile follows in order, so what it said
        // before is still its word. The console dropped its values on the silence and waits for
        // a read-back, which would otherwise never come.
        replayReadBack();
        if (!alive)
            return;
    }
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
    ensureTables();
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
            break;
        rest = rest.sliced(end + 1);
    }
    if (!_synced)
        maybeSynced();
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

    // "SETD^path^value": what the driver follows is found from the path alone, in time that does
    // not grow with the number of faders (the mixer's state on connecting is thousands of lines).
    if (!startsWithAscii(line, u"SETD^"))
        return;
    const QStringView fields = line.sliced(5);
    const qsizetype caret = fields.indexOf(QLatin1Char('^'));
    if (caret < 0)
        return;
    const auto path = parsePath(fields.first(caret));
    if (!path)
        return;
    QStringView valueText = fields.sliced(caret + 1);
    if (const qsizetype more = valueText.indexOf(QLatin1Char('^')); more >= 0)
        valueText = valueText.first(more);
    bool ok = false;
    const double value = valueText.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return;

    // The caches hold only parameters of channels the model has, so a flood of made-up channel
    // numbers cannot grow them.
    if (path->channel >= channelCount(path->family))
        return;
    if (path->stereoIndex) {
        if (linkable(path->family) && std::fabs(value) <= 1e9)
            updateStereoLink(path->family, path->channel, static_cast<int>(std::round(value)));
        return;
    }
    if ((path->what == Parameter::sendLevel || path->what == Parameter::sendMute)
        && path->send >= MixerModelInfo::of(_model).fxCount)
        return;
    const Key key = makeKey(path->family, path->channel, path->what, path->send);
    const double v = isLevel(path->what) ? clamp01(value) : (value >= 0.5 ? 1.0 : 0.0);
    // Only the channel named: the mixer reports each side of a pair itself, and a level copied to
    // the partner would show a value the mixer does not hold for it.
    store(key, v, true);
    deliver(key, v);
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

    // The header counts each kind of block; they follow one another in that order.
    std::array<qsizetype, 7> start{};
    qsizetype offset = 8;
    for (std::size_t s = 0; s < start.size(); ++s) {
        start[s] = offset;
        offset += static_cast<qsizetype>(byteAt(static_cast<qsizetype>(s))) * kBlockSizes[s];
    }
    // A block is read only if the header counts it and the frame holds all of it.
    const auto block = [&](int section, int k) -> qsizetype {
        const auto s = static_cast<std::size_t>(section);
        if (k < 0 || k >= byteAt(section))
            return -1;
        const qsizetype at = start[s] + static_cast<qsizetype>(k) * kBlockSizes[s];
        return at + kBlockSizes[s] <= size ? at : -1;
    };

    ensureTables();
    // A copy: a callback that registers a fader rebuilds the table for the next frame.
    const std::vector<MeterTarget> targets = _meterTargets;
    QPointer<SoundcraftUiWebSocketDriver> guard(this);
    for (const MeterTarget& target : targets) {
        int level = -1;
        switch (target.section) {
        case inputSection:
        case lineSection:
            if (const qsizetype at = block(target.section, target.channel); at >= 0)
                level = byteAt(at + 2);  // post-fader
            break;
        case auxSection:
            if (const qsizetype at = block(target.section, target.channel); at >= 0)
                level = byteAt(at + 1);  // post-fader
            break;
        case fxSection:
            if (const qsizetype at = block(target.section, target.channel); at >= 0)
                level = std::max(byteAt(at + 2), byteAt(at + 3));  // post-fader, the louder side
            break;
        case masterSection:
            for (int side : {0, 1})
                if (const qsizetype at = block(masterSection, side); at >= 0)
                    level = std::max<int>(level, byteAt(at + 1));
            break;
        default:
            break;
        }
        if (level < 0)
            continue;
        _callbacks.onMeterLevel(target.id, kMeterLevels[static_cast<std::size_t>(level)]);
        if (!guard || !_callbacks.onMeterLevel)
            return;
    }
}

}  // namespace vantorel::console
