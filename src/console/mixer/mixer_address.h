#pragma once

#include <QHostAddress>
#include <QHostInfo>
#include <QString>
#include <QStringView>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace vantorel::console {

// Reads a numeric mixer address the way the administrator who typed it reads it: an IPv4
// address is four decimal numbers 0..255 separated by dots (a leading zero is still decimal, so
// "192.168.1.010" is .10, never octal .8), or an IPv6 address. Short and octal forms that the
// socket libraries accept ("1" as 0.0.0.1) are refused, so a typo can never mean another host.
// Surrounding white space is ignored. Both drivers connect through this.
std::optional<QHostAddress> parseMixerAddress(QStringView text);

// Whether `text` is a host name the mixer may be reached by: dot-separated labels of letters,
// digits and hyphens. A name whose last label is a number ("10.1", "0x7f") is refused: the
// resolver would read it as one of the short numeric forms.
bool isMixerHostName(QStringView text);

// What the settings accept as a mixer host: a numeric address or a host name.
inline bool isAcceptableMixerHost(QStringView text) { return parseMixerAddress(text) || isMixerHostName(text); }

// The error for a host neither form accepts.
QString invalidMixerAddressMessage(const QString& host);

// Looks a name up; the default asks the system resolver off the main thread (QHostInfo).
using MixerHostLookup = std::function<QCoro::Task<QHostInfo>(QString name)>;

// The address to connect to: a numeric host as typed, a host name through `lookup` (IPv4
// first, as the mixers speak it). Throws MixerError (invalidAddress) with the reason when the
// host is malformed, the name does not resolve, or the lookup takes longer than `timeoutMs`.
QCoro::Task<QHostAddress> resolveMixerHost(QString host, MixerHostLookup lookup = {}, int timeoutMs = 5000);

}  // namespace vantorel::console
