/*
 * Sends each log line to stderr, on Unix also to syslog if it is Native, and then to the
 * registered sinks in ascending id order. One mutex guards the sinks, the id counter and the quiet
 * flag, so lines from several threads come out one after another.
 */
#include "channels/log.h"

#include <QMutex>

#include <cstdio>
#include <map>

#ifdef Q_OS_UNIX
#include <syslog.h>
#endif

namespace vantorel::log {

namespace {
QMutex& mutex()
{
    static QMutex m;
    return m;
}
std::map<int, Sink>& sinks()
{
    static std::map<int, Sink> s;
    return s;
}
int nextId = 1;
bool quietOutput = false;
}  // namespace

void write(Kind kind, const QString& line)
{
    // Held while the sinks run, and QMutex is not recursive: a sink that logs, or adds or removes
    // a sink, would deadlock.
    QMutexLocker lock(&mutex());
    const QByteArray utf8 = line.toUtf8();
    if (!quietOutput) {
        std::fprintf(stderr, "%s\n", utf8.constData());
        std::fflush(stderr);
#ifdef Q_OS_UNIX
        if (kind == Kind::Native) {
            static bool opened = false;
            if (!opened) {
                openlog("Vantorel", LOG_PID, LOG_USER);
                opened = true;
            }
            syslog(LOG_NOTICE, "%s", utf8.constData());
        }
#endif
    }
    for (auto& [id, sink] : sinks())
        sink(kind, line);
}

int addSink(Sink sink)
{
    QMutexLocker lock(&mutex());
    const int id = nextId++;
    sinks()[id] = std::move(sink);
    return id;
}

void removeSink(int id)
{
    QMutexLocker lock(&mutex());
    sinks().erase(id);
}

void setQuiet(bool quiet)
{
    QMutexLocker lock(&mutex());
    quietOutput = quiet;
}

}  // namespace vantorel::log
