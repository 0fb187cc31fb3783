// The main() of every test executable: a QApplication on the offscreen platform, test-mode
// standard paths so no test touches the user's settings, then GoogleTest.
#include <QApplication>
#include <QElapsedTimer>
#include <QStandardPaths>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vantorel"));
    ::testing::InitGoogleTest(&argc, argv);
    const int status = RUN_ALL_TESTS();
    // Calls and deferred deletions the last test left in flight finish on later loop turns; give
    // them those turns, so what they hold is freed before exit and the leak checker sees only
    // real leaks.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 200) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return status;
}
