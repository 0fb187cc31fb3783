#pragma once

#include <QByteArray>
#include <QString>

namespace vantorel::console {

// Replaces `path` with `bytes` so that, whatever happens to the process or the machine, the file
// afterwards holds either its old content or the new one: a temporary file beside the target is
// written, flushed to disk, renamed over the target, and the folder is synced. Returns an empty
// string on success, else the reason. On failure the old file is untouched.
QString writeFileAtomically(const QString& path, const QByteArray& bytes);

// Deletes the temporary files that writes of `path` killed half-way left beside it. Call it only
// where no other write of the same file can be running.
void removeLeftoverTemporaryFiles(const QString& path);

}  // namespace vantorel::console
