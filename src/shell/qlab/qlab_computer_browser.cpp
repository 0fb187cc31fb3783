/*
 * Keeps a live list of the QLab computers on the network. Each DNS-SD reference gets a socket
 * notifier; when its socket turns readable, DNSServiceProcessResult runs the C callback, which
 * calls back into the browser. An announcement enters the name with port 0 and starts a resolve,
 * and the resolve's answer fills in host and port. The maps and lists have no lock, so callbacks
 * and callers must share one thread.
 */
#include "shell/qlab/qlab_computer_browser.h"

#include <dns_sd.h>

#include <arpa/inet.h>

#include <algorithm>

namespace vantorel::shell {

// One lookup on its way. Its address is the callback's context, so it lives behind a pointer and
// stays put when `_resolves` grows.
struct QLabComputerBrowser::Resolve {
    QLabComputerBrowser* browser = nullptr;
    QString name;
    DNSServiceRef ref = nullptr;
    std::unique_ptr<QSocketNotifier> notifier;
};

namespace {

// Names and hosts come from the network: kept to a sane length.
constexpr qsizetype kMaxText = 255;
// Names still waiting for their resolve count too: with 64 known, a 65th is ignored.
constexpr std::size_t kMaxComputers = 64;

void DNSSD_API browseReply(DNSServiceRef, DNSServiceFlags flags, uint32_t interfaceIndex, DNSServiceErrorType error,
                           const char* name, const char* type, const char* domain, void* context)
{
    if (error == kDNSServiceErr_NoError)
        static_cast<QLabComputerBrowser*>(context)->browsed(flags & kDNSServiceFlagsAdd, name, type, domain,
                                                            interfaceIndex);
}

void DNSSD_API resolveReply(DNSServiceRef, DNSServiceFlags, uint32_t, DNSServiceErrorType error, const char*,
                            const char* host, uint16_t port, uint16_t, const unsigned char*, void* context)
{
    auto* resolve = static_cast<QLabComputerBrowser::Resolve*>(context);
    // DNS-SD hands the port over in network byte order.
    if (error == kDNSServiceErr_NoError)
        resolve->browser->resolved(resolve->name, host, ntohs(port));
}

}  // namespace

QLabComputerBrowser::QLabComputerBrowser(QObject* parent)
    : QObject(parent)
{
}

QLabComputerBrowser::~QLabComputerBrowser()
{
    // Notifiers go before their references: deallocating a reference closes the socket that its
    // notifier watches.
    _browseNotifier.reset();
    for (auto& resolve : _resolves) {
        resolve->notifier.reset();
        DNSServiceRefDeallocate(resolve->ref);
    }
    if (_browse)
        DNSServiceRefDeallocate(static_cast<DNSServiceRef>(_browse));
}

void QLabComputerBrowser::watch(void* ref, std::unique_ptr<QSocketNotifier>& notifier)
{
    // The lambda below keeps the bare reference, so the notifier must be disabled or gone before
    // that reference is freed.
    notifier = std::make_unique<QSocketNotifier>(DNSServiceRefSockFD(static_cast<DNSServiceRef>(ref)),
                                                 QSocketNotifier::Read);
    connect(notifier.get(), &QSocketNotifier::activated, this,
            [ref] { DNSServiceProcessResult(static_cast<DNSServiceRef>(ref)); });
}

std::optional<QString> QLabComputerBrowser::start()
{
    if (_browse)
        return std::nullopt;
    DNSServiceRef ref = nullptr;
    const DNSServiceErrorType result = DNSServiceBrowse(&ref, 0, 0, "_qlab._tcp", nullptr, browseReply, this);
    if (result != kDNSServiceErr_NoError)
        return QStringLiteral("Bonjour is not available on this computer (DNS-SD error %1).").arg(result);
    // Set only on success: after a failure `_browse` stays null and the next call tries again.
    _browse = ref;
    watch(_browse, _browseNotifier);
    return std::nullopt;
}

std::vector<QLabComputerBrowser::Computer> QLabComputerBrowser::computers() const
{
    std::vector<Computer> list;
    // Port 0 marks a computer that was announced but has not been resolved yet.
    for (const auto& [name, computer] : _found)
        if (computer.port != 0)
            list.push_back(computer);
    return list;
}

void QLabComputerBrowser::browsed(bool added, const char* name, const char* type, const char* domain,
                                  uint32_t interfaceIndex)
{
    const QString key = QString::fromUtf8(name).left(kMaxText);
    if (!added) {
        _found.erase(key);
        return;
    }
    // A name already known is not resolved again, for instance when it is announced on a second
    // interface.
    if (_found.contains(key) || _found.size() >= kMaxComputers)
        return;
    _found[key] = Computer{key, {}, 0};
    auto resolve = std::make_unique<Resolve>();
    resolve->browser = this;
    resolve->name = key;
    if (DNSServiceResolve(&resolve->ref, 0, interfaceIndex, name, type, domain, resolveReply, resolve.get())
        != kDNSServiceErr_NoError)
        return;
    watch(resolve->ref, resolve->notifier);
    _resolves.push_back(std::move(resolve));
}

void QLabComputerBrowser::resolved(const QString& name, const char* host, quint16 port)
{
    // The computer may have been withdrawn while its resolve was under way; the answer is then
    // dropped.
    const auto it = _found.find(name);
    if (it == _found.end())
        return;
    QString target = QString::fromUtf8(host).left(kMaxText);
    // DNS-SD gives a fully qualified host: "mac.local." is stored as "mac.local".
    if (target.endsWith(QLatin1Char('.')))
        target.chop(1);
    it->second.host = target;
    it->second.port = port;
    // One answer is enough: the resolve ends.
    const auto done = std::find_if(_resolves.begin(), _resolves.end(), [&](const auto& r) { return r->name == name; });
    if (done != _resolves.end()) {
        // Ownership leaves the vector first, so that erasing the slot does not free the object
        // whose callback is running.
        Resolve* finished = done->release();
        _resolves.erase(done);
        // No further result may be processed for this reference before the queued release below.
        finished->notifier->setEnabled(false);
        // Freed on the next turn: this runs inside that ref's own callback and its notifier's.
        QMetaObject::invokeMethod(
            this,
            [finished] {
                finished->notifier.reset();
                DNSServiceRefDeallocate(finished->ref);
                delete finished;
            },
            Qt::QueuedConnection);
    }
}

}  // namespace vantorel::shell
