/*
 * Escapes outside text for the log and limits how many lines a source may write. write() opens a
 * window at a source's first line and counts from there; a window that is over is summarised and
 * closed, either by that source's next line or by flush() on the timer. The timer runs while
 * windows exist.
 */
#include "shell/remote/remote_log.h"

#include "channels/log.h"

namespace vantorel::shell {

namespace {
constexpr std::int64_t kWindowMs = 1000;
const QString kOtherSources = QStringLiteral("other addresses");
}  // namespace

QString escapedForLog(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u'\\')
            out += QLatin1String("\\\\");
        else if (u == u'\n')
            out += QLatin1String("\\n");
        else if (u == u'\r')
            out += QLatin1String("\\r");
        else if (u == u'\t')
            out += QLatin1String("\\t");
        else if (u < 0x20 || (u >= 0x7F && u < 0xA0) || u == 0x2028 || u == 0x2029)
            out += QStringLiteral("\\u%1").arg(unsigned(u), 4, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}

QString escapedForLog(const std::string& utf8) { return escapedForLog(QString::fromStdString(utf8)); }

RemoteLogLimiter::RemoteLogLimiter(std::function<std::int64_t()> nowMs, QObject* parent)
    : QObject(parent)
    , _now(std::move(nowMs))
    , _timer(this)
{
    _timer.setInterval(static_cast<int>(kWindowMs));
    connect(&_timer, &QTimer::timeout, this, &RemoteLogLimiter::flush);
}

void RemoteLogLimiter::write(const QString& source, const QString& line)
{
    const std::int64_t now = _now();
    QString key = source;
    // A known source keeps its own window even when the table is full; the shared key may add one
    // entry beyond the maximum.
    if (!_windows.contains(key) && _windows.size() >= maximumSources)
        key = kOtherSources;
    Window& window = _windows[key];
    // Both counts at zero mark a window just created, whose startMs is not set yet.
    if (window.written + window.leftOut > 0 && now - window.startMs >= kWindowMs) {
        summarise(key, window);
        window = Window{};
    }
    if (window.written + window.leftOut == 0)
        window.startMs = now;
    // With the default of 20, a window that sees 25 lines writes 20 and reports 5 in its summary.
    if (window.written < linesPerSecond) {
        ++window.written;
        log::native(line);
    } else {
        ++window.leftOut;
    }
    if (!_timer.isActive())
        _timer.start();
}

void RemoteLogLimiter::flush()
{
    const std::int64_t now = _now();
    for (auto it = _windows.begin(); it != _windows.end();) {
        // Younger windows wait for a later tick, so a summary can come nearly two seconds after
        // its window began.
        if (now - it->startMs < kWindowMs) {
            ++it;
            continue;
        }
        summarise(it.key(), *it);
        it = _windows.erase(it);
    }
    if (_windows.isEmpty())
        _timer.stop();
}

void RemoteLogLimiter::summarise(const QString& source, const Window& window)
{
    if (window.leftOut > 0)
        log::native(QStringLiteral("Vantorel: %1 more log lines from %2 were left out in one second.")
                        .arg(window.leftOut)
                        .arg(source));
}

}  // namespace vantorel::shell
