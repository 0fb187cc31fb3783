/*
 * Turns typed text into a host address or nothing: trimmed text holding a colon goes to Qt's
 * parser and must come out as IPv6, and other text must pass the strict dotted-decimal reader.
 */
#include "console/mixer/mixer_address.h"

#include <QList>

namespace vantorel::console {

namespace {

std::optional<QHostAddress> parseIPv4(QStringView text)
{
    const QList<QStringView> parts = text.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return std::nullopt;
    quint32 value = 0;
    for (QStringView part : parts) {
        // Three digits at most also keep n at 999 or less, so it cannot overflow before the range
        // test.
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

}  // namespace

std::optional<QHostAddress> parseMixerAddress(QStringView text)
{
    const QStringView host = text.trimmed();
    if (host.isEmpty())
        return std::nullopt;
    if (!host.contains(QLatin1Char(':')))
        return parseIPv4(host);
    QHostAddress address;
    if (!address.setAddress(host.toString()) || address.protocol() != QAbstractSocket::IPv6Protocol)
        return std::nullopt;
    return address;
}

QString invalidMixerAddressMessage(const QString& host)
{
    return QStringLiteral("Invalid mixer IP address: \"") + host + QLatin1Char('"');
}

}  // namespace vantorel::console
