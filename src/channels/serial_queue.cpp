#include "channels/serial_queue.h"

#include <QMetaObject>

namespace vantorel::channels {

SerialQueue::SerialQueue(const QString& label)
    : _thread(new QThread)
    , _worker(new QObject)
{
    _thread->setObjectName(label);
    _worker->moveToThread(_thread);
    _thread->start();
}

SerialQueue::~SerialQueue()
{
    // Queued jobs run before the quit request, which is queued behind them.
    QMetaObject::invokeMethod(
        _worker, [t = _thread] { t->quit(); }, Qt::QueuedConnection);
    _thread->wait();
    delete _worker;
    delete _thread;
}

void SerialQueue::post(std::function<void()> job)
{
    QMetaObject::invokeMethod(_worker, std::move(job), Qt::QueuedConnection);
}

}  // namespace vantorel::channels
