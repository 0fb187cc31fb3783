// The console's secure store and the real remote service together: a passcode that could not be
// read once became "no passcode" and opened the service to every device, and a network save onto
// a port another program held tore down the working listener and still said it was saved.
#include "console/admin/admin_button.h"
#include "console/admin/admin_switch.h"
#include "console/admin/network_settings_panel.h"
#include "console/remote/remote_publisher.h"
#include "shell/app_delegate.h"
#include "shell/remote/remote_device_process.h"
#include "shell/remote/remote_discovery_service.h"
#include "support/controller_fixture.h"

#include <QDir>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QUdpSocket>

#include <gtest/gtest.h>

using namespace vantorel;

namespace {

// A keyring that is there but fails every operation, as a locked or broken one does.
class FailingKeyring : public console::SystemSecureStore {
public:
    explicit FailingKeyring(QString file)
        : SystemSecureStore(QStringLiteral("VantorelTest"), std::move(file), 100)
    {
    }

protected:
    bool keyringServicePresent() const override { return true; }
    QCoro::Task<std::optional<KeyringAnswer>> keyring(KeyringOp, QString, QString) override
    {
        co_return KeyringAnswer{KeyringAnswer::Status::Failed, {}, QStringLiteral("Locked")};
    }
};

struct ServiceFixture : ::testing::Test {
    ServiceFixture()
    {
        port = vtest::freeRemotePort();
        fixture.settings->setInt("network_remote_port", port);
        delegate = std::make_unique<shell::AppDelegate>();
        delegate->registerQLabDirectChannel(&fixture.messenger);
        delegate->registerRemoteDiscoveryChannel(&fixture.messenger);
        shell::RemoteDiscoveryLimits limits;
        limits.bonjourEnabled = false;
        delegate->remoteDiscovery->setLimits(limits);
    }
    console::VantorelHomeState& start()
    {
        auto& state = fixture.start();
        state.remote->passcodeRetryMs = 50;
        state.markLayoutActive();
        return state;
    }
    // Says hello with `passcode` ("-": none) and answers what came back first.
    std::string hello(const QString& passcode, quint16 onPort = 0)
    {
        vtest::RemoteDeviceProcess device({"--port", QString::number(onPort ? onPort : port)});
        if (!device.ready || !device.command(QStringLiteral("hello ") + passcode))
            return "no device";
        if (!vtest::pumpUntil([&] { return !device.received().empty(); }, 3000))
            return "no answer";
        const auto first = device.received().front();
        return first.value("type", "") == "error" ? first.value("status", "") : first.value("type", "");
    }

    vtest::LogCapture logs;
    vtest::ControllerFixture fixture;
    std::unique_ptr<shell::AppDelegate> delegate;
    quint16 port = 0;
    QTemporaryDir dir;
};

}  // namespace

TEST_F(ServiceFixture, aPasscodeThatCouldNotBeReadAcceptsNoDeviceUntilItCanBeRead)
{
    enum Store { DamagedFile, FailingKeyringRead };
    struct Case {
        const char* name;
        Store store;
    };
    const Case cases[] = {{"damaged store file", DamagedFile}, {"failing keyring", FailingKeyringRead}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = dir.path() + "/" + c.name + "/secure-store.json";
        QDir().mkpath(QFileInfo(file).absolutePath());
        std::shared_ptr<console::SecureStore> store;
        if (c.store == DamagedFile) {
            QFile damaged(file);
            ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
            damaged.write(R"({"network_passcode" "2468"})");
            damaged.close();
            store = std::make_shared<console::FileSecureStore>(file);
        } else {
            store = std::make_shared<FailingKeyring>(file);
        }
        auto& state = start();
        state.platform.secureStore = store;
        vtest::await(state.remote->_updateMacBonjourAdvertisement());

        // A service started without a passcode it could read is closed to every hello.
        EXPECT_EQ(hello("-"), "unauthorized");
        EXPECT_EQ(hello("2468"), "unauthorized");
        EXPECT_EQ(hello(""), "unauthorized");
        // The console asks the store again and again, but restarts nothing while it stays locked.
        const auto starts = [&] { return logs.nativeLines().filter("UDP Bonjour service active").size(); };
        const auto before = starts();
        vtest::pumpFor(300);
        EXPECT_EQ(starts(), before);

        // Once the store answers again (an administrator set the damaged copy aside, or the
        // keyring was unlocked) the service opens by itself, with the passcode it now holds.
        auto readable = std::make_shared<console::InMemorySecureStore>();
        readable->entries[QStringLiteral("network_passcode")] = QStringLiteral("1357");
        state.platform.secureStore = readable;
        EXPECT_TRUE(vtest::pumpUntil([&] { return hello("1357") == "helloAck"; }, 3000));
        EXPECT_EQ(hello("-"), "unauthorized");
        fixture.state.reset();
        delegate->remoteDiscovery->stopAdvertising();
        vtest::pumpFor(20);
    }
}

