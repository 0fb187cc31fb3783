#include "shell/remote/bonjour_advertiser.h"

#include "channels/log.h"

#include <dns_sd.h>

#include <arpa/inet.h>

namespace vantorel::shell {

namespace {

void DNSSD_API registered(DNSServiceRef, DNSServiceFlags, DNSServiceErrorType error, const char* name, const char*,
                          const char*, void*)
{
    if (error != kDNSServiceErr_NoError)
        log::native(QStringLiteral("Vantorel: UDP listener waiting: Bonjour registration failed (DNS-SD error %1).").arg(error));
    else
        log::native(QStringLiteral("Vantorel: Bonjour service registered as %1.").arg(QString::fromUtf8(name)));
}

}  // namespace

BonjourAdvertiser::BonjourAdvertiser(QObject* parent)
    : QObject(parent)
{
}

BonjourAdvertiser::~BonjourAdvertiser()
{
    _notifier.reset();
    if (_ref)
        DNSServiceRefDeallocate(static_cast<DNSServiceRef>(_ref));
}

bool BonjourAdvertiser::start(const Service& service, QString* error)
{
    TXTRecordRef txt;
    TXTRecordCreate(&txt, 0, nullptr);
    for (const auto& [key, value] : service.txt) {
        const QByteArray k = key.toUtf8();
        const QByteArray v = value.toUtf8();
        // A TXT entry holds at most 255 bytes; a longer show name is cut rather than refused.
        const int room = std::max(0, 255 - static_cast<int>(k.size()) - 1);
        TXTRecordSetValue(&txt, k.constData(), static_cast<uint8_t>(std::min<qsizetype>(v.size(), room)), v.constData());
    }
    DNSServiceRef ref = nullptr;
    const QByteArray name = service.name.toUtf8().left(63);
    const QByteArray type = service.type.toUtf8();
    const DNSServiceErrorType result =
        DNSServiceRegister(&ref, 0, service.interfaceIndex, name.constData(), type.constData(), nullptr, nullptr,
                           htons(service.port), TXTRecordGetLength(&txt), TXTRecordGetBytesPtr(&txt), registered, nullptr);
    TXTRecordDeallocate(&txt);
    if (result != kDNSServiceErr_NoError) {
        *error = QStringLiteral("Bonjour registration failed (DNS-SD error %1).").arg(result);
        return false;
    }
    _ref = ref;
    const int fd = DNSServiceRefSockFD(ref);
    if (fd >= 0) {
        _notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        connect(_notifier.get(), &QSocketNotifier::activated, this, [this] { processResult(); });
    }
    return true;
}

void BonjourAdvertiser::processResult()
{
    if (!_ref)
        return;
    if (DNSServiceProcessResult(static_cast<DNSServiceRef>(_ref)) != kDNSServiceErr_NoError) {
        _notifier.reset();
        DNSServiceRefDeallocate(static_cast<DNSServiceRef>(_ref));
        _ref = nullptr;
    }
}

}  // namespace vantorel::shell
