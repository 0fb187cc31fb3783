#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

namespace qlabstandin {

// Announces the stand-in as QLab announces itself: `_qlab._tcp` and `_qlab._udp` in `local.`,
// through the DNS-SD API (Avahi's compatibility library here). Registrations end with the object.
class BonjourAnnouncer : public QObject {
    Q_OBJECT
public:
    explicit BonjourAnnouncer(QObject* parent = nullptr);
    ~BonjourAnnouncer() override;

    // False with `error` set when no daemon takes the registration.
    bool start(const QString& name, std::uint16_t port, std::uint32_t interfaceIndex, QString* error);

    // DNS-SD's answer for one registration: the name it holds, or an error.
    void answered(const QString& type, int error, const QString& name);

signals:
    void registered(const QString& type, const QString& name);
    void failed(const QString& type, int error);

private:
    struct Registration {
        void* ref = nullptr;  // DNSServiceRef
        std::unique_ptr<QSocketNotifier> notifier;
        QString type;
    };
    std::vector<std::unique_ptr<Registration>> _registrations;
};

}  // namespace qlabstandin
