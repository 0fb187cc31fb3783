#include "shell/remote/bonjour_advertiser.h"

#include "channels/log.h"

#include <QTextBoundaryFinder>

#include <dns_sd.h>

#include <arpa/inet.h>

#include <utility>

namespace vantorel::shell {

namespace {

// Counts the plain name too, so the last one tried is "Name (10)".
constexpr int kNameAttempts = 10;

void DNSSD_API registered(DNSServiceRef, DNSServiceFlags, DNSServiceErrorType error, const char* name, const char*,
                          const char*, void* context)
{
    auto* advertiser = static_cast<BonjourAdvertiser*>(context);
    if (error == kDNSServiceErr_NoError)
        advertiser->registeredAs(QString::fromUtf8(name));
    advertiser->registrationAnswered(error);
}

}  // namespace

QByteArray BonjourAdvertiser::cutUtf8(const QString& text, qsizetype maximumBytes)
{
    const QByteArray whole = text.toUtf8();
    if (whole.size() <= maximumBytes)
        return whole;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    QByteArray kept;
    qsizetype from = 0;
    while (finder.toNextBoundary() != -1) {
        const qsizetype to = finder.position();
        const QByteArray character = QStringView(text).mid(from, to - from).toUtf8();
        if (kept.size() + character.size() > maximumBytes)
            break;
        kept += character;
        from = to;
    }
    return kept;
}

BonjourAdvertiser::BonjourAdvertiser(QObject* parent)
    : QObject(parent)
{
}

BonjourAdvertiser::~BonjourAdvertiser() { release(); }

void BonjourAdvertiser::release()
{
    // The notifier goes first because it watches the socket that deallocating the reference
    // closes.
    _notifier.reset();
    if (_ref)
        DNSServiceRefDeallocate(static_cast<DNSServiceRef>(_ref));
    _ref = nullptr;
}

// True means only that the request was accepted; a conflict or refusal can still reach
// registrationAnswered() later. error is written only on failure and must then point to a string.
bool BonjourAdvertiser::start(const Service& service, QString* error)
{
    _service = service;
    const int result = registerAs(0);
    if (result != kDNSServiceErr_NoError) {
        *error = QStringLiteral("Bonjour registration failed (DNS-SD error %1).").arg(result);
        return false;
    }
    return true;
}

int BonjourAdvertiser::registerAs(int attempt)
{
    release();
    _attempt = attempt;
    TXTRecordRef txt;
    TXTRecordCreate(&txt, 0, nullptr);
    for (const auto& [key, value] : _service.txt) {
        const QByteArray k = key.toUtf8();
        // A TXT entry holds at most 255 bytes; a longer show name is cut rather than refused.
        const int room = std::max(0, 255 - static_cast<int>(k.size()) - 1);
        const QByteArray v = cutUtf8(value, room);
        TXTRecordSetValue(&txt, k.constData(), static_cast<uint8_t>(v.size()), v.constData());
    }
    // A second computer (or program) with the same name gets "Name (2)", as the system would.
    const QString name = attempt == 0 ? _service.name : QStringLiteral("%1 (%2)").arg(_service.name).arg(attempt + 1);
    // A DNS label holds 63 bytes.
    const QByteArray utf8Name = cutUtf8(name, 63);
    const QByteArray type = _service.type.toUtf8();
    DNSServiceRef ref = nullptr;
    const DNSServiceErrorType result = DNSServiceRegister(
        &ref, 0, _service.interfaceIndex, utf8Name.constData(), type.constData(), nullptr, nullptr,
        htons(_service.port), TXTRecordGetLength(&txt), TXTRecordGetBytesPtr(&txt), registered, this);
    TXTRecordDeallocate(&txt);
    if (result == kDNSServiceErr_NameConflict && attempt + 1 < kNameAttempts)
        return registerAs(attempt + 1);
    if (result != kDNSServiceErr_NoError)
        return result;
    _ref = ref;
    const int fd = DNSServiceRefSockFD(ref);
    if (fd >= 0) {
        _notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        connect(_notifier.get(), &QSocketNotifier::activated, this, [this] { processResult(); });
    }
    return kDNSServiceErr_NoError;
}

void BonjourAdvertiser::registeredAs(const QString& name)
{
    _failing = false;
    // A taken name that was replaced is part of the success, not a failure before it.
    if (_attempt == 0 || name == _service.name)
        log::native(QStringLiteral("Vantorel: Bonjour service registered as %1.").arg(name));
    else
        log::native(QStringLiteral("Vantorel: Bonjour service registered as %1 (%2 is taken on the network).")
                        .arg(name, _service.name));
}

void BonjourAdvertiser::registrationAnswered(int error)
{
    if (error == kDNSServiceErr_NoError)
        return;
    if (error == kDNSServiceErr_NameConflict && _attempt + 1 < kNameAttempts) {
        // Not from inside the registration's own callback: the next name is tried from the loop.
        QMetaObject::invokeMethod(
            this,
            [this, next = _attempt + 1] {
                if (const int refused = registerAs(next); refused != kDNSServiceErr_NoError)
                    logFailure(refused);
            },
            Qt::QueuedConnection);
        return;
    }
    logFailure(error);
}

void BonjourAdvertiser::logFailure(int error)
{
    if (!std::exchange(_failing, true))
        log::native(QStringLiteral("Vantorel: UDP listener waiting: Bonjour registration failed (DNS-SD error %1).")
                        .arg(error));
    // A daemon that restarted forgets every registration: without a new one the console stays
    // off the network for devices that browse, while it goes on answering those that know it.
    // Every name taken is another matter: trying them again changes nothing.
    if (error != kDNSServiceErr_NameConflict)
        retryLater();
}

void BonjourAdvertiser::retryLater()
{
    if (!_retry) {
        _retry = std::make_unique<QTimer>();
        _retry->setSingleShot(true);
        connect(_retry.get(), &QTimer::timeout, this, [this] {
            // From the loop, never inside the registration's own callback: the old one goes here.
            if (const int refused = registerAs(_attempt); refused != kDNSServiceErr_NoError)
                logFailure(refused);
        });
    }
    _retry->start(retryMs);
}

void BonjourAdvertiser::processResult()
{
    if (!_ref)
        return;
    if (DNSServiceProcessResult(static_cast<DNSServiceRef>(_ref)) != kDNSServiceErr_NoError) {
        release();
        logFailure(kDNSServiceErr_Unknown);
    }
}

}  // namespace vantorel::shell
