#pragma once

#include <QHostAddress>
#include <QString>
#include <QStringView>

#include <optional>

namespace vantorel::console {

// Reads a mixer address the way the administrator who typed it reads it: an IPv4 address is
// four decimal numbers 0..255 separated by dots (a leading zero is still decimal, so
// "192.168.1.010" is .10, never octal .8), or an IPv6 address. Short and octal forms that the
// socket libraries accept ("1" as 0.0.0.1) and host names are refused, so a typo can never mean
// another host. Surrounding white space is ignored. Both drivers connect through this and the
// mixer settings save checks with it.
std::optional<QHostAddress> parseMixerAddress(QStringView text);

// The error for a host parseMixerAddress refuses.
QString invalidMixerAddressMessage(const QString& host);

}  // namespace vantorel::console
