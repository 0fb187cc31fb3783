#pragma once

#include "shell/qlab/qlab_scripts.h"
#include "support/test_support.h"

#include <QHostAddress>
#include <QProcess>
#include <QTemporaryDir>
#include <QUdpSocket>

#include <memory>

#include <signal.h>
#include <sys/prctl.h>

namespace vtest {

// The QLab stand-in program on a private socket and UDP port, with its stdout collected.
class StandInProcess {
public:
    explicit StandInProcess(double speed = 1.0,
                            QString show = sourcePath(QStringLiteral("tools/qlab-standin/demo-show.json")))
        : _show(std::move(show))
        , _speed(speed)
    {
        socketPath = _dir.path() + QStringLiteral("/qlab.socket");
        QUdpSocket probe;
        probe.bind(QHostAddress(QHostAddress::LocalHost), 0);
        oscPort = probe.localPort();
    }
    ~StandInProcess() { stop(); }

    bool start()
    {
        _output.clear();
        _process = std::make_unique<QProcess>();
        _process->setProcessChannelMode(QProcess::SeparateChannels);
        // A test that crashes must not leave a stand-in holding its port.
        _process->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        QObject::connect(_process.get(), &QProcess::readyReadStandardOutput, _process.get(),
                         [this] { _output += _process->readAllStandardOutput(); });
        _process->start(binaryPath(QStringLiteral("bin/qlab-standin")),
                        {QStringLiteral("--show"), _show, QStringLiteral("--socket"), socketPath,
                         QStringLiteral("--osc-port"), QString::number(oscPort), QStringLiteral("--speed"),
                         QString::number(_speed)});
        if (!_process->waitForStarted(5000))
            return false;
        return pumpUntil([this] { return _output.contains("ready "); }, 10000);
    }

    void stop()
    {
        if (!_process)
            return;
        _process->kill();
        _process->waitForFinished(5000);
        _process.reset();
    }

    bool waitForLine(const QByteArray& line, int timeoutMs = 5000)
    {
        return pumpUntil([&] { return _output.split('\n').contains(line); }, timeoutMs);
    }
    QByteArray output() const { return _output; }
    QByteArray errors() const { return _process ? _process->readAllStandardError() : QByteArray(); }

    QString socketPath;
    quint16 oscPort = 0;

private:
    QTemporaryDir _dir;
    QString _show;
    double _speed;
    std::unique_ptr<QProcess> _process;
    QByteArray _output;
};

// The demo show's workspaces.
inline const std::string kEveningID = "8C1F3A52-6D1E-4B8A-9E27-0F5D2C9B7A11";
inline const std::string kAnnouncementsID = "2B7E90D4-1C3F-4E5A-8D66-A4F0E1B23C09";

}  // namespace vtest
