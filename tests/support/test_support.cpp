/*
 * Implements the waiting helpers and the log capture. The waits run the calling thread's event
 * loop in short slices with tiny sleeps between them, so timers and queued calls progress without
 * a busy loop. The capture registers a sink and guards its lists with a mutex, so lines may arrive
 * from another thread while a test reads.
 */
#include "support/test_support.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>

namespace vtest {

// The condition is checked before any event runs, so one that already holds returns at once. It is
// asked again after the deadline, so a change made in the last slice still counts.
bool pumpUntil(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return done();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

void pumpFor(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
}

namespace detail {
// The flag is a reference into await()'s outcome, which settle() sets while events run here.
// Giving up is silent; the caller has to look at the outcome.
void pumpUntilSettled(const bool& done)
{
    QElapsedTimer timer;
    timer.start();
    while (!done && timer.elapsed() < 60000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (!done)
            QThread::usleep(200);
    }
}
}  // namespace detail

LogCapture::LogCapture(bool quiet)
{
    if (quiet)
        vantorel::log::setQuiet(true);
    // The sink holds this object's address, so the destructor must unregister it. Native lines go
    // into both lists.
    _id = vantorel::log::addSink([this](vantorel::log::Kind kind, const QString& line) {
        QMutexLocker lock(&_mutex);
        _lines << line;
        if (kind == vantorel::log::Kind::Native)
            _native << line;
    });
}

LogCapture::~LogCapture()
{
    vantorel::log::removeSink(_id);
    vantorel::log::setQuiet(false);
}

QStringList LogCapture::lines() const
{
    QMutexLocker lock(&_mutex);
    return _lines;
}

QStringList LogCapture::nativeLines() const
{
    QMutexLocker lock(&_mutex);
    return _native;
}

// Counts whole-line matches, duplicates included.
int LogCapture::count(const QString& line) const
{
    QMutexLocker lock(&_mutex);
    return static_cast<int>(_lines.count(line));
}

bool LogCapture::containsPrefix(const QString& prefix) const
{
    QMutexLocker lock(&_mutex);
    for (const auto& l : _lines)
        if (l.startsWith(prefix))
            return true;
    return false;
}

void LogCapture::clear()
{
    QMutexLocker lock(&_mutex);
    _lines.clear();
    _native.clear();
}

QString sourcePath(const QString& relative)
{
    return qEnvironmentVariable("VANTOREL_SOURCE_DIR") + QLatin1Char('/') + relative;
}

QString binaryPath(const QString& relative)
{
    return qEnvironmentVariable("VANTOREL_BINARY_DIR") + QLatin1Char('/') + relative;
}

}  // namespace vtest
