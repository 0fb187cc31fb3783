#pragma once

#include "channels/log.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>
#include <type_traits>

namespace vtest {

// Runs the event loop until `done` answers true or `timeoutMs` passes; answers `done()`.
bool pumpUntil(const std::function<bool()>& done, int timeoutMs = 5000);
// Runs the event loop for a while (for "nothing else happens" checks).
void pumpFor(int ms);

namespace detail {
template <typename T> struct Outcome {
    std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> value{};
    std::exception_ptr error = nullptr;
    bool done = false;
};

template <typename T> QCoro::Task<> settle(QCoro::Task<T> task, Outcome<T>* out)
{
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            out->value = true;
        } else {
            out->value.emplace(co_await std::move(task));
        }
    } catch (...) {
        out->error = std::current_exception();
    }
    out->done = true;
}

// Pumps until the outcome is in; a task that never finishes fails the test after a minute
// instead of hanging the run.
void pumpUntilSettled(const bool& done);
}  // namespace detail

// Runs a task to completion on the event loop and answers its value; an exception the task
// throws is rethrown here.
template <typename T> T await(QCoro::Task<T>&& task)
{
    detail::Outcome<T> out;
    detail::settle(std::move(task), &out);
    detail::pumpUntilSettled(out.done);
    if (out.error)
        std::rethrow_exception(out.error);
    if constexpr (!std::is_void_v<T>) {
        if (!out.value)
            throw std::runtime_error("task did not finish");
        return std::move(*out.value);
    }
}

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
