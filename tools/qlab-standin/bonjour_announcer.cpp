/*
 * Announces one service name under two DNS-SD types, TCP and UDP, and reports the outcome through
 * Qt signals. start() registers each type and watches its socket with a notifier; when the socket
 * becomes readable, DNSServiceProcessResult runs registeredCallback, which passes the answer to
 * answered(). Results therefore arrive only while the event loop runs, after start() has returned.
 */
#include "bonjour_announcer.h"

#include <dns_sd.h>

#include <arpa/inet.h>

namespace qlabstandin {

namespace {

// Both registrations share one callback, so each carries its own type to tell the answers apart.
struct Context {
    BonjourAnnouncer* announcer;
    QString type;
};

void DNSSD_API registeredCallback(DNSServiceRef, DNSServiceFlags, DNSServiceErrorType error, const char* name,
                                  const char*, const char*, void* context)
{
    auto* c = static_cast<Context*>(context);
    c->announcer->answered(c->type, error, QString::fromUtf8(name ? name : ""));
}

}  // namespace

BonjourAnnouncer::BonjourAnnouncer(QObject* parent)
    : QObject(parent)
{
}

BonjourAnnouncer::~BonjourAnnouncer()
{
    // The notifier goes first because deallocating the ref closes the socket it watches.
    for (auto& r : _registrations) {
        r->notifier.reset();
        if (r->ref)
            DNSServiceRefDeallocate(static_cast<DNSServiceRef>(r->ref));
    }
}

bool BonjourAnnouncer::start(const QString& name, std::uint16_t port, std::uint32_t interfaceIndex, QString* error)
{
    // The compatibility library warns on stderr at every use; the stand-in means to use it.
    qputenv("AVAHI_COMPAT_NOWARN", "1");
    // A DNS-SD instance name is a single DNS label, which holds at most 63 bytes, so the cut is
    // made on UTF-8 bytes, not characters.
    const QByteArray utf8Name = name.toUtf8().left(63);
    for (const char* type : {"_qlab._tcp", "_qlab._udp"}) {
        auto r = std::make_unique<Registration>();
        r->type = QString::fromLatin1(type);
        // Lives as long as the announcer: the callback may come at any later loop turn.
        auto* context = new Context{this, r->type};
        // destroyed is emitted from the QObject destructor, after ~BonjourAnnouncer has released
        // the refs, so no callback can still reach the context.
        connect(this, &QObject::destroyed, [context] { delete context; });
        DNSServiceRef ref = nullptr;
        const DNSServiceErrorType result
            = DNSServiceRegister(&ref, 0, interfaceIndex, utf8Name.constData(), type, nullptr, nullptr, htons(port), 0,
                                 nullptr, registeredCallback, context);
        if (result != kDNSServiceErr_NoError) {
            *error = QStringLiteral("DNS-SD error %1 for %2").arg(result).arg(r->type);
            // A type registered before the failing one stays announced until the announcer is
            // destroyed.
            return false;
        }
        r->ref = ref;
        const int fd = DNSServiceRefSockFD(ref);
        if (fd >= 0) {
            r->notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
            // The raw pointer stays valid when the unique_ptr moves into _registrations, since the
            // object itself does not move. On a processing error the lambda turns the notifier
            // off, or a broken socket could wake the loop again and again.
            Registration* raw = r.get();
            connect(r->notifier.get(), &QSocketNotifier::activated, this, [raw] {
                if (raw->ref && DNSServiceProcessResult(static_cast<DNSServiceRef>(raw->ref)) != kDNSServiceErr_NoError)
                    raw->notifier->setEnabled(false);
            });
        }
        _registrations.push_back(std::move(r));
    }
    return true;
}

// The name is the one the daemon reports, which can differ from the requested one after a
// conflict.
void BonjourAnnouncer::answered(const QString& type, int error, const QString& name)
{
    if (error == kDNSServiceErr_NoError)
        emit registered(type, name);
    else
        emit failed(type, error);
}

}  // namespace qlabstandin
