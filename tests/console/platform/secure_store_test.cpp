#include "console/platform/secure_store.h"
#include "support/test_support.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace vantorel::console;

namespace {
mode_t modeOf(const QString& path)
{
    struct stat st { };
    ::stat(QFile::encodeName(path).constData(), &st);
    return st.st_mode & 0777;
}
}  // namespace

TEST(FileSecureStore, secretsLiveInAUserOnlyFileInAUserOnlyFolder)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/cfg/secure-store.json";
    FileSecureStore store(path);
    EXPECT_FALSE(vtest::await(store.read("admin_pin")).has_value());
    EXPECT_TRUE(vtest::await(store.write("admin_pin", "hash-1")));
    EXPECT_TRUE(vtest::await(store.write("network_passcode", "p")));
    EXPECT_EQ(modeOf(path), 0600u);
    EXPECT_EQ(modeOf(dir.path() + "/cfg"), 0700u);

    FileSecureStore reopened(path);
    EXPECT_EQ(vtest::await(reopened.read("admin_pin")), QString("hash-1"));
    EXPECT_TRUE(vtest::await(reopened.remove("admin_pin")));
    EXPECT_FALSE(vtest::await(reopened.read("admin_pin")).has_value());
    EXPECT_EQ(vtest::await(reopened.read("network_passcode")), QString("p"));
    EXPECT_EQ(modeOf(path), 0600u);
}

TEST(SystemSecureStore, fallsBackToTheFileWhenNoKeyringAnswersAndSaysSo)
{
    // The test environment has no session keyring; the probe must give up rather than hang.
    QTemporaryDir dir;
    const QString path = dir.path() + "/secure-store.json";
    vtest::LogCapture log;
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + QFile::encodeName(dir.path()) + "/no-bus");
    SystemSecureStore store("VantorelTest", path, 500);
    EXPECT_TRUE(vtest::await(store.write("remote_pin", "1234")));
    EXPECT_EQ(vtest::await(store.read("remote_pin")), QString("1234"));
    EXPECT_TRUE(QFileInfo::exists(path));
    EXPECT_TRUE(log.contains("Secure store: no keyring answered; using the user-only file " + path + "."));
    // The secret itself never reaches the log.
    for (const auto& line : log.lines())
        EXPECT_FALSE(line.contains("1234")) << line.toStdString();
}
