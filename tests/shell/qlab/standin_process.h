#pragma once

#include "support/test_support.h"

#include <QHostAddress>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QUdpSocket>

#include <memory>

#include <signal.h>
#include <sys/prctl.h>

namespace vtest {

// The QLab stand-in program on a loopback port of its own, with its stdout collected and its
// control channel (what someone does in QLab's own window) on stdin. The
// port is picked free up front and a restart takes the same one again, as QLab does.
class StandInProcess {
public:
    explicit StandInProcess(double speed = 1.0,
                            QString show = sourcePath(QStringLiteral("tools/qlab-standin/demo-show.json")))
        : _show(std::move(show))
        , _speed(speed)
    {
        // A port free for TCP and UDP both, known before the first start so the console can be
        // pointed at it.
        for (int attempt = 0; attempt < 20 && oscPort == 0; ++attempt) {
            QTcpServer tcp;
            QUdpSocket udp;
            if (tcp.listen(QHostAddress::LocalHost, 0) && udp.bind(QHostAddress::LocalHost, tcp.serverPort()))
                oscPort = tcp.serverPort();
        }
    }
    ~StandInProcess() { stop(); }

    bool start(QStringList extra = {})
    {
        _output.clear();
        _process = std::make_unique<QProcess>();
        _process->setProcessChannelMode(QProcess::SeparateChannels);
        // A test that crashes must not leave a stand-in holding its port.
        _process->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        QObject::connect(_process.get(), &QProcess::readyReadStandardOutput, _process.get(),
                         [this] { _output += _process->readAllStandardOutput(); });
        QStringList arguments{QStringLiteral("--show"),     _show,
                              QStringLiteral("--osc-port"), QString::number(oscPort),
                              QStringLiteral("--speed"),    QString::number(_speed)};
        _process->start(binaryPath(QStringLiteral("bin/qlab-standin")), arguments + extra);
        if (!_process->waitForStarted(5000))
            return false;
        if (!pumpUntil([this] { return _output.contains("ready "); }, 10000)) {
            qWarning("qlab-standin did not start: %s", _process->readAllStandardError().constData());
            return false;
        }
        const auto match = QRegularExpression(QStringLiteral("ready tcp=(\\d+)")).match(QString::fromUtf8(_output));
        oscPort = match.hasMatch() ? match.captured(1).toUShort() : 0;
        return oscPort != 0;
    }

    void stop()
    {
        if (!_process)
            return;
        ::kill(static_cast<pid_t>(_process->processId()), SIGCONT);
        _process->kill();
        _process->waitForFinished(5000);
        _process.reset();
    }

    // A hung QLab (SIGSTOP) and one that answers again (SIGCONT).
    void signal(int number)
    {
        if (_process)
            ::kill(static_cast<pid_t>(_process->processId()), number);
    }

    // One control-channel command; true once the stand-in answered it "ok".
    bool command(const QByteArray& line)
    {
        const qsizetype before = _output.count("\nok\n") + (_output.startsWith("ok\n") ? 1 : 0);
        _process->write(line + '\n');
        return pumpUntil([&] { return _output.count("\nok\n") + (_output.startsWith("ok\n") ? 1 : 0) > before; });
    }

    bool waitForLine(const QByteArray& line, int timeoutMs = 5000)
    {
        return pumpUntil([&] { return _output.split('\n').contains(line); }, timeoutMs);
    }
    QByteArray output() const { return _output; }

    quint16 oscPort = 0;

private:
    QString _show;
    double _speed;
    std::unique_ptr<QProcess> _process;
    QByteArray _output;
};

// The demo show's workspaces and passcodes.
inline const std::string kEveningID = "8C1F3A52-6D1E-4B8A-9E27-0F5D2C9B7A11";
inline const std::string kAnnouncementsID = "2B7E90D4-1C3F-4E5A-8D66-A4F0E1B23C09";
inline const char* const kAnnouncementsControl = "2468";
inline const char* const kAnnouncementsViewOnly = "1357";

}  // namespace vtest
