/*
 * Runs a TCP listener on the loopback address in a worker thread, so a client that blocks its own
 * thread while waiting can still be answered. Bytes from each connection pass through that
 * connection's SLIP framer and the OSC decoder; the decoded message is recorded as a line of text,
 * then answered by the current script or, with none set, by `qlabSession`. The listener and its
 * sockets belong to the worker thread, so other threads reach them by posting work to `_context`.
 * The script and the recorded lines are shared under `_mutex`.
 */
#pragma once

#include "osc/osc_codec.h"
#include "osc/slip_framer.h"

#include <QHostAddress>
#include <QMutex>
#include <QMutexLocker>
#include <QSemaphore>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

namespace vtest {

// A QLab that answers over TCP with SLIP framing on its own thread (the client blocks the thread
// that calls it), following a script: by default as QLab answers a connect, alwaysReply and
// thump; `answer` may send anything instead, well formed or not.
class FakeQLabServer {
public:
    using Message = vantorel::osc::OscMessage;
    // Raw bytes to write for one message received (already framed); empty: say nothing.
    using Script = std::function<QByteArray(const Message&)>;

    FakeQLabServer()
    {
        // Functors posted with `_context` as their target run on the thread it belongs to, so it
        // has to move before anything is posted.
        _context.moveToThread(&_thread);
        _thread.start();
        QSemaphore ready;
        QMetaObject::invokeMethod(
            &_context,
            [this, &ready] {
                // Created inside the posted functor so that the listener, and later its sockets,
                // belong to the worker thread.
                _server = new QTcpServer(&_context);
                // Port 0 lets the system pick a free port, which is known only after `listen`.
                _server->listen(QHostAddress::LocalHost, 0);
                port = _server->serverPort();
                QObject::connect(_server, &QTcpServer::newConnection, &_context, [this] { accept(); });
                ready.release();
            },
            Qt::QueuedConnection);
        // Holds the constructor until `port` is set and the listener is up, so a test can connect
        // at once. It also keeps `ready` alive while the functor refers to it.
        ready.acquire();
    }
    ~FakeQLabServer()
    {
        // The listener and its child sockets must be deleted on their own thread while its event
        // loop still runs, hence the blocking call before `quit`.
        QMetaObject::invokeMethod(
            &_context, [this] { delete _server; }, Qt::BlockingQueuedConnection);
        _thread.quit();
        _thread.wait();
    }

    // A reply as QLab writes it: "/reply" + the address, one JSON text.
    static QByteArray reply(const std::string& address, const std::string& status, const std::string& dataJson = {})
    {
        // `dataJson` goes in as raw JSON, so a string needs its own quotes. With no data,
        // "/alwaysReply" and "ok" give {"address":"/alwaysReply","status":"ok"}, sent to
        // "/reply/alwaysReply".
        std::string json = R"({"address":")" + address + R"(","status":")" + status + '"';
        if (!dataJson.empty())
            json += R"(,"data":)" + dataJson;
        json += '}';
        return frame("/reply" + address, {vantorel::channels::Value(json)});
    }
    static QByteArray frame(const std::string& address, const std::vector<vantorel::channels::Value>& arguments = {})
    {
        return vantorel::osc::SlipFramer::encode(vantorel::osc::OscCodec::encode(address, arguments));
    }
    // QLab's own answers to the session messages; none for everything else.
    static QByteArray qlabSession(const Message& m, const std::string& connectAnswer = R"("ok:view|edit|control")")
    {
        if (m.address.ends_with("/connect"))
            return reply(m.address, "ok", connectAnswer);
        if (m.address == "/alwaysReply")
            return reply(m.address, "ok");
        if (m.address.ends_with("/thump"))
            return reply(m.address, "ok", R"("thump")");
        // An empty array writes nothing, which is how "/updates" goes unanswered.
        return {};
    }

    void setScript(Script script)
    {
        QMutexLocker lock(&_mutex);
        _script = std::move(script);
    }
    std::vector<std::string> received() const
    {
        QMutexLocker lock(&_mutex);
        return _received;
    }
    int connections() const { return _connections.load(); }
    // Sends bytes to every connected client (updates, junk).
    void push(QByteArray bytes)
    {
        // Returns before the bytes are written; the functor holds its own copy of them.
        QMetaObject::invokeMethod(
            &_context,
            [this, bytes] {
                for (QTcpSocket* s : _server->findChildren<QTcpSocket*>())
                    s->write(bytes);
            },
            Qt::QueuedConnection);
    }
    void closeAll()
    {
        // Waits until the sockets are aborted, so it must not be called from a script: that runs
        // on the server's thread and would wait for itself.
        QMetaObject::invokeMethod(
            &_context,
            [this] {
                for (QTcpSocket* s : _server->findChildren<QTcpSocket*>())
                    s->abort();
            },
            Qt::BlockingQueuedConnection);
    }

    quint16 port = 0;

private:
    void accept()
    {
        while (QTcpSocket* socket = _server->nextPendingConnection()) {
            ++_connections;
            // One framer per connection, shared with the handler so it lasts from one read to the
            // next and clients' bytes do not mix.
            auto framer = std::make_shared<vantorel::osc::SlipFramer>();
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, framer] {
                for (const QByteArray& packet : framer->feed(socket->readAll())) {
                    Message m;
                    try {
                        m = vantorel::osc::OscCodec::decode(packet);
                    } catch (...) {
                        // A packet that does not decode is neither recorded nor answered; the ones
                        // after it still are.
                        continue;
                    }
                    Script script;
                    {
                        // Recorded before the answer is written, so a client that has its answer
                        // will find its message in `received`.
                        QMutexLocker lock(&_mutex);
                        std::string line = m.address;
                        for (const auto& a : m.arguments)
                            if (const auto* text = std::get_if<std::string>(&a))
                                line += " " + *text;
                            else if (const auto* i = std::get_if<std::int32_t>(&a))
                                line += " " + std::to_string(*i);
                            else
                                line += " " + std::to_string(std::get<double>(a));
                        _received.push_back(line);
                        script = _script;
                    }
                    // The script is called on a copy with the mutex released, so it may itself
                    // call `received` or `setScript`.
                    const QByteArray answer = script ? script(m) : qlabSession(m);
                    if (!answer.isEmpty())
                        socket->write(answer);
                }
            });
        }
    }

    QThread _thread;
    QObject _context;
    QTcpServer* _server = nullptr;
    mutable QMutex _mutex;
    Script _script;
    std::vector<std::string> _received;
    std::atomic<int> _connections{0};
};

}  // namespace vtest
