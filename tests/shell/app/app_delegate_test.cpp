/*
 * Drives AppDelegate and its window through channel registration, menu commands, documents opened
 * from outside and quitting. Most tests play the console's end of a channel themselves and note
 * which calls arrive. Since registration and calls run through the event loop, each test pumps it
 * until something happens. Where nothing more may happen, it pumps a little longer before
 * counting.
 */
#include "channels/platform_words.h"
#include "shell/app_delegate.h"
#include "shell/main_kestrow_window.h"
#include "support/test_support.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>
#include <qcoro/qcorotimer.h>

#include <gtest/gtest.h>

using namespace vantorel;
using namespace vantorel::shell;
using channels::End;
using channels::MethodCall;
using channels::MethodResult;

namespace {
const QString kFailed = "Vantorel: Native channel registration failed after retries.";
const QString kRegistered = "Vantorel: Native method channels registered.";

// Takes the call by value so that it lives in the coroutine's own frame. The list is only pointed
// to and must outlive the channel that uses this handler.
QCoro::Task<MethodResult> record(QStringList* calls, MethodCall call)
{
    *calls << QString::fromStdString(call.method);
    co_return MethodResult::success();
}
}  // namespace

// Thirty-one is attempt 0 plus the 30 retries.
TEST(AppDelegate, withoutAMessengerMakesThirtyOneAttemptsThenLogsFailureAndActivationStartsAgain)
{
    vtest::LogCapture log;
    AppDelegate delegate;
    EXPECT_EQ(delegate.maximumChannelRegistrationRetries, 30);
    EXPECT_EQ(delegate.channelRegistrationRetryIntervalMs, 250);
    // At 250 ms the thirty retries would take 7.5 seconds; at 2 ms they take about 60 ms. The
    // defaults are checked first because this overwrites one of them.
    delegate.channelRegistrationRetryIntervalMs = 2;

    delegate.scheduleChannelRegistration(0);
    // Attempt 0 is queued, never run inside the caller.
    EXPECT_EQ(delegate.channelRegistrationAttempts(), 0);
    ASSERT_TRUE(vtest::pumpUntil([&] { return log.contains(kFailed); }));
    // Leaves room for some fifteen more intervals, so a retry after the failure message would show
    // in the counts below.
    vtest::pumpFor(30);
    EXPECT_EQ(delegate.channelRegistrationAttempts(), 31);
    EXPECT_EQ(log.count(kFailed), 1);
    EXPECT_EQ(log.count(platform::kWords.qlabChannelNotReadyLog), 31);
    EXPECT_EQ(log.count(platform::kWords.discoveryChannelNotReadyLog), 31);

    delegate.applicationDidBecomeActive();
    ASSERT_TRUE(vtest::pumpUntil([&] { return log.count(kFailed) == 2; }));
    // The count runs on across series, 31 and another 31, and is not reset by the activation.
    EXPECT_EQ(delegate.channelRegistrationAttempts(), 62);
}

TEST(AppDelegate, windowRegistersEveryChannelOnceAndGoesFullScreen)
{
    vtest::LogCapture log;
    AppDelegate delegate;
    // Declared after the delegate it points to, and therefore destroyed before it.
    MainKestrowWindow window(&delegate);
    window.fullScreenDelayMs = 10;
    delegate.setMainWindow(&window);
    window.awakeFromNib();
    window.show();
    delegate.applicationDidFinishLaunching();
    // Waits for both results, so it does not matter which one comes first.
    ASSERT_TRUE(vtest::pumpUntil([&] { return log.contains(kRegistered) && window.isFullScreen(); }));
    EXPECT_EQ(log.count("Vantorel: System audio method channel registered."), 1);
    EXPECT_EQ(log.count(platform::kWords.qlabChannelRegisteredLog), 1);
    EXPECT_EQ(log.count("Vantorel: Remote discovery channel registered."), 1);
    EXPECT_EQ(log.count("Vantorel: Document-open channel registered."), 1);
    EXPECT_EQ(log.count("Vantorel: Workspace File menu targets configured."), 1);
    delegate.applicationDidBecomeActive();  // nothing missing: no new series
    vtest::pumpFor(20);
    EXPECT_EQ(log.count(kRegistered), 1);
    // Registration succeeded at attempt 0, and the activation above must not have added another.
    EXPECT_EQ(delegate.channelRegistrationAttempts(), 1);
}

TEST(AppDelegate, menuItemsAnywhereInTheTreeReachTheConsoleByTitle)
{
    AppDelegate delegate;
    MainKestrowWindow window(&delegate);  // its own menu, no console view
    // Two levels down and outside the File menu, so the search for titles has to walk the whole
    // tree.
    QMenu* nested = window.mainMenu()->addMenu("Extra")->addMenu("More");
    QAction* nestedSaveAs = nested->addAction("Save As...");
    QAction* ellipsis = nested->addAction(QString::fromUtf8("Save As\u2026"));  // not the exact title
    delegate.setMainWindow(&window);

    channels::Messenger messenger;
    QStringList calls;
    // The test stands in for the console here; the delegate registers the shell's end of the same
    // channel further down.
    channels::MethodChannel console(messenger, End::Console, "vantorel/documents");
    console.setMethodCallHandler([&calls](MethodCall c) { return record(&calls, std::move(c)); });

    // A command before the channel exists is lost.
    delegate.configureWorkspaceMenuTargets();
    delegate.saveWorkspaceMenu();
    vtest::pumpFor(10);
    EXPECT_TRUE(calls.isEmpty());

    delegate.registerDocumentChannel(messenger);
    QStringList fileTitles;
    // The first menu is the File menu. Each of its entries is triggered while its title is
    // collected, so titles and calls can be compared separately.
    for (QAction* a : window.mainMenu()->actions().first()->menu()->actions())
        if (!a->isSeparator()) {
            fileTitles << a->text();
            a->trigger();
        }
    nestedSaveAs->trigger();
    ellipsis->trigger();
    // Four File entries and the nested "Save As..." make five calls; Quit sends none. The extra
    // pumping afterwards would let a sixth call, from the ellipsis entry, arrive and fail the
    // comparison.
    ASSERT_TRUE(vtest::pumpUntil([&] { return calls.size() >= 5; }));
    vtest::pumpFor(10);
    EXPECT_EQ(fileTitles, QStringList({"New Show Control", "Open Show Control...", "Save", "Save As...", "Quit"}));
    EXPECT_EQ(calls,
              QStringList({"menuNewWorkspace", "menuOpenWorkspace", "menuSaveWorkspace", "menuSaveWorkspaceAs",
                           "menuSaveWorkspaceAs"}));
}

