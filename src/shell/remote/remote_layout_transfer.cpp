/*
 * Sends a layout as a timed series of datagrams. The packets are built in the constructor; start()
 * sends the first, and each expiry of the single-shot timer sends the next or, after the last,
 * finishes. An encoding or send failure also goes to finish(), the one place that runs the
 * completion, without telling it whether the transfer succeeded.
 */
#include "shell/remote/remote_layout_transfer.h"

#include "channels/log.h"
#include "shell/remote/remote_json.h"

#include <QUuid>

namespace vantorel::shell {

using channels::Value;

RemoteLayoutTransfer::RemoteLayoutTransfer(QByteArray layout, QString name, Send send, std::function<void()> completion,
                                           int pacingMs, QObject* parent)
    : QObject(parent)
    , _name(std::move(name))
    , _packets(buildPackets(layout, _name, newTransferId()))
    , _send(std::move(send))
    , _completion(std::move(completion))
{
    _pause.setSingleShot(true);
    // A coarse timer may fire up to 5 % late, which over a hundred packets is the whole margin.
    _pause.setTimerType(Qt::PreciseTimer);
    _pause.setInterval(pacingMs);
    connect(&_pause, &QTimer::timeout, this, [this] {
        if (_next < _packets.size())
            sendPacket(_next);
        else
            finish();
    });
}

QString RemoteLayoutTransfer::newTransferId() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(); }

std::vector<Value> RemoteLayoutTransfer::buildPackets(const QByteArray& layout, const QString& name,
                                                      const QString& transferId)
{
    const std::string id = transferId.toStdString();
    const qsizetype byteCount = layout.size();
    // Rounds up: 2000 bytes give (2000 + 899) / 900 = 3 chunks, of 900, 900 and 200 bytes. An
    // empty layout gives 0, leaving just the start and end packets.
    const qsizetype chunks = (byteCount + kChunkSize - 1) / kChunkSize;
    std::vector<Value> packets;
    packets.reserve(static_cast<std::size_t>(chunks) + 2);

    Value start = Value::object();
    start["type"] = "layoutStart";
    start["transferId"] = id;
    start["name"] = name.toStdString();
    start["totalChunks"] = static_cast<std::int64_t>(chunks);
    start["byteCount"] = static_cast<std::int64_t>(byteCount);
    packets.push_back(std::move(start));
    for (qsizetype index = 0; index < chunks; ++index) {
        // Each chunk is encoded by itself. 900 is divisible by 3, so a full chunk becomes 1200
        // characters without padding.
        const QByteArray data = layout.mid(index * kChunkSize, kChunkSize).toBase64();
        Value chunk = Value::object();
        chunk["type"] = "layoutChunk";
        chunk["transferId"] = id;
        chunk["index"] = static_cast<std::int64_t>(index);
        chunk["data"] = data.toStdString();
        packets.push_back(std::move(chunk));
    }
    Value end = Value::object();
    end["type"] = "layoutEnd";
    end["transferId"] = id;
    packets.push_back(std::move(end));
    return packets;
}

void RemoteLayoutTransfer::start()
{
    log::native(QStringLiteral("Vantorel: Sending layout %1 in %2 UDP packets.").arg(_name).arg(_packets.size()));
    // A failure on the first packet runs the completion before start() returns.
    sendPacket(0);
}

void RemoteLayoutTransfer::sendPacket(std::size_t index)
{
    const auto datagram = remotejson::writeCompact(_packets[index]);
    if (!datagram) {
        log::native(QStringLiteral("Vantorel: Could not encode a layout packet."));
        finish();
        return;
    }
    if (const auto error = _send(*datagram)) {
        log::native(QStringLiteral("Vantorel: Layout packet send failed: %1").arg(*error));
        finish();
        return;
    }
    // The pause follows every packet, the last one too, before the next step runs.
    _next = index + 1;
    _pause.start();
}

void RemoteLayoutTransfer::finish()
{
    _pause.stop();
    // Moved out and cleared first, so a further finish() has nothing left to run. Deletion is
    // deferred to the event loop, so the object still exists while the completion and the calling
    // code run.
    auto completion = std::move(_completion);
    _completion = nullptr;
    deleteLater();
    if (completion)
        completion();
}

}  // namespace vantorel::shell
