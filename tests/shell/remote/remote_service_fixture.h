/*
 * Runs the application delegate and its remote service inside the test and plays the console at
 * the other end of the messenger. A test speaks as the console through call() and start(), and as
 * a remote device through device(), which launches a separate program aimed at the same port. The
 * counts from registered() and flows() are read on the engine's own queue, while calls the shell
 * makes to the console end up in mixerCommands or notices.
 */
#pragma once

#include "channels/messenger.h"
#include "channels/method_channel.h"
#include "shell/app_delegate.h"
#include "shell/audio/fake_system_audio_backend.h"
#include "shell/audio/system_audio_service.h"
#include "shell/remote/remote_device_process.h"
#include "shell/remote/remote_discovery_service.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace vtest {

// The real shell (application delegate, remote service) on a messenger whose console end the
// test answers, on a free loopback port, with Bonjour off unless a test turns it on.
struct RemoteServiceFixture : ::testing::Test {
    using Value = vantorel::channels::Value;
    using MethodResult = vantorel::channels::MethodResult;

    RemoteServiceFixture()
    {
        delegate = std::make_unique<vantorel::shell::AppDelegate>();
        delegate->registerQLabDirectChannel(&messenger);
        delegate->registerRemoteDiscoveryChannel(&messenger);
        limits.bonjourEnabled = false;
        service().setLimits(limits);
        auto backend = std::make_unique<FakeSystemAudioBackend>();
        backend->devices[7] = FakeAudioDevice{};
        backend->defaultDevice = 7;
        // Taken before the move below, which hands the backend to the system-audio service; the
        // tests read the recorded writes through this pointer.
        audio = backend.get();
        delegate->systemAudio->setBackend(std::move(backend));
        console.setMethodCallHandler([this](vantorel::channels::MethodCall c) { return fakeConsole(std::move(c)); });
        port = freeRemotePort();
    }

    vantorel::shell::RemoteDiscoveryService& service() { return *delegate->remoteDiscovery; }

    MethodResult call(const std::string& method, Value arguments = nullptr)
    {
        return await(console.invokeMethod(method, std::move(arguments)));
    }
    // An onPort of 0 selects the fixture's own port, so port 0 itself cannot be requested through
    // this helper.
    MethodResult start(const std::string& passcode = "", const std::string& show = "Evening Show", int onPort = 0)
    {
        Value a = Value::object();
        a["showName"] = show;
        a["port"] = onPort ? onPort : port;
        a["passcode"] = passcode;
        return call("startAdvertising", std::move(a));
    }
    std::unique_ptr<RemoteDeviceProcess> device(QStringList more = {})
    {
        QStringList arguments{QStringLiteral("--port"), QString::number(port)};
        arguments << more;
        auto d = std::make_unique<RemoteDeviceProcess>(arguments);
        // EXPECT rather than ASSERT, because a fatal assertion cannot return from a function with
        // a result; a device that is not ready is still handed back.
        EXPECT_TRUE(d->ready);
        return d;
    }
    int registered()
    {
        return service().onQueue([](vantorel::shell::RemoteDiscoveryEngine& e) { return e.registeredCount(); });
    }
    int flows()
    {
        return service().onQueue([](vantorel::shell::RemoteDiscoveryEngine& e) { return e.flowCount(); });
    }

    // mixerAnswer is read when a mixer command arrives, so a test can change the answer between
    // two commands. The call is taken by value to keep it alive in the coroutine frame.
    QCoro::Task<MethodResult> fakeConsole(vantorel::channels::MethodCall call)
    {
        if (call.method != "handleRemoteMixerCommand") {
            notices.push_back(Value{{"method", call.method}, {"arguments", call.arguments}});
            co_return MethodResult::success(nullptr);
        }
        mixerCommands.push_back(call.arguments);
        co_return mixerAnswer;
    }
    // What the shell told the console besides mixer commands: {"method", "arguments"}.
    std::vector<Value> notices;

    LogCapture logs;
    // Declared before console, which is built on it, and before delegate, so that the delegate is
    // destroyed while the messenger and the log capture still exist.
    vantorel::channels::Messenger messenger;
    vantorel::channels::MethodChannel console{messenger, vantorel::channels::End::Console, "vantorel/remote_discovery"};
    FakeSystemAudioBackend* audio = nullptr;  // owned by the system-audio service
    std::unique_ptr<vantorel::shell::AppDelegate> delegate;
    vantorel::shell::RemoteDiscoveryLimits limits;
    std::vector<Value> mixerCommands;
    MethodResult mixerAnswer = MethodResult::success(Value{{"status", "success"}});
    quint16 port = 0;
};

}  // namespace vtest
