/*
 * Turns DNS-SD browse and resolve calls into Qt-style callbacks. start() opens a browse whose
 * socket the event loop watches; an added service reaches browsed() through a C callback, which
 * starts a resolve, and the reply to that ends in resolved(), where onFound gets the result. The C
 * callbacks run inside DNSServiceProcessResult, so nothing is reported until the event loop turns.
 * Resolves stay open in _resolves until the destructor, so one service may be reported more than
 * once.
 */
#include "bonjour_browser.h"

#include <dns_sd.h>

#include <arpa/inet.h>

namespace {

void DNSSD_API browseReply(DNSServiceRef, DNSServiceFlags flags, uint32_t interfaceIndex, DNSServiceErrorType error,
                           const char* name, const char* type, const char* domain, void* context)
{
    auto* self = static_cast<BonjourBrowser*>(context);
    if (error != kDNSServiceErr_NoError) {
        if (self->onError)
            self->onError(QStringLiteral("browse failed (DNS-SD error %1)").arg(error));
        return;
    }
    // A reply without the Add flag says that a service went away; it is dropped, so listeners hear
    // of arrivals only.
    if (flags & kDNSServiceFlagsAdd)
        self->browsed(name, type, domain, interfaceIndex);
}

void DNSSD_API resolveReply(DNSServiceRef, DNSServiceFlags, uint32_t, DNSServiceErrorType error, const char*,
                            const char* host, uint16_t port, uint16_t txtLength, const unsigned char* txt,
                            void* context)
{
    auto* resolve = static_cast<BonjourBrowser::Resolve*>(context);
    if (error != kDNSServiceErr_NoError) {
        if (resolve->browser->onError)
            resolve->browser->onError(QStringLiteral("resolve failed (DNS-SD error %1)").arg(error));
        return;
    }
    // DNS-SD hands the port over in network byte order: 54013 reads as 64978 on a little-endian
    // machine until ntohs swaps it.
    resolve->browser->resolved(resolve->name, host, ntohs(port), txt, txtLength);
}

}  // namespace

BonjourBrowser::~BonjourBrowser()
{
    // A notifier must go before its ref, because deallocating the ref closes the socket that the
    // notifier watches.
    _browseNotifier.reset();
    for (auto& resolve : _resolves) {
        resolve->notifier.reset();
        DNSServiceRefDeallocate(static_cast<DNSServiceRef>(resolve->ref));
    }
    if (_browse)
        DNSServiceRefDeallocate(static_cast<DNSServiceRef>(_browse));
}

void BonjourBrowser::watch(void* ref, std::unique_ptr<QSocketNotifier>& notifier)
{
    notifier = std::make_unique<QSocketNotifier>(DNSServiceRefSockFD(static_cast<DNSServiceRef>(ref)),
                                                 QSocketNotifier::Read);
    connect(notifier.get(), &QSocketNotifier::activated, this,
            [ref] { DNSServiceProcessResult(static_cast<DNSServiceRef>(ref)); });
}

bool BonjourBrowser::start(const QString& type, QString* error)
{
    DNSServiceRef ref = nullptr;
    const QByteArray t = type.toUtf8();
    const DNSServiceErrorType result = DNSServiceBrowse(&ref, 0, 0, t.constData(), nullptr, browseReply, this);
    if (result != kDNSServiceErr_NoError) {
        *error = QStringLiteral("browse failed (DNS-SD error %1)").arg(result);
        return false;
    }
    _browse = ref;
    watch(_browse, _browseNotifier);
    return true;
}

void BonjourBrowser::browsed(const char* name, const char* type, const char* domain, uint32_t interfaceIndex)
{
    // Held by pointer because DNS-SD keeps this address as the callback's context: _resolves may
    // move its elements as it grows, but the Resolve itself stays put.
    auto resolve = std::make_unique<Resolve>();
    resolve->browser = this;
    resolve->name = QString::fromUtf8(name);
    DNSServiceRef ref = nullptr;
    if (DNSServiceResolve(&ref, 0, interfaceIndex, name, type, domain, resolveReply, resolve.get())
        != kDNSServiceErr_NoError) {
        if (onError)
            onError(QStringLiteral("resolve failed"));
        return;
    }
    resolve->ref = ref;
    watch(ref, resolve->notifier);
    _resolves.push_back(std::move(resolve));
}

void BonjourBrowser::resolved(const QString& name, const char* host, quint16 port, const unsigned char* txt,
                              int txtLength)
{
    Found found;
    found.name = name;
    found.hostTarget = QString::fromUtf8(host);
    found.port = port;
    const uint16_t count = TXTRecordGetCount(static_cast<uint16_t>(txtLength), txt);
    for (uint16_t i = 0; i < count; ++i) {
        // A TXT item is at most 255 bytes, so any key fits with its terminator. A key without a
        // value yields a null pointer and is stored as an empty string.
        char key[256] = {};
        uint8_t valueLength = 0;
        const void* value = nullptr;
        if (TXTRecordGetItemAtIndex(static_cast<uint16_t>(txtLength), txt, i, sizeof key, key, &valueLength, &value)
            == kDNSServiceErr_NoError)
            found.txt.insert(QString::fromUtf8(key),
                             QString::fromUtf8(static_cast<const char*>(value), value ? valueLength : 0));
    }
    if (onFound)
        onFound(found);
}
