// Bonjour through a client nobody here wrote (avahi-browse) and through the device stand-in. Runs
// only against the private loopback-only avahi-daemon that scripts/test starts.
#include "shell/remote/bonjour_advertiser.h"
#include "shell/remote/remote_service_fixture.h"

#include <QProcess>

#include <net/if.h>

using namespace vantorel;

namespace {

struct BonjourFixture : vtest::RemoteServiceFixture {
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("VANTOREL_TEST_AVAHI"))
            GTEST_SKIP() << "needs the private avahi-daemon of scripts/test";
        limits.bonjourEnabled = true;
        // Registered on the loopback interface alone, whatever the daemon is told.
        limits.bonjourInterfaceIndex = ::if_nametoindex("lo");
        service().setLimits(limits);
    }

    // The resolved entries avahi-browse prints for this service ("=;lo;IPv4;name;…;port;txt"); other
    // programs under test may advertise on the same daemon.
    QStringList browse()
    {
        QProcess avahi;
        avahi.start(QStringLiteral("avahi-browse"), {QStringLiteral("-rpt"), QStringLiteral("_vantorel._udp")});
        avahi.waitForFinished(15000);
        QStringList resolved;
        for (const QString& line : QString::fromUtf8(avahi.readAllStandardOutput()).split(QLatin1Char('\n')))
            if (line.startsWith(QLatin1String("=;")) && line.contains(QStringLiteral(";%1;").arg(port)))
                resolved << line;
        return resolved;
    }
};

}  // namespace

TEST_F(BonjourFixture, avahiBrowseSeesTheServiceWithItsTxtRecordAndTheDeviceFindsIt)
{
    ASSERT_TRUE(start("", "Evening Show").isSuccess());
    QStringList seen;
    ASSERT_TRUE(vtest::pumpUntil(
        [&] {
            seen = browse();
            return !seen.isEmpty();
        },
        20000));
    const QString entry = seen.first();
    EXPECT_TRUE(entry.contains(QStringLiteral(";%1;").arg(port))) << entry.toStdString();
    for (const QString& txt :
         {QStringLiteral("\"show=Evening Show\""), QStringLiteral("\"port=%1\"").arg(port),
          QStringLiteral("\"protocol=1\""), QStringLiteral("\"mac=%1\"").arg(shell::RemoteDiscoveryService::macName())})
        EXPECT_TRUE(entry.contains(txt)) << txt.toStdString() << " in " << entry.toStdString();
    EXPECT_TRUE(entry.contains(QStringLiteral("\"os="))) << entry.toStdString();

    vtest::RemoteDeviceProcess device(
        {QStringLiteral("--browse"), QStringLiteral("--show"), QStringLiteral("Evening Show")});
    ASSERT_TRUE(device.ready);
    const QString found
        = device.withPrefix(QStringLiteral("found ")).filter(QStringLiteral("show=Evening Show")).value(0);
    EXPECT_TRUE(found.contains(QStringLiteral("port %1 ").arg(port))) << found.toStdString();
    EXPECT_TRUE(found.contains(QStringLiteral("show=Evening Show"))) << found.toStdString();
    ASSERT_TRUE(device.command(QStringLiteral("hello")));
    ASSERT_TRUE(device.waitForType("helloAck"));

    // Stopping takes the service off the network.
    ASSERT_TRUE(call("stopAdvertising").isSuccess());
    ASSERT_TRUE(vtest::pumpUntil([&] { return browse().isEmpty(); }, 20000));
}

// A second service under a taken name is renamed: the log says so once and never that it failed.
TEST_F(BonjourFixture, aTakenNameIsRenamedInOneLineWithoutAFailure)
{
    shell::BonjourAdvertiser::Service service;
    service.name = QStringLiteral("Vantorel Name Test %1").arg(port);
    service.type = QStringLiteral("_vantorel._udp");
    service.port = port;
    service.interfaceIndex = limits.bonjourInterfaceIndex;
    shell::BonjourAdvertiser first;
    shell::BonjourAdvertiser second;
    QString error;
    ASSERT_TRUE(first.start(service, &error)) << error.toStdString();
    const QString firstLine = QStringLiteral("Vantorel: Bonjour service registered as %1.").arg(service.name);
    ASSERT_TRUE(vtest::pumpUntil([&] { return logs.contains(firstLine); }, 20000));
    service.port = port + 1;  // the same record twice is no conflict; another program's is
    ASSERT_TRUE(second.start(service, &error)) << error.toStdString();
    const QString renamed
        = QStringLiteral("Vantorel: Bonjour service registered as %1 (2) (%1 is taken on the network).")
              .arg(service.name);
    ASSERT_TRUE(vtest::pumpUntil([&] { return logs.contains(renamed); }, 20000))
        << logs.nativeLines().join("\n").toStdString();
    vtest::pumpFor(200);
    EXPECT_EQ(logs.count(renamed), 1);
    EXPECT_EQ(logs.nativeLines().filter(QStringLiteral("registration failed")).size(), 0);
}
