#include "shell/document_handoff.h"
#include "support/test_support.h"

#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

using namespace vantorel::shell;

TEST(DocumentHandoff, aSecondLaunchHandsItsPathsToTheRunningOne)
{
    QTemporaryDir dir;
    const QString name = dir.path() + "/handoff.sock";
    DocumentHandoff running(name);
    ASSERT_TRUE(running.listen());
    QStringList received;
    QObject::connect(&running, &DocumentHandoff::pathsReceived, [&](const QStringList& p) { received = p; });

    bool handed = false;
    // The later launch blocks while it hands over, so it runs on its own thread here.
    QThread* later = QThread::create([&] {
        handed = DocumentHandoff(name).handToRunningInstance({"/x/é show.vtl", "/y/a.txt"});
    });
    later->start();
    ASSERT_TRUE(vtest::pumpUntil([&] { return later->isFinished(); }));
    delete later;
    EXPECT_TRUE(handed);
    ASSERT_TRUE(vtest::pumpUntil([&] { return !received.isEmpty(); }));
    EXPECT_EQ(received, QStringList({"/x/é show.vtl", "/y/a.txt"}));

    // Nobody listening: the launch keeps the paths for itself.
    EXPECT_FALSE(DocumentHandoff(dir.path() + "/nobody.sock").handToRunningInstance({"/z.vtl"}, 200));
}
