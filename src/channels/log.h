#pragma once

#include <QString>

#include <functional>
#include <string>

namespace vantorel::log {

enum class Kind {
    Native,  // the shell's lines, "Vantorel: …": system log and stderr
    Debug,   // the console's developer lines: stderr only
};

void write(Kind kind, const QString& line);
inline void native(const QString& line) { write(Kind::Native, line); }
inline void debug(const QString& line) { write(Kind::Debug, line); }

using Sink = std::function<void(Kind, const QString&)>;

// Tests capture log lines here; a sink sees every line in the order written, on any thread.
// Returns an id for removeSink.
int addSink(Sink sink);
void removeSink(int id);

// Stops lines from reaching stderr and syslog (tests that expect thousands of lines).
void setQuiet(bool quiet);

}  // namespace vantorel::log
