#pragma once

#include "console/mixer/mixer_driver.h"

#include <QHash>
#include <QPointer>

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
};

// Soundcraft Ui mixers: text lines over the mixer's own WebSocket. Mirrors input levels, mutes
// and stereo links in caches (so a linked pair moves together) and decodes meter frames.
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
    QCoro::Task<> setFader(MixerFaderDefinition definition, double level) override;
    QCoro::Task<std::optional<double>> getFader(MixerFaderDefinition definition) override;
    QCoro::Task<> setMute(MixerFaderDefinition definition, bool muted) override;

    static QString levelPath(const MixerFaderDefinition& definition);
    static QString mutePath(const MixerFaderDefinition& definition);
    // The shortest decimal that reads back to the same double, with ".0" for whole numbers.
    static QString formatLevel(double level);

    // One WebSocket text message from the mixer; public so the decoder can be driven directly.
    void handleMessage(const QString& message);
    // The text after "VU2^".
    void handleMeterFrame(QStringView base64);

    bool isConnected() const { return _connected; }
    // Zero-based partner of a zero-based input channel, if linked.
    std::optional<int> stereoPartner(int channel) const;
    // Whether a zero-based input channel exists on the connected model.
    bool isInputChannel(qint64 channel) const;
    // How many input channels the caches hold something for, for the bounds tests.
    qsizetype cachedChannelCount() const { return _inputLevels.size() + _inputMutes.size() + _stereoLinks.size(); }

private:
    void send(const QString& text);
    void report(bool connected, const QString& message);
    void socketEnded(const QString& message);
    // `now` is the message's arrival: every line of one message shares it.
    void handleLine(QStringView line, std::chrono::steady_clock::time_point now);
    void handleMeterFrame(QStringView base64, std::chrono::steady_clock::time_point now);
    void emitInputLevel(int channel, double level);
    void emitInputMute(int channel, bool muted);
    void notifyInputLink(int channel, bool linked);
    void updateStereoLink(int channel, int stereoIndex);
    void unlink(int channel);
    // The input faders that show a meter, by channel and then in registration order, so a frame
    // walks them once and stops at the first channel it does not carry.
    struct MeterTarget {
        int channel;
        QString id;
    };
    using MeterTargets = std::vector<MeterTarget>;
    std::shared_ptr<const MeterTargets> meterTargets();

    const Timing _timing;
    const Clock _now;
    QWebSocket* _socket = nullptr;
    bool _connected = false;
    MixerModel _model = MixerModel::soundcraftUi24R;
    MixerDriverCallbacks _callbacks;
    QTimer* _keepAliveTimer = nullptr;
    QHash<int, int> _stereoLinks;
    QHash<int, double> _inputLevels;
    QHash<int, bool> _inputMutes;
    std::optional<std::chrono::steady_clock::time_point> _lastMessageTime;
    std::optional<std::chrono::steady_clock::time_point> _lastMeterFrameTime;
    std::optional<std::chrono::steady_clock::time_point> _lastNonMeterDiagnosticTime;
    std::optional<std::chrono::steady_clock::time_point> _lastPayloadDiagnosticTime;
    quint64 _generation = 0;
    // Built from the registry, again whenever it changed since: a copy of a QList shares its
    // storage until either side is modified, so a registration shows as no longer shared.
    QList<MixerFaderDefinition> _meterTargetsSource;
    std::shared_ptr<const MeterTargets> _meterTargets;
};

}  // namespace vantorel::console
