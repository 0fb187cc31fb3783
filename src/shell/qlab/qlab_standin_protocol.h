#pragma once

#include <QDir>
#include <QStandardPaths>
#include <QString>

// How the Linux bridge reaches the QLab stand-in (tools/qlab-standin). Header-only so the
// stand-in program can share it without linking the shell.
//
// One local-socket connection carries any number of requests, one at a time. A request is one
// line of compact JSON {"script": "<source>"}; the answer is one line, either {"result": "<text>"}
// or {"error": "<message>"} ({"error": null} when the failure has no text, {"compileError": true}
// when the source is not a script at all).
namespace vantorel::qlabstandin {

inline QString defaultSocketPath()
{
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty())
        dir = QDir::tempPath();
    return dir + QStringLiteral("/vantorel-qlab-standin.socket");
}

}  // namespace vantorel::qlabstandin
