#include "console/platform/secure_store.h"
#include "support/test_support.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <deque>
#include <sys/stat.h>

using namespace vantorel::console;

namespace {
mode_t modeOf(const QString& path)
{
    struct stat st { };
    ::stat(QFile::encodeName(path).constData(), &st);
    return st.st_mode & 0777;
}

QByteArray contentsOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeRaw(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

QStringList damagedCopies(const QString& path)
{
    const QFileInfo info(path);
    return info.absoluteDir().entryList({info.fileName() + ".corrupt-*"}, QDir::Files);
}
}  // namespace

TEST(FileSecureStore, secretsLiveInAUserOnlyFileInAUserOnlyFolder)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/cfg/secure-store.json";
    FileSecureStore store(path);
    EXPECT_TRUE(vtest::await(store.read("admin_pin")).isAbsent());
    EXPECT_TRUE(vtest::await(store.write("admin_pin", "hash-1")));
    EXPECT_TRUE(vtest::await(store.write("network_passcode", "p")));
    EXPECT_EQ(modeOf(path), 0600u);
    EXPECT_EQ(modeOf(dir.path() + "/cfg"), 0700u);

    FileSecureStore reopened(path);
    EXPECT_EQ(vtest::await(reopened.read("admin_pin")).value, QString("hash-1"));
    EXPECT_TRUE(vtest::await(reopened.remove("admin_pin")));
    EXPECT_TRUE(vtest::await(reopened.read("admin_pin")).isAbsent());
    EXPECT_EQ(vtest::await(reopened.read("network_passcode")).value, QString("p"));
    EXPECT_EQ(modeOf(path), 0600u);

    // Several secrets change in one write of the file.
    EXPECT_TRUE(vtest::await(reopened.writeAll({{"network_passcode", std::nullopt}, {"remote_pin", "4321"}})));
    EXPECT_TRUE(vtest::await(reopened.read("network_passcode")).isAbsent());
    EXPECT_EQ(vtest::await(reopened.read("remote_pin")).value, QString("4321"));
}

// A damaged store once read as "nothing stored": the PIN could be created anew and a write kept
// only its own key.
TEST(FileSecureStore, aDamagedFileIsSetAsideReadsAsUnreadableAndAWriteKeepsTheOtherKeys)
{
    const QByteArray good = R"({"admin_pin":"pbkdf2-sha256$1000$c2FsdA==$a2V5","network_passcode":"p"})";
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"one byte removed", QByteArray(good).remove(good.indexOf(':'), 1)},
        {"cut short", good.left(30)},
        {"not an object", R"(["admin_pin"])"},
        {"a value that is not text", R"({"admin_pin":7,"network_passcode":"p"})"},
        {"too large", "{\"x\":\"" + QByteArray(70 * 1024, 'a') + "\"}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.path() + "/secure-store.json";
        writeRaw(path, c.bytes);
        vtest::LogCapture log;
        FileSecureStore store(path);

        const SecretRead pin = vtest::await(store.read("admin_pin"));
        ASSERT_TRUE(pin.isUnreadable());
        const QStringList copies = damagedCopies(path);
        ASSERT_EQ(copies.size(), 1);
        const QString copy = dir.path() + "/" + copies.first();
        EXPECT_TRUE(pin.reason.contains(copy)) << pin.reason.toStdString();
        EXPECT_EQ(contentsOf(copy), c.bytes);
        EXPECT_TRUE(log.containsPrefix("Secure store file " + path + " is damaged and was moved to " + copy + "."))
            << log.lines().join("\n").toStdString();

        // New secrets can be stored; those of the damaged file stay in its copy and stay locked.
        EXPECT_TRUE(vtest::await(store.write("remote_pin", "4321")));
        EXPECT_EQ(vtest::await(store.read("remote_pin")).value, QString("4321"));
        EXPECT_TRUE(vtest::await(store.read("admin_pin")).isUnreadable());
        EXPECT_TRUE(vtest::await(store.read("network_passcode")).isUnreadable());
        EXPECT_EQ(contentsOf(copy), c.bytes);
        EXPECT_EQ(damagedCopies(path).size(), 1);
        // A restart finds the same: the copy still speaks for the keys the file lacks.
        FileSecureStore restarted(path);
        EXPECT_TRUE(vtest::await(restarted.read("admin_pin")).isUnreadable());

        // The way back: an administrator removes the copy; only then is the PIN absent.
        ASSERT_TRUE(QFile::remove(copy));
        EXPECT_TRUE(vtest::await(restarted.read("admin_pin")).isAbsent());
    }
}

