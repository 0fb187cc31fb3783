#include "channels/serial_queue.h"

#include <QCoreApplication>
#include <QEvent>

namespace vantorel::channels {

SerialQueue::SerialQueue(const QString& label)
    : _thread(QThread::create([this] { work(); }))
{
    _thread->setObjectName(label);
    _thread->start();
}

SerialQueue::~SerialQueue()
{
    {
        std::lock_guard lock(_mutex);
        _stopping = true;
    }
    _posted.notify_one();
    _thread->wait();
    delete _thread;
}

void SerialQueue::post(std::function<void()> job)
{
    {
        std::lock_guard lock(_mutex);
        _jobs.push_back(std::move(job));
    }
    _posted.notify_one();
}

void SerialQueue::work()
{
    std::unique_lock lock(_mutex);
    while (true) {
        _posted.wait(lock, [this] { return _stopping || !_jobs.empty(); });
        // Queued jobs run before the stop request takes effect.
        if (_jobs.empty())
            return;
        std::function<void()> job = std::move(_jobs.front());
        _jobs.pop_front();
        lock.unlock();
        job();
        // Without an event loop, what Qt posted to this thread's objects (a socket's queued
        // notices, a deleteLater) is delivered here, between jobs.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        lock.lock();
    }
}

}  // namespace vantorel::channels
