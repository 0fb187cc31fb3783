/*
 * Test support that boots a controller whose questions and shell channel are answered from
 * scripted queues, with helpers for temporary files and for reading the error of a task. A test
 * prepares settings and queues, calls boot(), and then works through docs(), recovery() and
 * layouts(), which dereference parts of the controller and so need boot() first. The asked lists
 * record the name passed with each question, in order.
 */
#pragma once

#include "console/main/vantorel_home_state.h"
#include "console/workspace/document_lifecycle.h"
#include "console/workspace/layout_library.h"
#include "console/workspace/recovery_snapshots.h"
#include "support/controller_fixture.h"

#include <QFile>

#include <deque>

namespace vtest {

// Wraps a ready value in a task, which is what the question hooks must return. The parameter is
// taken by value so that the coroutine owns it.
inline QCoro::Task<vantorel::console::UnsavedChangesChoice> answerNow(vantorel::console::UnsavedChangesChoice c)
{
    co_return c;
}
inline QCoro::Task<vantorel::console::RecoveryChoice> answerNow(vantorel::console::RecoveryChoice c) { co_return c; }
inline QCoro::Task<vantorel::channels::MethodResult> replyNow(vantorel::channels::Value v)
{
    co_return vantorel::channels::MethodResult::success(std::move(v));
}

// A controller whose two questions are answered from scripts and whose shell end hands out
// queued documents.
struct LifecycleFixture : ControllerFixture {
    // Used from the front, one per question; once empty, the answer is Cancel.
    std::deque<vantorel::console::UnsavedChangesChoice> unsavedAnswers;
    // Used the same way, with Later as the answer once empty.
    std::deque<vantorel::console::RecoveryChoice> recoveryAnswers;
    QStringList unsavedAsked;
    QStringList recoveryAsked;
    QStringList pendingDocuments;
    // Runs once the controller exists and before its start-up, e.g. to listen to its messages.
    std::function<void(vantorel::console::VantorelHomeState&)> beforeInit;

    vantorel::console::VantorelHomeState& boot()
    {
        using namespace vantorel;
        channels::MethodChannel shellDocuments(messenger, channels::End::Shell, "vantorel/documents");
        shellDocuments.setMethodCallHandler([this](channels::MethodCall call) {
            // An empty queue and an unknown method both get a successful null reply.
            if (call.method != "getPendingDocument" || pendingDocuments.isEmpty())
                return replyNow(nullptr);
            return replyNow(pendingDocuments.takeFirst().toStdString());
        });
        // Creates the controller without starting it, leaving room to install the hooks and run
        // beforeInit before initState() can ask anything.
        auto& home = start(false);
        home.documents->askUnsavedChanges = [this](QString name) {
            unsavedAsked << name;
            auto a = unsavedAnswers.empty() ? console::UnsavedChangesChoice::Cancel : unsavedAnswers.front();
            if (!unsavedAnswers.empty())
                unsavedAnswers.pop_front();
            return answerNow(a);
        };
        home.recovery->askRecovery = [this](QString name) {
            recoveryAsked << name;
            auto a = recoveryAnswers.empty() ? console::RecoveryChoice::Later : recoveryAnswers.front();
            if (!recoveryAnswers.empty())
                recoveryAnswers.pop_front();
            return answerNow(a);
        };
        if (beforeInit)
            beforeInit(home);
        home.initState();
        pumpUntil([&] { return home.initialised(); }, 10000);
        return home;
    }

    vantorel::console::DocumentLifecycle& docs() { return *state->documents; }
    vantorel::console::RecoverySnapshots& recovery() { return *state->recovery; }
    vantorel::console::LayoutLibrary& layouts() { return *state->layouts; }
    QString supportPath(const QString& name) const { return dir.path() + QStringLiteral("/support/") + name; }
    QString filePath(const QString& name) const { return dir.path() + QLatin1Char('/') + name; }
};

// The error text a task ends with, "(no error)" when it ends normally. (Waiting on a task that
// throws would never return.)
template <typename T> QCoro::Task<std::string> caught(QCoro::Task<T> task)
{
    // The task's result is dropped. Exceptions not derived from std::exception pass through
    // uncaught.
    try {
        co_await std::move(task);
    } catch (const std::exception& e) {
        co_return std::string(e.what());
    }
    co_return std::string("(no error)");
}

template <typename T> std::string errorOf(QCoro::Task<T>&& task) { return QCoro::waitFor(caught(std::move(task))); }

inline void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(bytes);
}

// A file that cannot be opened reads as empty, so a comparison with expected content fails.
inline QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace vtest
