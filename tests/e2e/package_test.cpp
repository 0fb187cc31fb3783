// The Debian package as a user gets it: unpacked into a folder of its own, started from there.
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>

namespace {

// Long enough for cpack on a busy two-core machine; every wait ends as soon as its event comes.
constexpr int kGenerousMs = 180000;

struct Finished {
    int exitCode = -1;
    QString output;
};

Finished run(const QString& program, const QStringList& arguments, const QProcessEnvironment& env = {})
{
    QProcess process;
    if (!env.isEmpty())
        process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    process.waitForFinished(kGenerousMs);
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAll())};
}

// The package scripts/test built (VANTOREL_DEB), or one cpack builds now into `scratch`.
QString findOrBuildPackage(const QString& scratch)
{
    const QString given = qEnvironmentVariable("VANTOREL_DEB");
    if (!given.isEmpty())
        return given;
    const Finished cpack = run(QStringLiteral(VANTOREL_CPACK_COMMAND),
                               {"-G", "DEB", "--config", vtest::binaryPath("CPackConfig.cmake"), "-B", scratch});
    EXPECT_EQ(cpack.exitCode, 0) << cpack.output.toStdString();
    const QStringList debs = QDir(scratch).entryList({"vantorel_*.deb"}, QDir::Files);
    return debs.isEmpty() ? QString() : scratch + QLatin1Char('/') + debs.first();
}

// Nothing from the build tree or the test's own environment may help the unpacked program find
// its library or its display.
QProcessEnvironment cleanEnvironment(const QString& home)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"LD_LIBRARY_PATH", "LD_PRELOAD", "DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    env.insert("HOME", home);
    env.insert("XDG_CONFIG_HOME", home + "/config");
    env.insert("XDG_DATA_HOME", home + "/data");
    env.insert("XDG_RUNTIME_DIR", home + "/runtime");
    QDir().mkpath(home + "/runtime");
    ::chmod(QFile::encodeName(home + "/runtime").constData(), 0700);
    return env;
}

}  // namespace

// A package whose program looks for its library where the build left it starts on the build
// machine and nowhere else; one that lacks its desktop files installs a program no menu shows.
TEST(Package, unpacksIntoAFolderAndStartsFromThere)
{
    QTemporaryDir scratch;
    QTemporaryDir root;
    QTemporaryDir home;
    const QString deb = findOrBuildPackage(scratch.path());
    ASSERT_FALSE(deb.isEmpty());
    const Finished unpack = run("dpkg-deb", {"-x", deb, root.path()});
    ASSERT_EQ(unpack.exitCode, 0) << unpack.output.toStdString();

    for (const char* path : {
             "usr/bin/Vantorel",
             "usr/lib/vantorel/libApp.so",
             "usr/share/applications/vantorel.desktop",
             "usr/share/mime/packages/vantorel-mime.xml",
             "usr/share/icons/hicolor/scalable/apps/vantorel.svg",
             "usr/share/metainfo/org.vantorel.Vantorel.metainfo.xml",
             "usr/share/vantorel/autostart/vantorel-kiosk.desktop",
             "usr/share/doc/vantorel/copyright",
         })
        EXPECT_TRUE(QFile::exists(root.path() + "/" + path)) << path;

    const QString program = root.path() + "/usr/bin/Vantorel";
    const QProcessEnvironment env = cleanEnvironment(home.path());
    const Finished version = run(program, {"--version"}, env);
    EXPECT_EQ(version.exitCode, 0) << version.output.toStdString();
    EXPECT_EQ(version.output.trimmed(), "Vantorel " VANTOREL_VERSION);

    QProcessEnvironment offscreen = env;
    offscreen.insert("QT_QPA_PLATFORM", "offscreen");
    QProcess console;
    console.setProcessEnvironment(offscreen);
    console.setProcessChannelMode(QProcess::MergedChannels);
    console.start(program, {});
    QString output;
    ASSERT_TRUE(vtest::pumpUntil(
        [&] {
            output += QString::fromUtf8(console.readAll());
            return output.contains("Vantorel: Native method channels registered.")
                || console.state() == QProcess::NotRunning;
        },
        kGenerousMs))
        << output.toStdString();
    ASSERT_EQ(console.state(), QProcess::Running) << output.toStdString();

    // The library the running program loaded is the unpacked one.
    QFile maps(QStringLiteral("/proc/%1/maps").arg(console.processId()));
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    const QString mapped = QString::fromUtf8(maps.readAll());
    EXPECT_TRUE(mapped.contains(root.path() + "/usr/lib/vantorel/libApp.so"));
    EXPECT_FALSE(mapped.contains(vtest::binaryPath("src/console/libApp.so")));

    ::kill(static_cast<pid_t>(console.processId()), SIGTERM);
    ASSERT_TRUE(console.waitForFinished(kGenerousMs)) << output.toStdString();
    output += QString::fromUtf8(console.readAll());
    EXPECT_EQ(console.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(console.exitCode(), 0) << output.toStdString();
}
