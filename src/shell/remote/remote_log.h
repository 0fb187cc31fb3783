#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <functional>

namespace vantorel::shell {

// Text that came from the network, made safe for one log line: control characters (C0, DEL,
// C1) and the Unicode line and paragraph separators are written as escapes, so a device can
// neither start a line of its own in the log nor hide what it sent. Backslashes are doubled so
// an escape written by the device reads differently from one written here.
QString escapedForLog(const QString& text);
QString escapedForLog(const std::string& utf8);

// The log lines remote devices cause, at most `linesPerSecond` from one source address in each
// second; the lines beyond are counted and, once the second is over, one summary line says how
// many were left out. Discovery queue only.
class RemoteLogLimiter : public QObject {
    Q_OBJECT
public:
    explicit RemoteLogLimiter(std::function<std::int64_t()> nowMs, QObject* parent = nullptr);

    int linesPerSecond = 20;
    // Sources tracked at most; beyond, the rest share one budget.
    int maximumSources = 4096;

    // Writes `line` (already escaped where it holds outside text) unless `source` used up its
    // lines of this second.
    void write(const QString& source, const QString& line);
    // Writes the summaries of the seconds that are over; the timer calls it, tests may too.
    void flush();

private:
    struct Window {
        std::int64_t startMs = 0;
        int written = 0;
        int leftOut = 0;
    };
    void summarise(const QString& source, const Window& window);

    std::function<std::int64_t()> _now;
    QHash<QString, Window> _windows;
    QTimer _timer;
};

}  // namespace vantorel::shell
