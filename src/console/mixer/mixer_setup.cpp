#include "console/mixer/mixer_setup.h"

#include "console/mixer/mixer_address.h"

namespace vantorel::console {

std::variant<QString, MixerConnectionSettings> validateMixerSetup(const MixerSetupForm& form)
{
    const QString host = form.host.trimmed();
    const QString portText = form.port.trimmed();
    if (host.isEmpty())
        return QStringLiteral("Enter the mixer IP address first.");
    // A blank port means the model family's default.
    std::optional<int> port;
    if (!portText.isEmpty()) {
        bool ok = false;
        const int value = portText.toInt(&ok, 10);
        if (!ok || value < 1 || value > 65535)
            return QStringLiteral("Mixer port must be between 1 and 65535.");
        port = value;
    }
    // Refused here, where it was typed, rather than by every later connection attempt. A name is
    // looked up when connecting: it may well resolve only on the show network.
    if (!isAcceptableMixerHost(host))
        return invalidMixerAddressMessage(host);
    return MixerConnectionSettings{form.model, host, QStringLiteral("/"), port};
}

}  // namespace vantorel::console
