// The real program, end to end: the launch screen, a new show, a crash, the recovery offer, and a
// document given on the command line.
#include "console/workspace/workspace_model.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>

using Json = nlohmann::ordered_json;

namespace {

class Program {
public:
    explicit Program(const QTemporaryDir& home) : _home(home.path()) {}
    ~Program() { stop(); }

    void start(const QStringList& arguments = {})
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), _home);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), _home + QStringLiteral("/config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), _home + QStringLiteral("/data"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), _home + QStringLiteral("/runtime"));
        QDir().mkpath(_home + QStringLiteral("/runtime"));
        ::chmod(QFile::encodeName(_home + QStringLiteral("/runtime")).constData(), 0700);
        // Under Xvfb when the test has a display, offscreen otherwise.
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        if (!qEnvironmentVariableIsSet("DISPLAY"))
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
#ifdef E2E_PRELOAD_FIRST
        env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(E2E_PRELOAD_FIRST " " E2E_HOOK_PATH));
#else
        env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(E2E_HOOK_PATH));
#endif
        _process.setProcessEnvironment(env);
        _process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        _process.start(QStringLiteral(VANTOREL_PROGRAM_PATH), arguments);
        ASSERT_TRUE(_process.waitForStarted(10000));
        const QString socketName = _home + QStringLiteral("/runtime/vantorel-e2e-hook");
        for (int i = 0; i < 200 && _socket.state() != QLocalSocket::ConnectedState; ++i) {
            _socket.connectToServer(socketName);
            if (!_socket.waitForConnected(100))
                QThread::msleep(50);
        }
        ASSERT_EQ(_socket.state(), QLocalSocket::ConnectedState) << "the test hook did not come up";
    }

    Json ask(const std::string& command)
    {
        _socket.write(QByteArray::fromStdString(command) + '\n');
        _socket.flush();
        while (!_socket.canReadLine())
            if (!_socket.waitForReadyRead(10000))
                return Json::object();
        return Json::parse(_socket.readLine().toStdString());
    }

    // Polls the console's state until `done` holds.
    bool waitFor(const std::function<bool(const Json&)>& done, int timeoutMs = 15000)
    {
        for (int waited = 0; waited < timeoutMs; waited += 50) {
            _last = ask("state");
            if (done(_last))
                return true;
            QThread::msleep(50);
        }
        return false;
    }
    const Json& last() const { return _last; }

    void kill()
    {
        _socket.abort();
        ::kill(static_cast<pid_t>(_process.processId()), SIGKILL);
        _process.waitForFinished(10000);
    }

    void stop()
    {
        if (_process.state() == QProcess::NotRunning)
            return;
        _socket.abort();
        _process.terminate();
        if (!_process.waitForFinished(10000))
            kill();
    }

private:
    QString _home;
    QProcess _process;
    QLocalSocket _socket;
    Json _last;
};

QString findFile(const QString& root, const QString& name)
{
    QDirIterator it(root, {name}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    return it.hasNext() ? it.next() : QString();
}

}  // namespace

TEST(EndToEnd, ANewShowLostToACrashIsRecoveredAtTheNextStart)
{
    QTemporaryDir home;
    {
        Program program(home);
        program.start();
        ASSERT_TRUE(program.waitFor([](const Json& s) { return s.value("initialised", false) && s.value("launch", false); }))
            << program.last().dump();
        ASSERT_TRUE(program.ask("menu New Show Control")["ok"]);
        ASSERT_TRUE(program.waitFor([](const Json& s) { return !s.value("launch", true); })) << program.last().dump();
        program.ask("title E2E RECOVERED TITLE");
        ASSERT_TRUE(program.waitFor([](const Json& s) { return s.value("title", "") == "E2E RECOVERED TITLE"; }));
        program.ask("inactive");
        QString recovery;
        for (int i = 0; i < 200 && recovery.isEmpty(); ++i, QThread::msleep(25))
            recovery = findFile(home.path(), QStringLiteral("recovery.vtl-recovery"));
        ASSERT_FALSE(recovery.isEmpty());
        program.kill();
    }
    // Only the recovery copy can bring the title back: this Mac's settings are gone too.
    ASSERT_TRUE(QDir(home.path() + QStringLiteral("/config")).removeRecursively());
    {
        Program program(home);
        program.start();
        ASSERT_TRUE(program.waitFor([](const Json& s) { return s.value("dialog", "") == "recoveryQuestion"; })) << program.last().dump();
        EXPECT_NE(program.last()["dialogText"].get<std::string>().find(
                      "A recovery copy of \"show control\" was found. Would you like to restore your unsaved changes?"),
                  std::string::npos);
        EXPECT_TRUE(program.last()["launch"].get<bool>());
        ASSERT_TRUE(program.ask("click RECOVER")["ok"]);
        ASSERT_TRUE(program.waitFor([](const Json& s) { return !s.value("launch", true) && s.value("initialised", false); }))
            << program.last().dump();
        EXPECT_EQ(program.last()["title"], "E2E RECOVERED TITLE");
        EXPECT_EQ(program.last()["document"], "show control");
        EXPECT_TRUE(program.last()["dirty"].get<bool>());
        EXPECT_EQ(program.last()["path"], "");
        // Save has no file to write to, so it asks where: the save dialog comes up.
        ASSERT_TRUE(program.ask("menu Save")["ok"]);
        ASSERT_TRUE(program.waitFor([](const Json& s) { return s.value("fileDialog", false); })) << program.last().dump();
        program.ask("reject");
        ASSERT_TRUE(program.waitFor([](const Json& s) { return !s.value("fileDialog", true); }));
        EXPECT_TRUE(program.ask("state")["dirty"].get<bool>());
    }
}

TEST(EndToEnd, AShowFileOnTheCommandLineIsOpenedAndTheRecoveryOfferSkipped)
{
    QTemporaryDir home;
    // A recovery copy from an earlier run is waiting.
    vantorel::console::VtlWorkspace lost = vantorel::console::VtlWorkspace::create(QStringLiteral("Lost"));
    const QString recoveryDir = home.path() + QStringLiteral("/data/Vantorel/VTL_Workspace_Recovery");
    QDir().mkpath(recoveryDir);
    Json recovery = Json::object();
    recovery["recoveryFormat"] = "vantorel-recovery";
    recovery["recoveryVersion"] = 1;
    recovery["recoveredAt"] = "2026-01-01T00:00:00.000Z";
    recovery["workspace"] = lost.toJson();
    QFile r(recoveryDir + QStringLiteral("/recovery.vtl-recovery"));
    ASSERT_TRUE(r.open(QIODevice::WriteOnly));
    r.write(QByteArray::fromStdString(recovery.dump(2)));
    r.close();

    const QString show = home.path() + QStringLiteral("/show.vtl");
    QFile f(show);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(R"({"format":"vantorel-workspace","schemaVersion":1,"workspace":{"name":"Command Line Show",
              "appearance":{"displayTitle":"FROM THE COMMAND LINE"}}})");
    f.close();

    Program program(home);
    program.start({show});
    ASSERT_TRUE(program.waitFor([](const Json& s) { return s.value("initialised", false); })) << program.last().dump();
    EXPECT_FALSE(program.last()["launch"].get<bool>());
    EXPECT_EQ(program.last()["document"], "Command Line Show");
    EXPECT_EQ(program.last()["title"], "FROM THE COMMAND LINE");
    EXPECT_EQ(program.last()["path"], show.toStdString());
    EXPECT_EQ(program.last()["dialog"], "");
    EXPECT_TRUE(QFile::exists(recoveryDir + QStringLiteral("/recovery.vtl-recovery")));
}
