#pragma once

#include <QCoreApplication>
#include <QDialog>
#include <QPointer>

#include <coroutine>
#include <memory>
#include <optional>

namespace vantorel::console {

// co_await a dialog: resumes with its result code once it is answered, or with -1 when it is
// destroyed unanswered (its window going away), on a later turn of the event loop either way.
// Keep it in a named local: g++ 12 destroys temporaries of a co_await expression twice.
struct DialogAnswer {
    QPointer<QDialog> dialog;
    std::shared_ptr<std::optional<int>> answer = std::make_shared<std::optional<int>>();

    bool await_ready() const { return !dialog; }
    void await_suspend(std::coroutine_handle<> handle)
    {
        auto resumed = std::make_shared<bool>(false);
        auto resume = [handle, resumed] {
            if (*resumed)
                return;
            *resumed = true;
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [handle] { handle.resume(); }, Qt::QueuedConnection);
        };
        QObject::connect(dialog.data(), &QDialog::finished, QCoreApplication::instance(),
                         [answer = answer, resume](int code) {
                             *answer = code;
                             resume();
                         });
        QObject::connect(dialog.data(), &QObject::destroyed, QCoreApplication::instance(), resume);
    }
    int await_resume() const { return answer->value_or(-1); }
};

}  // namespace vantorel::console
