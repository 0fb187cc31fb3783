#pragma once

#include "support/test_support.h"
#include "support/tool_process.h"

#include <QHostAddress>
#include <QRegularExpression>
#include <QTcpServer>
#include <QUdpSocket>

namespace vtest {

// The QLab stand-in program on a loopback port of its own, with its stdout collected and its
// control channel (what someone does in QLab's own window) on stdin. The port is picked free up
// front and a restart takes the same one again, as QLab does.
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

    bool start(QStringList extra = {})
    {
        const QStringList arguments{QStringLiteral("--show"),     _show,
                                    QStringLiteral("--osc-port"), QString::number(oscPort),
                                    QStringLiteral("--speed"),    QString::number(_speed)};
        const auto match
            = QRegularExpression(QStringLiteral("^tcp=(\\d+)"))
                  .match(QString::fromUtf8(_process.start(QStringLiteral("qlab-standin"), arguments + extra)));
        oscPort = match.hasMatch() ? match.captured(1).toUShort() : 0;
        return oscPort != 0;
    }
    void stop() { _process.stop(); }

    // A hung QLab (SIGSTOP) and one that answers again (SIGCONT).
    void signal(int number) { _process.signal(number); }

    // One control-channel command; true once the stand-in answered it "ok".
    bool command(const QByteArray& line) { return _process.command(line, "ok"); }

    bool waitForLine(const QByteArray& line, int timeoutMs = 5000) { return _process.waitForLine(line, timeoutMs); }
    QByteArray output() const { return _process.output(); }

    quint16 oscPort = 0;

private:
    QString _show;
    double _speed;
    ToolProcess _process;
};

// The demo show's workspaces and passcodes.
inline const std::string kEveningID = "8C1F3A52-6D1E-4B8A-9E27-0F5D2C9B7A11";
inline const std::string kAnnouncementsID = "2B7E90D4-1C3F-4E5A-8D66-A4F0E1B23C09";
inline const char* const kAnnouncementsControl = "2468";
inline const char* const kAnnouncementsViewOnly = "1357";

}  // namespace vtest
