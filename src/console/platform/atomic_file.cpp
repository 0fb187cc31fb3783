/*
 * Replaces a file by writing a hidden temporary file in the same folder, flushing it and renaming
 * it over the target, and clears away such temporary files when a write was cut short. The two
 * public functions are tied by the name pattern: the removal matches the very text that the
 * mkstemp template produces, so changing one means changing the other. Errors travel as text, with
 * an empty string for success.
 */
#include "console/platform/atomic_file.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantorel::console {

namespace {
// Reads errno, so it has to run before close or unlink, which may overwrite it.
QString lastError(const char* what)
{
    return QStringLiteral("%1: %2").arg(QString::fromUtf8(what), QString::fromLocal8Bit(std::strerror(errno)));
}

// A single write may take fewer bytes than offered, so the loop goes on with the rest: of 10 bytes
// with 4 taken, the next call offers 6. An empty array returns true without a call.
bool writeAll(int fd, const QByteArray& bytes)
{
    const char* p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, static_cast<size_t>(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += n;
        left -= n;
    }
    return true;
}
}  // namespace

void removeLeftoverTemporaryFiles(const QString& path)
{
    const QFileInfo info(path);
    const QDir folder(info.absolutePath());
    // Exactly the names mkstemp gives below: a dot, the file's name, ".tmp-" and six characters.
    // Compared as text: a show's name may hold wildcard characters.
    const QString prefix = QLatin1Char('.') + info.fileName() + QStringLiteral(".tmp-");
    for (const QString& name :
         folder.entryList({QStringLiteral(".*.tmp-*")}, QDir::Files | QDir::Hidden | QDir::System))
        if (name.size() == prefix.size() + 6 && name.startsWith(prefix))
            QFile::remove(folder.filePath(name));
}

QString writeFileAtomically(const QString& path, const QByteArray& bytes)
{
    const QFileInfo info(path);
    const QString dir = info.absolutePath();
    if (!QDir().mkpath(dir))
        return QStringLiteral("Could not create the folder %1.").arg(dir);

    // Placed in the target's own folder because rename works only within one filesystem.
    QByteArray tmpl = QFile::encodeName(dir + QLatin1Char('/') + QLatin1Char('.') + info.fileName()
                                        + QStringLiteral(".tmp-XXXXXX"));
    const int fd = ::mkstemp(tmpl.data());
    if (fd < 0)
        return lastError("Could not create a temporary file");
    // Keep the permissions of the file being replaced (a user-only file stays user-only).
    struct stat st { };
    if (::stat(QFile::encodeName(path).constData(), &st) == 0)
        ::fchmod(fd, st.st_mode & 07777);
    else
        ::fchmod(
            fd, 0644 & ~[] {
                // The umask can be read only by setting it, so it is put back at once. A mask of
                // 022 leaves 0644, a mask of 077 gives 0600.
                mode_t m = ::umask(0);
                ::umask(m);
                return m;
            }());

    if (!writeAll(fd, bytes) || ::fsync(fd) != 0) {
        const QString err = lastError("Could not write the file");
        ::close(fd);
        ::unlink(tmpl.constData());
        return err;
    }
    if (::close(fd) != 0) {
        const QString err = lastError("Could not write the file");
        ::unlink(tmpl.constData());
        return err;
    }
    if (::rename(tmpl.constData(), QFile::encodeName(path).constData()) != 0) {
        const QString err = lastError("Could not replace the file");
        ::unlink(tmpl.constData());
        return err;
    }
    // The rename changes the folder's entry, which needs its own fsync to survive a power loss.
    const int dfd = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY);
    if (dfd >= 0) {
        const int rc = ::fsync(dfd);
        ::close(dfd);
        if (rc != 0)
            return lastError("Could not sync the folder");
    }
    return {};
}

}  // namespace vantorel::console