TEST(FileSecureStore, aFileThatCannotBeOpenedIsNeitherAbsentNorReplaced)
{
    struct Case {
        const char* name;
        bool folder;  // else a link that leads to itself
    };
    for (const Case& c : {Case{"a folder in its place", true}, Case{"a link that loops", false}}) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.path() + "/secure-store.json";
        if (c.folder)
            ASSERT_TRUE(QDir().mkpath(path));
        else
            ASSERT_TRUE(QFile::link(path, path));
        FileSecureStore store(path);
        const SecretRead read = vtest::await(store.read("admin_pin"));
        EXPECT_TRUE(read.isUnreadable());
        EXPECT_TRUE(read.reason.contains(path)) << read.reason.toStdString();
        // Writing would drop every key the file holds: refused, and the file stays as it is.
        EXPECT_FALSE(vtest::await(store.write("admin_pin", "x")));
        EXPECT_FALSE(vtest::await(store.remove("admin_pin")));
        EXPECT_FALSE(vtest::await(store.writeAll({{"admin_pin", "x"}})));
        EXPECT_TRUE(c.folder ? QFileInfo(path).isDir() : QFileInfo(path).isSymLink());
    }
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
    EXPECT_EQ(vtest::await(store.read("remote_pin")).value, QString("1234"));
    EXPECT_TRUE(QFileInfo::exists(path));
    EXPECT_TRUE(log.contains("Secure store: no keyring answered; using the user-only file " + path + "."))
        << log.lines().join("\n").toStdString();
    // The secret itself never reaches the log.
    for (const auto& line : log.lines())
        EXPECT_FALSE(line.contains("1234")) << line.toStdString();
}

namespace {
// A keyring that answers as the test script says, one answer per operation.
class ScriptedKeyring : public SystemSecureStore {
public:
    using SystemSecureStore::SystemSecureStore;
    std::deque<std::optional<KeyringAnswer>> answers;
    int asked = 0;

protected:
    bool keyringServicePresent() const override { return true; }
    QCoro::Task<std::optional<KeyringAnswer>> keyring(KeyringOp, QString, QString) override
    {
        ++asked;
        std::optional<KeyringAnswer> next;
        if (!answers.empty()) {
            next = answers.front();
            answers.pop_front();
        }
        co_return next;
    }
};
using A = SystemSecureStore::KeyringAnswer;
}  // namespace

// A keyring that missed the first probe once made the program use the file until it quit, where
// the PIN kept in the keyring is absent.
TEST(SystemSecureStore, aKeyringThatFailsOrAnswersLateIsAskedAgainAndNeverReplacedByTheFile)
{
    struct Case {
        const char* name;
        std::optional<A> firstProbe;  // nothing: no answer in time
        const char* reason;
    };
    const Case cases[] = {
        {"late", std::nullopt, "the system keyring did not answer within 0.2 s"},
        {"refused prompt", A{A::Status::Denied, {}, "denied"}, "the system keyring refused access"},
        {"error", A{A::Status::Failed, {}, "Locked"}, "the system keyring failed: Locked"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString file = dir.path() + "/secure-store.json";
        ScriptedKeyring store("VantorelTest", file, 200);
        store.answers = {c.firstProbe, A{A::Status::NotFound, {}, {}}, A{A::Status::Ok, "hash", {}}};
        const SecretRead first = vtest::await(store.read("admin_pin"));
        EXPECT_TRUE(first.isUnreadable());
        EXPECT_EQ(first.reason, QString::fromUtf8(c.reason));
        EXPECT_FALSE(QFileInfo::exists(file));

        // Asked again: the probe now answers, and the PIN comes from the keyring.
        const SecretRead second = vtest::await(store.read("admin_pin"));
        EXPECT_TRUE(second.isFound());
        EXPECT_EQ(second.value, QString("hash"));
        EXPECT_EQ(store.asked, 3);
        EXPECT_FALSE(QFileInfo::exists(file));
    }

    // A read of the keyring that fails once it is chosen is unreadable too, and a write refused.
    QTemporaryDir dir;
    ScriptedKeyring store("VantorelTest", dir.path() + "/secure-store.json", 200);
    store.answers = {A{A::Status::NotFound, {}, {}}, std::nullopt, A{A::Status::Failed, {}, "Locked"}};
    EXPECT_TRUE(vtest::await(store.read("admin_pin")).isUnreadable());
    EXPECT_FALSE(vtest::await(store.write("admin_pin", "x")));
    EXPECT_FALSE(QFileInfo::exists(dir.path() + "/secure-store.json"));
}
