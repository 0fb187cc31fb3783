#include "console/workspace/workspace_file_service.h"
#include "console/workspace/workspace_recovery_service.h"

#include "save_crasher_document.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <iostream>

using namespace vantorel::console;

namespace {

// VANTOREL_FAULT_KILLS sets how many times each mode is killed (100 unless set).
int killRounds()
{
    bool ok = false;
    const int n = qEnvironmentVariableIntValue("VANTOREL_FAULT_KILLS", &ok);
    return ok && n > 0 ? n : 100;
}

QStringList leftovers(const QString& folder)
{
    return QDir(folder).entryList({QStringLiteral(".*.tmp-*")}, QDir::Files | QDir::Hidden);
}

// Kills the saving helper at random moments; fails when the file ever holds anything but one
// whole document. `folder` is where the helper leaves its temporary files.
void killRepeatedly(const QString& mode, const QString& target, const QString& folder,
                    const std::function<std::optional<VtlWorkspace>()>& read, int rounds)
{
    QRandomGenerator random(20261220);
    int killedMidWrite = 0;
    int lastGeneration = 0;
    for (int round = 0; round < rounds; ++round) {
        // A kill inside a write leaves a temporary file of a name never seen before; one left by an
        // earlier round does not count again.
        const QStringList before = leftovers(folder);
        QProcess saver;
        const int base = (round + 1) * 100;
        saver.start(QStringLiteral(SAVE_CRASHER_PATH), {mode, target, QString::number(base)});
        ASSERT_TRUE(saver.waitForStarted(120000));
        // Half the kills come before the helper's first save is complete, half among later ones.
        // The limit is generous for a sanitizer build; the wait ends as soon as the helper says so.
        if (round % 2 == 0) {
            ASSERT_TRUE(saver.waitForReadyRead(300000));
        }
        QThread::usleep(random.bounded(0, 60000));
        ::kill(static_cast<pid_t>(saver.processId()), SIGKILL);
        ASSERT_TRUE(saver.waitForFinished(120000));
        ASSERT_EQ(saver.exitStatus(), QProcess::CrashExit) << saver.readAllStandardError().toStdString();

        const std::optional<VtlWorkspace> found = read();
        ASSERT_TRUE(found.has_value()) << "round " << round << ": the file does not hold a readable document";
        int generation = 0;
        ASSERT_TRUE(vtest::isWholeCrasherDocument(*found, &generation)) << "round " << round << ": a torn document";
        ASSERT_TRUE(generation == lastGeneration || (generation > base && generation <= base + 4))
            << "round " << round << ": generation " << generation;
        lastGeneration = generation;
        for (const QString& name : leftovers(folder))
            if (!before.contains(name)) {
                ++killedMidWrite;
                break;
            }
    }
    // The kills must have landed inside writes, not only between them. Under a sanitizer the
    // helper spends nearly all its time building text, so the writes are too short to aim at.
#ifndef __SANITIZE_ADDRESS__
    // Counted honestly (only new temporary files), a few in a hundred land inside a write; one
    // is enough to show the write itself was interrupted.
    EXPECT_GE(killedMidWrite, 1);
#endif
    std::cout << "[          ] " << killedMidWrite << " of " << rounds << " kills landed inside a write\n";
}

}  // namespace

// Pins the fault where a killed save leaves a half-written show file.
TEST(WorkspaceFaultInjection, AKilledDocumentSaveLeavesTheOldOrTheNewDocument)
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("show.vtl"));
    VtlWorkspace first = vtest::crasherDocument(0);
    WorkspaceFileService().saveWorkspace(first, target);
    killRepeatedly(
        QStringLiteral("document"), target, dir.path(),
        [&]() -> std::optional<VtlWorkspace> {
            try {
                return WorkspaceFileService().openWorkspace(target);
            } catch (const std::exception&) {
                return std::nullopt;
            }
        },
        killRounds());
    // Temporary files of killed writes are swept up by the next save of the same file.
    VtlWorkspace again = vtest::crasherDocument(1);
    WorkspaceFileService().saveWorkspace(again, target);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("show.vtl")});
}

TEST(WorkspaceFaultInjection, AKilledRecoverySnapshotLeavesTheOldOrTheNewSnapshot)
{
    QTemporaryDir dir;
    WorkspaceRecoveryService recovery(dir.path());
    recovery.saveRecoverySnapshot(vtest::crasherDocument(0));
    killRepeatedly(
        QStringLiteral("recovery"), dir.path(), recovery.directory(), [&] { return recovery.loadRecoverySnapshot(); },
        killRounds());
    // Temporary files of killed writes are swept up by the next snapshot.
    recovery.saveRecoverySnapshot(vtest::crasherDocument(1));
    EXPECT_EQ(QDir(recovery.directory()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("recovery.vtl-recovery")});
}
