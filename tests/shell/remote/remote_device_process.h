#pragma once

#include "support/test_support.h"

#include <QHostAddress>
#include <QProcess>
#include <QRandomGenerator>
#include <QStringList>
#include <QTcpServer>
#include <QUdpSocket>

#include <nlohmann/json.hpp>

#include <signal.h>
#include <sys/prctl.h>

namespace vtest {

// A port free for both UDP and TCP on loopback at the moment of asking. It is drawn below the
// kernel's ephemeral range: a port the kernel handed out is soon handed out again to another test
// that listens on port 0, and a test that checks a closed listener is gone would then reach it.
inline quint16 freeRemotePort()
{
    for (int attempt = 0; attempt < 200; ++attempt) {
        const auto port = static_cast<quint16>(QRandomGenerator::global()->bounded(20000, 32000));
        QUdpSocket udp;
        if (!udp.bind(QHostAddress::AnyIPv4, port))
            continue;
        QTcpServer tcp;
        if (tcp.listen(QHostAddress::Any, port))
            return port;
    }
    return 0;
}

// tools/remote-device run for one test: its stdout collected line by line, driven by control
// lines on stdin.
class RemoteDeviceProcess {
public:
    explicit RemoteDeviceProcess(QStringList arguments)
    {
        _process.setProgram(binaryPath(QStringLiteral("bin/remote-device")));
        _process.setArguments(arguments);
        _process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        _process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        QObject::connect(&_process, &QProcess::readyReadStandardOutput, &_process, [this] {
            while (_process.canReadLine())
                _lines << QString::fromUtf8(_process.readLine()).chopped(1);
        });
        _process.start();
        _process.waitForStarted(5000);
        ready = waitFor(QStringLiteral("ready "), 15000);
    }
    ~RemoteDeviceProcess()
    {
        if (_process.state() != QProcess::NotRunning) {
            _process.write("quit\n");
            if (!_process.waitForFinished(2000))
                _process.kill();
            _process.waitForFinished(2000);
        }
    }

    // Sends one control line and waits for its confirmation.
    bool command(const QString& line)
    {
        const qsizetype from = _lines.size();
        _process.write((line + QLatin1Char('\n')).toUtf8());
        const QString ok = QStringLiteral("ok ") + line.section(QLatin1Char(' '), 0, 0);
        return pumpUntil([&] { return _lines.mid(from).contains(ok); }, 5000);
    }
    // True once a line starting with `prefix` has been printed (at or after line `from`).
    bool waitFor(const QString& prefix, int timeoutMs = 5000, qsizetype from = 0)
    {
        return pumpUntil([&] { return !withPrefix(prefix, from).isEmpty(); }, timeoutMs);
    }
    QStringList withPrefix(const QString& prefix, qsizetype from = 0) const
    {
        QStringList out;
        for (qsizetype i = from; i < _lines.size(); ++i)
            if (_lines[i].startsWith(prefix))
                out << _lines[i].mid(prefix.size());
        return out;
    }
    // Every datagram received since line `from`, parsed.
    std::vector<nlohmann::ordered_json> received(qsizetype from = 0) const
    {
        std::vector<nlohmann::ordered_json> out;
        for (const QString& text : withPrefix(QStringLiteral("recv "), from))
            out.push_back(nlohmann::ordered_json::parse(text.toStdString()));
        return out;
    }
    // The received datagrams of one "type".
    std::vector<nlohmann::ordered_json> ofType(const std::string& type, qsizetype from = 0) const
    {
        std::vector<nlohmann::ordered_json> out;
        for (auto& m : received(from))
            if (m.value("type", "") == type)
                out.push_back(m);
        return out;
    }
    bool waitForType(const std::string& type, std::size_t count = 1, qsizetype from = 0, int timeoutMs = 5000)
    {
        return pumpUntil([&] { return ofType(type, from).size() >= count; }, timeoutMs);
    }
    qsizetype mark() const { return _lines.size(); }
    quint16 localPort() const { return static_cast<quint16>(withPrefix(QStringLiteral("ready ")).value(0).toUInt()); }
    const QStringList& lines() const { return _lines; }

    bool ready = false;

private:
    QProcess _process;
    QStringList _lines;
};

}  // namespace vtest
