/*
 * Turns what was typed as the mixer host into one address to connect to. A numeric form is tried
 * first and is answered without any lookup; what is left has to pass as a host name before the
 * resolver is asked, so a mistyped number ends in an error and not in some other host. The
 * refusals on that path are thrown as MixerError of one kind, with a text that tells them apart.
 */
#include "console/mixer/mixer_address.h"

#include "console/mixer/mixer_driver.h"

#include <QList>
#include <QObject>
#include <qcoro/qcorosignal.h>

#include <algorithm>
#include <chrono>

namespace vantorel::console {

namespace {

std::optional<QHostAddress> parseIPv4(QStringView text)
{
    const QList<QStringView> parts = text.split(QLatin1Char('.'));
    // The split keeps empty parts, so "1..2.3" passes this count and is refused by the empty check
    // in the loop.
    if (parts.size() != 4)
        return std::nullopt;
    quint32 value = 0;
    for (QStringView part : parts) {
        // Three digits at most keep n at 999 or less, so it cannot overflow before the range
        // check. "010" becomes 10, as the loop multiplies by ten whatever the first digit is.
        if (part.isEmpty() || part.size() > 3)
            return std::nullopt;
        int n = 0;
        for (QChar c : part) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return std::nullopt;
            n = n * 10 + (c.unicode() - u'0');
        }
        if (n > 255)
            return std::nullopt;
        value = (value << 8) | static_cast<quint32>(n);
    }
    return QHostAddress(value);
}

bool isAsciiLetterOrDigit(QChar c)
{
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
        || (c >= QLatin1Char('0') && c <= QLatin1Char('9'));
}

// A label the resolver would take as a number: decimal digits, or 0x and hex digits.
bool isNumericLabel(QStringView label)
{
    QStringView digits = label;
    bool hex = false;
    if (digits.size() >= 2 && digits[0] == QLatin1Char('0')
        && (digits[1] == QLatin1Char('x') || digits[1] == QLatin1Char('X'))) {
        digits = digits.mid(2);
        hex = true;
    }
    for (QChar c : digits) {
        const bool decimal = c >= QLatin1Char('0') && c <= QLatin1Char('9');
        const bool hexLetter
            = (c >= QLatin1Char('a') && c <= QLatin1Char('f')) || (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
        if (!decimal && !(hex && hexLetter))
            return false;
    }
    // A bare "0x" gets here with no digits left and also counts as a number.
    return true;
}

// Carries one lookup's answer into the coroutine that waits for it.
class HostLookupReply : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
signals:
    void finished(const QHostInfo& info);
};

}  // namespace

std::optional<QHostAddress> parseMixerAddress(QStringView text)
{
    const QStringView host = text.trimmed();
    if (host.isEmpty())
        return std::nullopt;
    // Text without a colon does not reach setAddress, so parseIPv4 has the last word on short
    // forms such as "10.1".
    if (!host.contains(QLatin1Char(':')))
        return parseIPv4(host);
    QHostAddress address;
    if (!address.setAddress(host.toString()) || address.protocol() != QAbstractSocket::IPv6Protocol)
        return std::nullopt;
    return address;
}

bool isMixerHostName(QStringView text)
{
    QStringView name = text.trimmed();
    if (name.endsWith(QLatin1Char('.')))
        name.chop(1);  // the root, as in "mixer.local."
    if (name.isEmpty() || name.size() > 253)
        return false;
    const QList<QStringView> labels = name.split(QLatin1Char('.'));
    for (QStringView label : labels) {
        if (label.isEmpty() || label.size() > 63 || label.front() == QLatin1Char('-')
            || label.back() == QLatin1Char('-'))
            return false;
        for (QChar c : label)
            if (!isAsciiLetterOrDigit(c) && c != QLatin1Char('-'))
                return false;
    }
    // "10.1" ends in "1" and is refused, while "10.x1" ends in a label that is no number and
    // passes.
    return !isNumericLabel(labels.back());
}

QString invalidMixerAddressMessage(const QString& host)
{
    return QStringLiteral("Invalid mixer IP address: \"") + host + QLatin1Char('"');
}

QCoro::Task<QHostAddress> resolveMixerHost(QString host, MixerHostLookup lookup, int timeoutMs)
{
    const QString trimmed = host.trimmed();
    if (const auto numeric = parseMixerAddress(trimmed))
        co_return *numeric;
    if (!isMixerHostName(trimmed))
        throw MixerError(MixerError::Kind::invalidAddress, invalidMixerAddressMessage(host));

    QHostInfo info;
    if (lookup) {
        auto answering = lookup(trimmed);
        info = co_await std::move(answering);
    } else {
        // A resolver that hangs (no DNS server answering) must not hold the connection forever.
        HostLookupReply reply;
        // The reply is also the context object: once it is destroyed with the coroutine's frame,
        // Qt no longer runs the lambda that refers to it.
        const int id = QHostInfo::lookupHost(trimmed, &reply,
                                             [&reply](const QHostInfo& answer) { emit reply.finished(answer); });
        auto waiting = qCoro(&reply, &HostLookupReply::finished, std::chrono::milliseconds(timeoutMs));
        const auto answer = co_await std::move(waiting);
        // An empty optional means the timeout passed; the lookup is aborted because nobody waits
        // for its answer any more.
        if (!answer) {
            QHostInfo::abortHostLookup(id);
            throw MixerError(MixerError::Kind::invalidAddress,
                             QStringLiteral("Mixer host name \"%1\" did not resolve within %2 s")
                                 .arg(trimmed)
                                 .arg(timeoutMs / 1000.0));
        }
        info = *answer;
    }
    if (info.error() != QHostInfo::NoError || info.addresses().isEmpty()) {
        const QString reason = info.error() == QHostInfo::HostNotFound || info.addresses().isEmpty()
            ? QStringLiteral("no such host")
            : info.errorString();
        throw MixerError(MixerError::Kind::invalidAddress,
                         QStringLiteral("Mixer host name \"%1\" could not be resolved: %2").arg(trimmed, reason));
    }
    QList<QHostAddress> addresses = info.addresses();
    // Only the front is used: [v6a, v4a, v4b] becomes [v4a, v4b, v6a], so v4a is returned. With no
    // IPv4 address the order stays and the resolver's first one is taken.
    std::stable_partition(addresses.begin(), addresses.end(),
                          [](const QHostAddress& a) { return a.protocol() == QAbstractSocket::IPv4Protocol; });
    co_return addresses.front();
}

}  // namespace vantorel::console

#include "mixer_address.moc"
