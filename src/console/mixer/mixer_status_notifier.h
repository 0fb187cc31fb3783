#pragma once

#include <QObject>
#include <QString>

namespace vantorel::console {

// The connection status as the administration screen shows it. Immutable.
struct MixerStatusSnapshot {
    // Live: the mixer answers and its faders were read back.
    bool connected = false;
    // An attempt runs, or the faders are being read back.
    bool connecting = false;
    QString message = QStringLiteral("No mixer configured");
    QString endpoint = QStringLiteral("No mixer configured");
    // A connection stands, whether live, reading back or with the mixer silent: it can be closed.
    bool established = false;

    bool operator==(const MixerStatusSnapshot&) const = default;
};

// Holds the latest snapshot; observers hear every new one, equal or not.
class MixerStatusNotifier : public QObject {
    Q_OBJECT
public:
    explicit MixerStatusNotifier(QObject* parent = nullptr);

    const MixerStatusSnapshot& value() const { return _value; }
    void setValue(MixerStatusSnapshot snapshot);

signals:
    void changed(const vantorel::console::MixerStatusSnapshot& snapshot);

private:
    MixerStatusSnapshot _value;
};

}  // namespace vantorel::console
