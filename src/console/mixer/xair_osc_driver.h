#pragma once

#include "console/mixer/mixer_driver.h"

#include <QHostAddress>
#include <QPointer>

#include <chrono>
#include <functional>
#include <optional>
#include <string>

class QTimer;
class QUdpSocket;

namespace vantorel::console {

// Periods the tests shrink.
struct XAirOscTiming {
    int healthCheckIntervalMs = 8000;
    // More than this without an identification reply is a loss.
    std::chrono::microseconds identificationLoss{24'000'000};
    int subscribeDelayMs = 250;
};

// Behringer X Air and Midas MR mixers: OSC over UDP. The link counts as up only while the mixer
// answers /xinfo; a health timer renews the push subscription and notices a mixer that went quiet.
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

    static QString levelAddress(const MixerFaderDefinition& definition);
    static std::optional<QString> muteAddress(const MixerFaderDefinition& definition);

    int mixerPort() const { return _mixerPort; }
    // The local port datagrams leave from; 0 while closed.
    quint16 localPort() const;

private:
    void send(const std::string& address, const std::vector<channels::Value>& arguments = {});
    void receivePending();
    void handleDatagram(const QByteArray& data);
    void healthTick();
    void report(bool connected, const QString& message);
    void registerWithAddresses(const MixerFaderDefinition& definition);

    const Timing _timing;
    const Clock _now;
    QUdpSocket* _socket = nullptr;
    std::optional<QHostAddress> _mixerAddress;
    int _mixerPort = kDefaultPort;
    std::optional<MixerConnectionSettings> _settings;
    MixerDriverCallbacks _callbacks;
    QTimer* _healthTimer = nullptr;
    std::optional<std::chrono::steady_clock::time_point> _lastIdentification;
    bool _lossReported = false;
    bool _identifiedSinceConnect = false;
    // Level and mute address of each registered fader, by registry position ("" when none).
    std::vector<std::pair<std::string, std::string>> _addresses;
    // Bumped by disconnect so a connect paused at its await knows it was overtaken.
    quint64 _generation = 0;
};

}  // namespace vantorel::console
