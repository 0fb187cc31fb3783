#pragma once

#include "channels/log.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <qcoro/qcorotask.h>

#include <functional>

namespace vtest {

// Runs the event loop until `done` answers true or `timeoutMs` passes; answers `done()`.
bool pumpUntil(const std::function<bool()>& done, int timeoutMs = 5000);
// Runs the event loop for a while (for "nothing else happens" checks).
void pumpFor(int ms);

// Runs a task to completion on a nested event loop and answers its value.
template <typename T>
T await(QCoro::Task<T>&& task)
{
    return QCoro::waitFor(std::move(task));
}
inline void await(QCoro::Task<>&& task) { QCoro::waitFor(std::move(task)); }

// Collects log lines while it lives.
class LogCapture {
public:
    explicit LogCapture(bool quiet = true);
    ~LogCapture();
    QStringList lines() const;
    QStringList nativeLines() const;
    int count(const QString& line) const;
    bool contains(const QString& line) const { return count(line) > 0; }
    bool containsPrefix(const QString& prefix) const;
    void clear();

private:
    mutable QMutex _mutex;
    QStringList _lines;
    QStringList _native;
    int _id;
};

// Path of a file in the source tree (tests/…, tools/…).
QString sourcePath(const QString& relative);
// Path of a built program.
QString binaryPath(const QString& relative);

}  // namespace vtest
