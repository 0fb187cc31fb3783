#pragma once

#include "console/mixer/mixer_driver.h"
#include "osc/osc_codec.h"

#include <QHostAddress>
#include <QPointer>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class QTimer;
class QUdpSocket;

namespace vantorel::console {

// Periods the tests shrink.
struct XAirOscTiming {
    // A light request (/xinfo) goes out this often, so a quiet mixer still answers something.
    int probeIntervalMs = 1000;
    // Longer than this without a datagram from the mixer is silence, noticed when it runs out
    // (not at the next probe): the operator sees "no answer" after two missed probes and the mixer
    // offline within 3 s of its last answer.
    int silenceLimitMs = 2500;
    // The mixer drops /xremote and meter subscriptions after 10 s; they are renewed before that.
    int renewalIntervalMs = 8000;
    int subscribeDelayMs = 250;
};

// Behringer X Air and Midas MR mixers: OSC over UDP. The link counts as up once the mixer
// identifies itself; a probe every second notices a mixer that went quiet and one that answers
// again, and every (re)connection reads each registered fader's level and mute back before
// reporting the faders synced. Input, bus and main meters come from the /meters/1 batch.
class XAirOscDriver : public MixerDriver {
    Q_OBJECT
public:
    static constexpr int kDefaultPort = 10024;

    using Timing = XAirOscTiming;
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    explicit XAirOscDriver(Timing timing = {}, Clock now = {}, QObject* parent = nullptr);
    ~XAirOscDriver() override;

    QCoro::Task<> connect(MixerConnectionSettings settings, MixerDriverCallbacks callbacks) override;
    QCoro::Task<> disconnect() override;
    QCoro::Task<> setFader(MixerFaderDefinition definition, double level) override;
    QCoro::Task<std::optional<double>> getFader(MixerFaderDefinition definition) override;
    QCoro::Task<> setMute(MixerFaderDefinition definition, bool muted) override;
    std::optional<std::chrono::steady_clock::time_point> lastHeard() const override { return _lastHeard; }
    int probeIntervalMs() const override { return _timing.probeIntervalMs; }

    static QString levelAddress(const MixerFaderDefinition& definition);
    static std::optional<QString> muteAddress(const MixerFaderDefinition& definition);
    // Where the fader's signal sits in the /meters/1 batch (16 inputs, 5 stereo returns, 6 buses,
    // 4 FX sends, main L/R, monitor L/R); none for what the batch does not carry.
    // A stereo signal (the main mix) has two places; the louder one is shown.
    static std::optional<std::pair<int, int>> meterPositions(const MixerFaderDefinition& definition);
    // A meter value (signed 1/256 dB) as a level 0..1 on a scale from -60 dB to 0 dBFS.
    static double meterLevel(std::int16_t value);

    int mixerPort() const { return _mixerPort; }
    // The local port datagrams leave from; 0 while closed.
    quint16 localPort() const;

private:
    // Level and mute address of one registered fader and whether each still awaits its read-back.
    struct FaderWire {
        std::string level;
        std::string mute;     // "" when the kind has none
        int meter = -1;       // position in /meters/1, -1 when none
        int meterRight = -1;  // the right side of a stereo signal, shown as the louder of the two
        bool levelPending = false;
        bool mutePending = false;
    };

    void send(const std::string& address, const std::vector<channels::Value>& arguments = {});
    void receivePending();
    void handleDatagram(const QByteArray& data);
    void handleMeters(const osc::OscMessage& message);
    void probeTick();
    // Marks the mixer silent once its limit ran out; false when the driver went meanwhile.
    bool checkSilence();
    void renewSubscriptions();
    // Marks every registered fader as awaiting its read-back and asks for it.
    void startSync();
    void query(FaderWire& wire);
    void syncedIfDone();
    void heard();
    void report(bool connected, const QString& message);
    std::size_t registerWithAddresses(const MixerFaderDefinition& definition);

    const Timing _timing;
    const Clock _now;
    QUdpSocket* _socket = nullptr;
    std::optional<QHostAddress> _mixerAddress;
    int _mixerPort = kDefaultPort;
    std::optional<MixerConnectionSettings> _settings;
    MixerDriverCallbacks _callbacks;
    QTimer* _probeTimer = nullptr;
    // Fires when the silence limit runs out between two probes.
    QTimer* _silenceCheck = nullptr;
    std::optional<std::chrono::steady_clock::time_point> _lastHeard;
    std::chrono::steady_clock::time_point _lastRenewal;
    bool _identified = false;
    bool _answering = false;
    bool _syncing = false;
    bool _failureReported = false;
    std::vector<FaderWire> _wires;  // by registry position
    // Bumped by disconnect so a connect paused at its await knows it was overtaken.
    quint64 _generation = 0;
};

}  // namespace vantorel::console
