/*
 * Writes one file repeatedly in a temporary folder, each step building on the last: created,
 * replaced with its mode kept, then, unless run as root, refused.
 */
#include "console/platform/atomic_file.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace vantorel::console;

TEST(WriteFileAtomically, replacesContentKeepsModeAndReportsFailureWithoutTouchingTheOldFile)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/show.vtl";
    ASSERT_EQ(writeFileAtomically(path, "old"), QString());
    ::chmod(QFile::encodeName(path).constData(), 0600);
    ASSERT_EQ(writeFileAtomically(path, "new"), QString());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "new");
    struct stat st { };
    ::stat(QFile::encodeName(path).constData(), &st);
    // The mask drops the file type bits, leaving the permissions set between the two writes.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // A folder nobody may write to: the old file stays as it was.
    if (::geteuid() != 0) {
        ::chmod(QFile::encodeName(dir.path()).constData(), 0500);
        // The file itself is still writable at 0600, so overwriting it in place would succeed and
        // fail this check.
        EXPECT_NE(writeFileAtomically(path, "newer"), QString());
        ::chmod(QFile::encodeName(dir.path()).constData(), 0700);
        QFile again(path);
        again.open(QIODevice::ReadOnly);
        EXPECT_EQ(again.readAll(), "new");
    }
    // QDir::Hidden also lists a leftover temporary file whose name starts with a dot.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"show.vtl"}));
}