TEST_F(ServiceFixture, aRunningServiceKeepsThePasscodeItHadWhenTheStoreStopsAnswering)
{
    auto& state = start();
    fixture.secure->entries[QStringLiteral("network_passcode")] = QStringLiteral("2468");
    vtest::await(state.remote->_updateMacBonjourAdvertisement());
    ASSERT_EQ(hello("2468"), "helloAck");

    fixture.secure->readFailure = QStringLiteral("the system keyring did not answer within 3 s");
    vtest::await(state.remote->_updateMacBonjourAdvertisement());
    EXPECT_EQ(hello("-"), "unauthorized");
    EXPECT_EQ(hello("2468"), "helloAck");
    EXPECT_TRUE(logs.containsPrefix("The network passcode could not be read (the system keyring did not answer "
                                    "within 3 s); remote devices stay locked out until it can."));
    for (const QString& line : logs.lines())
        EXPECT_FALSE(line.contains("2468")) << line.toStdString();
}

TEST_F(ServiceFixture, aSaveOntoATakenPortKeepsTheOldListenerAndStoresNothing)
{
    auto& state = start();
    fixture.secure->entries[QStringLiteral("network_passcode")] = QStringLiteral("2468");
    vtest::await(state.remote->_updateMacBonjourAdvertisement());
    ASSERT_EQ(hello("2468"), "helloAck");

    // Another program holds the port the administrator picks.
    QUdpSocket other;
    quint16 taken = 0;
    for (int attempt = 0; attempt < 50 && !taken; ++attempt) {
        const quint16 candidate = vtest::freeRemotePort();
        if (candidate != port && other.bind(QHostAddress::AnyIPv4, candidate, QUdpSocket::DontShareAddress))
            taken = candidate;
    }
    ASSERT_NE(taken, 0);

    console::NetworkSettingsPanel panel(state);
    ASSERT_TRUE(vtest::pumpUntil([&] { return !panel.loading(); }, 3000));
    const auto settingsBefore = fixture.settings->keys();
    panel.remotePortField()->setText(QString::number(taken));
    panel.passcodeField()->setText(QStringLiteral("9999"));
    panel.discoverySwitch()->setChecked(true);
    panel.saveButton()->click();
    ASSERT_TRUE(vtest::pumpUntil([&] { return !panel.saving(); }, 5000));

    EXPECT_TRUE(panel.status().startsWith(QStringLiteral("Could not save network settings: ")))
        << panel.status().toStdString();
    EXPECT_FALSE(panel.status().contains(QStringLiteral("saved")));
    // Nothing stored: the old port and passcode, and the old service answering on them.
    EXPECT_EQ(fixture.settings->getInt("network_remote_port"), port);
    EXPECT_EQ(fixture.secure->entries[QStringLiteral("network_passcode")], QStringLiteral("2468"));
    EXPECT_EQ(hello("2468"), "helloAck");
    EXPECT_EQ(hello("9999"), "unauthorized");

    // A free port saves, and the service moves there.
    other.close();
    panel.saveButton()->click();
    ASSERT_TRUE(vtest::pumpUntil([&] { return !panel.saving(); }, 5000));
    EXPECT_FALSE(panel.status().startsWith(QStringLiteral("Could not"))) << panel.status().toStdString();
    EXPECT_EQ(fixture.settings->getInt("network_remote_port"), taken);
    EXPECT_EQ(hello("9999", taken), "helloAck");
}
