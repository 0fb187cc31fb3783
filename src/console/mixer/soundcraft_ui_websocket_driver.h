#pragma once

#include "console/mixer/mixer_driver.h"

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QTimer;
class QWebSocket;

namespace vantorel::console {

// Periods the tests shrink.
struct SoundcraftUiTiming {
    int keepAliveIntervalMs = 1000;
    int openTimeoutMs = 8000;
    // How long disconnect waits for the close handshake before dropping the socket.
    int closeTimeoutMs = 2000;
    // A mixer sends meter frames many times a second and a heartbeat every second: this long
    // without a message while the socket stands, it is reported as not answering (well inside
    // the 3 s an operator may see a silent mixer as live).
    int silenceTimeoutMs = 2500;
};

// Soundcraft Ui mixers: text lines over the mixer's own WebSocket. Keeps the last value the
// mixer reported for every fader parameter the model has, follows the stereo links of inputs,
// line inputs, player channels and aux buses (a change to one side of a pair is sent to both, as
// the mixer's own web app does), and decodes meter frames. Main thread only.
//
// Resync: every connection starts with empty caches and the mixer's whole state; once at least
// one fader is registered and every registered fader's level (and mute, where it has one) has
// arrived, onSynced is called once, from the event loop, so faders registered one after another
// without returning to the loop (the console's read-back on connecting) are all waited for. A
// fader the model lacks is never waited for.
class SoundcraftUiWebSocketDriver : public MixerDriver {
    Q_OBJECT
public:
    static constexpr int kDefaultPort = 80;
    using Timing = SoundcraftUiTiming;
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    explicit SoundcraftUiWebSocketDriver(Timing timing = {}, Clock now = {}, QObject* parent = nullptr);
    ~SoundcraftUiWebSocketDriver() override;

    QCoro::Task<> connect(MixerConnectionSettings settings, MixerDriverCallbacks callbacks) override;
    QCoro::Task<> disconnect() override;
    // Both refuse a fader the model lacks, and setMute one without a mute (the main), with an
    // unsupported-operation error; nothing is sent or reported then.
    QCoro::Task<> setFader(MixerFaderDefinition definition, double level) override;
    QCoro::Task<std::optional<double>> getFader(MixerFaderDefinition definition) override;
    QCoro::Task<> setMute(MixerFaderDefinition definition, bool muted) override;
    std::optional<std::chrono::steady_clock::time_point> lastHeard() const override
    {
        if (_lastTraffic == std::chrono::steady_clock::time_point{})
            return std::nullopt;
        return _lastTraffic;
    }
    int probeIntervalMs() const override { return _timing.keepAliveIntervalMs; }

    static QString levelPath(const MixerFaderDefinition& definition);
    // Empty for a fader without a mute.
    static QString mutePath(const MixerFaderDefinition& definition);
    // The shortest decimal that reads back to the same double, with ".0" for whole numbers.
    static QString formatLevel(double level);

    // One WebSocket text message from the mixer; public so the decoder can be driven directly.
    void handleMessage(const QString& message);
    // The text after "VU2^".
    void handleMeterFrame(QStringView base64);

    bool isConnected() const { return _connected; }
    // Whether the connection stands and the mixer was heard from within the silence timeout.
    bool isAnswering() const { return _connected && _answering; }
    bool isSynced() const { return _synced; }
    // Zero-based partner of a zero-based input channel, if linked.
    std::optional<int> stereoPartner(int channel) const;
    // Whether a zero-based input channel exists on the connected model.
    bool isInputChannel(qint64 channel) const;
    // How many parameter values and link ends the caches hold, for the bounds tests.
    qsizetype cachedChannelCount() const;

    // A mixer parameter the driver follows, as one number: a family letter (i, l, p, a, f, m),
    // a zero-based channel, what it is and, for an FX send, the zero-based FX.
    enum class Parameter : quint8 { level, mute, sendLevel, sendMute };
    using Key = quint64;

private:
    void send(const QString& text);
    void report(bool connected, const QString& message);
    void socketEnded(const QString& message);
    // `now` is the message's arrival: every line of one message shares it.
    void handleLine(QStringView line, std::chrono::steady_clock::time_point now);
    void handleMeterFrame(QStringView base64, std::chrono::steady_clock::time_point now);
    void checkSilence();

    // The fader tables, rebuilt after the registry changed: which faders a parameter reaches,
    // which faders sit on a channel (for link reports), what the sync waits for, the meters.
    void track(const MixerFaderDefinition& definition);
    void ensureTables();
    std::optional<Key> levelKey(const MixerFaderDefinition& d) const;
    std::optional<Key> muteKey(const MixerFaderDefinition& d) const;
    int channelCount(char family) const;
    std::optional<int> partnerOf(char family, int channel) const;
    // The partner's key for a parameter of a linked channel (an FX send follows its input).
    std::optional<Key> partnerKey(Key key) const;
    void store(Key key, double value, bool fromMixer);
    void deliver(Key key, double value);
    void deliverPair(Key key, double value);
    void notifyLink(char family, int channel, bool linked);
    void updateStereoLink(char family, int channel, int stereoIndex);
    void maybeSynced();
    // Tells the cached state of the registered faders again and reports the read-back done.
    void replayReadBack();
    void setValue(std::optional<Key> key, const QString& path, double value, const QString& text);

    struct MeterTarget {
        int section;  // position of the block kind in the frame: 0 inputs ... 6 line inputs
        int channel;  // zero-based; -1 for the main, which reads both master blocks
        QString id;
    };

    const Timing _timing;
    const Clock _now;
    QWebSocket* _socket = nullptr;
    bool _connected = false;
    bool _answering = false;
    bool _synced = false;
    bool _syncCheckPending = false;
    MixerModel _model = MixerModel::soundcraftUi24R;
    MixerDriverCallbacks _callbacks;
    QTimer* _keepAliveTimer = nullptr;
    QTimer* _silenceTimer = nullptr;
    std::chrono::steady_clock::time_point _lastTraffic;
    // Partner channel by family and channel, both ends of a pair.
    QHash<quint32, int> _links;
    QHash<Key, double> _values;
    // What the mixer itself reported since the connection.
    QSet<Key> _reported;

    bool _tablesDirty = true;
    QHash<Key, QStringList> _targets;
    QHash<quint32, QStringList> _channelFaders;
    QSet<Key> _required;
    qsizetype _missing = 0;
    std::vector<MeterTarget> _meterTargets;

    std::optional<std::chrono::steady_clock::time_point> _lastMessageTime;
    std::optional<std::chrono::steady_clock::time_point> _lastMeterFrameTime;
    std::optional<std::chrono::steady_clock::time_point> _lastNonMeterDiagnosticTime;
    std::optional<std::chrono::steady_clock::time_point> _lastPayloadDiagnosticTime;
    quint64 _generation = 0;
};

}  // namespace vantorel::console