TEST(AppDelegate, queuesOnlyVtlPathsDeliversThemOldestFirstAndAnswersUnavailableWhenGone)
{
    vtest::LogCapture log;
    channels::Messenger messenger;
    QStringList notices;
    channels::MethodChannel console(messenger, End::Console, "vantorel/documents");
    console.setMethodCallHandler([&notices](MethodCall c) { return record(&notices, std::move(c)); });

    // Allocated by hand because it has to be deleted in the middle of the test, while the channel
    // is still in use.
    auto* delegate = new AppDelegate;
    delegate->registerDocumentChannel(messenger);
    // The suffix is matched without regard to case, and only at the end of the path, so c.vtl.bak
    // is left out.
    delegate->queueVtlDocuments({"/a/show.VTL", "/a/notes.txt", "/a/b.vtl", "/a/c.vtl.bak"});
    // A batch without a matching path must neither add to the queue nor send a notice.
    delegate->queueVtlDocuments({"/a/readme.md"});
    ASSERT_TRUE(vtest::pumpUntil([&] { return notices.size() == 1; }));
    // The notice carries no path: two files cause a single one, and both stay queued until the
    // console asks for them.
    EXPECT_EQ(delegate->pendingDocumentPaths, QStringList({"/a/show.VTL", "/a/b.vtl"}));
    EXPECT_EQ(log.count(QString::fromUtf8(platform::kWords.documentOpenedLog).arg("/a/show.VTL")), 1);
    EXPECT_EQ(log.count(QString::fromUtf8(platform::kWords.documentOpenedLog).arg("/a/b.vtl")), 1);
    EXPECT_EQ(log.count("Vantorel: Queued 2 VTL file(s)."), 1);
    EXPECT_EQ(notices, QStringList({"documentAvailable"}));

    // Each request takes the oldest path off the queue; once it is empty the answer is a
    // successful null, not an error.
    EXPECT_EQ(vtest::await(console.invokeMethod("getPendingDocument")).value(), "/a/show.VTL");
    EXPECT_EQ(vtest::await(console.invokeMethod("getPendingDocument")).value(), "/a/b.vtl");
    EXPECT_TRUE(vtest::await(console.invokeMethod("getPendingDocument")).value().is_null());
    EXPECT_EQ(log.count(QString::fromUtf8(platform::kWords.documentDeliveredLog).arg("/a/show.VTL")), 1);
    EXPECT_TRUE(vtest::await(console.invokeMethod("somethingElse")).isNotImplemented());

    delete delegate;
    // The channel must still answer after the delegate is gone, with an error the console can tell
    // from an empty queue.
    auto gone = vtest::await(console.invokeMethod("getPendingDocument"));
    ASSERT_TRUE(gone.isError());
    EXPECT_EQ(gone.code(), "APP_UNAVAILABLE");
    EXPECT_EQ(gone.message(), std::optional<std::string>("Application unavailable."));
}

TEST(AppDelegate, quittingLetsACallOnItsWayAnswerWithinTheBoundAndNoLonger)
{
    MainKestrowWindow window(nullptr);
    window.awakeFromNib();
    channels::Messenger& messenger = *window.engineMessenger();
    channels::MethodChannel shellEnd(messenger, End::Shell, "test/slow");
    // The timer is a local of the coroutine and stays alive in its frame across the co_await. The
    // handler answers after 300 ms, between the two bounds tried below.
    shellEnd.setMethodCallHandler([](MethodCall) -> QCoro::Task<MethodResult> {
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(300);
        co_await qCoro(timer).waitForTimeout();
        co_return MethodResult::success(channels::Value("late"));
    });
    vtest::pumpFor(50);  // the console's own start-up calls are answered at once here
    const channels::MethodChannel consoleEnd(messenger, End::Console, "test/slow");
    auto answer = consoleEnd.invokeMethod("ask");

    // 30 ms is too short for the 300 ms handler, so this gives up and returns false, and the call
    // stays in flight.
    EXPECT_FALSE(window.finishCallsInFlight(std::chrono::milliseconds(30)));
    EXPECT_GT(messenger.callsInFlight(), 0);
    EXPECT_TRUE(window.finishCallsInFlight(std::chrono::milliseconds(3000)));
    EXPECT_EQ(messenger.callsInFlight(), 0);
    // Waiting for the calls must not swallow the answer: the caller still receives it.
    EXPECT_EQ(vtest::await(std::move(answer)).value(), "late");
}
