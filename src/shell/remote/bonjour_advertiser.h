#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace vantorel::shell {

// One Bonjour registration through the DNS-SD API (native on macOS, Avahi's compatibility
// library on Linux): a service name, type and TXT record in the default domain. Lives on the
// discovery queue; the registration ends with the object.
class BonjourAdvertiser : public QObject {
    Q_OBJECT
public:
    struct Service {
        QString name;
        QString type;
        quint16 port = 0;
        std::vector<std::pair<QString, QString>> txt;
        // 0 registers on every interface; tests pin it to the loopback interface.
        std::uint32_t interfaceIndex = 0;
    };

    explicit BonjourAdvertiser(QObject* parent = nullptr);
    ~BonjourAdvertiser() override;

    // Starts the registration; false with `error` set when the daemon refuses it at once.
    bool start(const Service& service, QString* error);

    // DNS-SD's answer to the registration.
    void registrationAnswered(int error);
    void registeredAs(const QString& name);

    // The UTF-8 text of `text`, cut to at most `maximumBytes` at a character's start, so a long
    // name or show loses whole characters and never ends in half of one. A character here is
    // what a reader sees (a letter with its combining marks): cutting between them would change
    // the last letter instead of leaving it out.
    static QByteArray cutUtf8(const QString& text, qsizetype maximumBytes);

    // How long after the daemon dropped the registration (it restarted, say) it is made again,
    // and again until the daemon takes it.
    int retryMs = 2000;

private:
    // Registers under the service's name, or its n-th alternative when another service holds it.
    int registerAs(int attempt);
    void processResult();
    void release();
    void logFailure(int error);
    void retryLater();

    bool _failing = false;  // said once per outage
    std::unique_ptr<QTimer> _retry;

    Service _service;
    int _attempt = 0;
    void* _ref = nullptr;  // DNSServiceRef
    std::unique_ptr<QSocketNotifier> _notifier;
};

}  // namespace vantorel::shell
