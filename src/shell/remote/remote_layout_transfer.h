#pragma once

#include "channels/value.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <optional>
#include <vector>

namespace vantorel::shell {

// One layout transfer to one device: a start packet, the layout text in numbered Base64 chunks
// of 900 bytes, an end packet, paced `pacingMs` apart with no acknowledgement. It works on its
// own copy of the layout, so storing a new one meanwhile is safe. Discovery queue only; deletes
// itself after running `completion` exactly once.
class RemoteLayoutTransfer : public QObject {
    Q_OBJECT
public:
    static constexpr int kChunkSize = 900;

    // Sends one datagram; none on success, else the error's description.
    using Send = std::function<std::optional<QString>(const QByteArray& datagram)>;

    RemoteLayoutTransfer(QByteArray layout, QString name, Send send, std::function<void()> completion, int pacingMs,
                         QObject* parent);

    // The packets of a transfer, in order; public for the tests.
    static std::vector<channels::Value> buildPackets(const QByteArray& layout, const QString& name,
                                                     const QString& transferId);
    static QString newTransferId();

    void start();
    int packetCount() const { return static_cast<int>(_packets.size()); }
    const QString& name() const { return _name; }

private:
    void sendPacket(std::size_t index);
    void finish();

    QString _name;
    std::vector<channels::Value> _packets;
    Send _send;
    std::function<void()> _completion;
    QTimer _pause;
    std::size_t _next = 0;
};

}  // namespace vantorel::shell
