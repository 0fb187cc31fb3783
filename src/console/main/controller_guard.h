#pragma once

// How a console coroutine outlives its awaits. The console's coroutines run on the main thread
// and hand it back at every co_await; by the time one resumes, the controller (and the part that
// started it) may have been destroyed: the window closed, a test ended, the program is quitting.
// Such a coroutine must then end without touching either and without telling anybody. And an
// operation that failed tells the operator why, in one line, and logs it.
//
//     QCoro::Task<> Part::openSomething()
//     {
//         const ControllerGuard guard(&_controller, this);
//         try {
//             const auto picked = co_await guard(_controller.platform.filePicker->pickFile(title, kinds));
//             if (!picked)
//                 co_return;
//             co_await guard(load(*picked));
//             _controller.showDocumentMessage(QStringLiteral("Opened."));
//         } catch (const ControllerGone&) {
//             // quietly: nobody is left to tell
//         } catch (const std::exception& e) {
//             guard.report(e, QStringLiteral("Could not open: "), QStringLiteral("Could not open show file: "),
//                          std::bind_front(&VantorelHomeState::showDocumentMessage, &_controller));
//         }
//     }
//
// - `co_await guard(task)` answers what the task answers, or throws `ControllerGone` when a
//   guarded object went while it ran. What the task throws passes through unchanged.
// - `ControllerGone` is not a std::exception, so the `catch (const std::exception&)` that reports
//   failures never takes it for one. Every coroutine that awaits through a guard catches it
//   itself and ends there (`co_return`, or `co_return false` for a question): it must not reach a
//   caller that does not expect it.
// - `guard.report(...)` in a handler logs and shows the failure, unless the objects went.
// - `guard.check()` throws `ControllerGone` where no await is worth wrapping; `if (!guard)` reads
//   the same as before for code that does not throw.

#include "channels/log.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <type_traits>
#include <utility>

namespace vantorel::console {

// Thrown by a guarded await once the controller or the part went meanwhile.
struct ControllerGone { };

// The text of an error as the operator reads it.
inline QString errorText(const std::exception& e) { return QString::fromUtf8(e.what()); }

class ControllerGuard {
public:
    // `part` is the object whose coroutine this is, when it may go before the controller does.
    explicit ControllerGuard(QObject* controller, QObject* part = nullptr)
        : _controller(controller)
        , _part(part)
        , _watchesPart(part != nullptr)
    {
    }

    bool alive() const { return _controller && (!_watchesPart || _part); }
    explicit operator bool() const { return alive(); }

    void check() const
    {
        if (!alive())
            throw ControllerGone{};
    }

    template <typename T> QCoro::Task<T> operator()(QCoro::Task<T> task) const
    {
        return awaitThenCheck(*this, std::move(task));
    }

    // Logs `logLine` + the error's text and passes `message` + the text to `show` (one of the
    // controller's message bars); nothing when a guarded object went.
    template <typename Show>
    void report(const std::exception& e, const QString& logLine, const QString& message, Show&& show) const
    {
        if (!alive())
            return;
        const QString text = errorText(e);
        log::debug(logLine + text);
        std::invoke(std::forward<Show>(show), message + text);
    }

private:
    // A copy of the guard, not a reference to it: the wrapper's frame holds all it needs.
    template <typename T> static QCoro::Task<T> awaitThenCheck(ControllerGuard guard, QCoro::Task<T> task)
    {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            guard.check();
        } else {
            T result = co_await std::move(task);
            guard.check();
            co_return result;
        }
    }

    QPointer<QObject> _controller;
    QPointer<QObject> _part;
    bool _watchesPart;
};

}  // namespace vantorel::console
