/*
 * Checks that a guard wrapped around an awaited task stops the waiting coroutine once an object it
 * watches is destroyed, and that its error reports fall silent then too. A coroutine is started
 * and suspends on a signal, objects are destroyed while it waits, and the signal then resumes it.
 * The outcome string records which path it took. Objects passed by pointer must outlive the task.
 */
#include "console/main/controller_guard.h"
#include "support/test_support.h"

#include <QObject>
#include <qcoro/qcorosignal.h>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

using namespace vantorel::console;

namespace {

// A public signal to wait on: QObject's own are private signals, whose hidden
// tag argument QCoro's awaiter binds to a null reference.
class Trigger : public QObject {
    Q_OBJECT
signals:
    void said(const QString& word);
};

// Answers 7 once `trigger` says something, or throws when it says "throw".
QCoro::Task<int> answerWhenSaid(Trigger* trigger)
{
    // The coroutine suspends here until the signal arrives, and the signal's single argument
    // becomes the result.
    const QString word = co_await qCoro(trigger, &Trigger::said);
    // The exception is kept in the task and rethrown where the task is awaited, which lets a case
    // show that the guard passes it on.
    if (word == QStringLiteral("throw"))
        throw std::runtime_error("disk full");
    co_return 7;
}

// What a guarded coroutine saw: its answer, "gone", or the error it caught.
QCoro::Task<> guardedAwait(ControllerGuard guard, Trigger* trigger, QString* outcome)
{
    // The guard is taken by value and so lives in the coroutine frame, where it outlasts the
    // temporary the caller passed. ControllerGone is caught first, so it is recorded as "gone" and
    // not as an error text.
    try {
        *outcome = QString::number(co_await guard(answerWhenSaid(trigger)));
    } catch (const ControllerGone&) {
        *outcome = QStringLiteral("gone");
    } catch (const std::exception& e) {
        *outcome = errorText(e);
    }
}

}  // namespace

TEST(ControllerGuard, AGuardedAwaitStopsOnceTheControllerOrThePartWent)
{
    enum class Goes { Nothing, Controller, Part };
    struct Case {
        const char* name;
        Goes goes;
        bool watchPart;
        const char* word;
        QString expected;
    };
    // The fourth case is the counterpart of the third: the same part is destroyed, but the guard
    // was given null for it, so the answer 7 still comes through.
    const Case cases[] = {
        {"both stay", Goes::Nothing, true, "go", QStringLiteral("7")},
        {"the controller goes", Goes::Controller, false, "go", QStringLiteral("gone")},
        {"the watched part goes", Goes::Part, true, "go", QStringLiteral("gone")},
        {"an unwatched part goes", Goes::Part, false, "go", QStringLiteral("7")},
        {"the task's own error passes through", Goes::Nothing, true, "throw", QStringLiteral("disk full")},
    };
    for (const Case& c : cases) {
        auto controller = std::make_unique<QObject>();
        auto part = std::make_unique<QObject>();
        Trigger trigger;
        QString outcome;
        // The task runs at once up to its wait on the signal. It has to be started before the emit
        // below, or the signal would find no listener and the wait would not end.
        auto task
            = guardedAwait(ControllerGuard(controller.get(), c.watchPart ? part.get() : nullptr), &trigger, &outcome);
        // Destruction happens while the coroutine is suspended, so the guard can notice it only on
        // resuming.
        if (c.goes == Goes::Controller)
            controller.reset();
        if (c.goes == Goes::Part)
            part.reset();
        emit trigger.said(QString::fromUtf8(c.word));
        // Waiting for the end ensures the outcome is written before it is compared and before the
        // locals it points to go away.
        vtest::await(std::move(task));
        EXPECT_EQ(outcome, c.expected) << c.name;
    }
}

TEST(ControllerGuard, AReportIsLoggedAndShownOnlyWhileTheControllerStays)
{
    auto controller = std::make_unique<QObject>();
    const ControllerGuard guard(controller.get());
    QStringList shown;
    const auto show = [&shown](const QString& text) { shown << text; };
    vtest::LogCapture log;

    // The first prefix goes to the log and the second to the screen, so the two texts can differ
    // for one error.
    guard.report(std::runtime_error("disk full"), QStringLiteral("Could not save: "),
                 QStringLiteral("Could not save workspace: "), show);
    EXPECT_EQ(shown, QStringList{QStringLiteral("Could not save workspace: disk full")});
    EXPECT_TRUE(log.contains(QStringLiteral("Could not save: disk full")));

    controller.reset();
    log.clear();
    guard.report(std::runtime_error("disk full"), QStringLiteral("Could not save: "),
                 QStringLiteral("Could not save workspace: "), show);
    // The count is still the one from the first report, so the second added nothing.
    EXPECT_EQ(shown.size(), 1);
    EXPECT_TRUE(log.lines().isEmpty());
    EXPECT_THROW(guard.check(), ControllerGone);
}

#include "controller_guard_test.moc"
