/*
 * Asks the operator for files through modal Qt dialogs, or replays prepared answers in their
 * place. The Qt picker opens each file dialog, except the one for images, in a remembered folder
 * and updates that folder after a choice, so successive dialogs follow the operator. Saving is
 * choosing a path and then writing it atomically, and a failed write leaves the coroutine as an
 * exception. The scripted picker takes one answer from the front of its queue per call and records
 * what was asked.
 */
#include "console/platform/file_picker.h"

#include "console/platform/atomic_file.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>

namespace vantorel::console {

namespace {
// The test is for null, not for empty: Qt's open dialog returns a null string on cancel, while an
// empty one still counts as a choice.
std::optional<QString> chosen(const QString& path)
{
    if (path.isNull())
        return std::nullopt;
    return path;
}

// Uses up one answer per call, so a script must list them in the order of the calls. A queued
// nullopt and an exhausted queue both read as a cancel.
std::optional<QString> nextAnswer(std::deque<std::optional<QString>>& answers)
{
    if (answers.empty())
        return std::nullopt;
    // Swapped out rather than copied: g++ 12 sees a copy of an engaged optional<QString> as
    // reading uninitialised memory.
    std::optional<QString> a;
    a.swap(answers.front());
    answers.pop_front();
    return a;
}

// On a bare X server (a console machine with no window manager) nobody hands the keyboard back
// when a file dialog closes: Save, Quit and every other key would reach nothing until the next
// click. The window that had the keyboard before the dialog gets it back.
class KeyboardComesBack {
public:
    // The active window is noted before the dialog opens, since the dialog itself becomes active
    // afterwards. Without an active window the parent's top-level window is used, and without a
    // parent there is nothing to restore.
    explicit KeyboardComesBack(QWidget* parent)
        : _window(QApplication::activeWindow() ? QApplication::activeWindow()
                      : parent                 ? parent->window()
                                               : nullptr)
    {
    }
    ~KeyboardComesBack()
    {
        if (_window && _window->isVisible())
            _window->activateWindow();
    }
    KeyboardComesBack(const KeyboardComesBack&) = delete;
    KeyboardComesBack& operator=(const KeyboardComesBack&) = delete;

private:
    // Becomes null by itself if the window is deleted while the dialog is open, which the
    // destructor checks.
    QPointer<QWidget> _window;
};

// Turns the error text into an exception, which reaches whoever awaits the coroutine that called
// this.
void writeOrThrow(const QString& path, const QByteArray& bytes)
{
    const QString error = writeFileAtomically(path, bytes);
    if (!error.isEmpty())
        throw std::runtime_error(error.toStdString());
}
}  // namespace

// Show files get their own label; otherwise {"png", "jpg"} gives "PNG, JPG (*.png *.jpg)".
QString QtFilePicker::filterFor(const QStringList& extensions)
{
    if (extensions == QStringList{QStringLiteral("vtl")})
        return QStringLiteral("Vantorel show (*.vtl)");
    QStringList patterns;
    for (const auto& e : extensions)
        patterns << QStringLiteral("*.") + e;
    return QStringLiteral("%1 (%2)").arg(extensions.join(QStringLiteral(", ")).toUpper(),
                                         patterns.join(QLatin1Char(' ')));
}

// Tried in order: the folder set by the caller, then the last one chosen in. Each must still exist
// as a folder, so a removed one falls through to the next.
QString QtFilePicker::folderToStartIn() const
{
    for (const QString& folder : {startFolder, _lastFolder})
        if (!folder.isEmpty() && QFileInfo(folder).isDir())
            return folder;
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

QCoro::Task<std::optional<QString>> QtFilePicker::pickFile(QString title, QStringList extensions)
{
    const KeyboardComesBack keyboard(_parent);
    const std::optional<QString> path
        = chosen(QFileDialog::getOpenFileName(_parent, title, folderToStartIn(), filterFor(extensions)));
    if (path && !path->isEmpty())
        _lastFolder = QFileInfo(*path).absolutePath();
    co_return path;
}

QCoro::Task<std::optional<QString>> QtFilePicker::pickImage()
{
    const KeyboardComesBack keyboard(_parent);
    co_return chosen(
        QFileDialog::getOpenFileName(_parent, QStringLiteral("Choose an image"), QString(),
                                     QStringLiteral("Images (*.png *.jpg *.jpeg *.gif *.bmp *.webp *.svg)")));
}

QCoro::Task<std::optional<QString>> QtFilePicker::saveFile(QString title, QString suggestedName, QByteArray bytes)
{
    const std::optional<QString> path = co_await chooseSavePath(std::move(title), std::move(suggestedName));
    if (!path)
        co_return std::nullopt;
    writeOrThrow(*path, bytes);
    co_return *path;
}

QCoro::Task<std::optional<QString>> QtFilePicker::chooseSavePath(QString title, QString suggestedName)
{
    const QString start = folderToStartIn() + QLatin1Char('/') + suggestedName;
    // Only the text after the last dot counts: "a.b.vtl" gives "vtl". A name without a dot gives
    // an empty suffix, and the dialog then gets neither a filter nor a default suffix.
    const QString suffix = QFileInfo(suggestedName).suffix();
    // A show is saved as a show: its filter, and its extension added when the name is typed
    // without one, so the file opens again from Open and from the file manager.
    const KeyboardComesBack keyboard(_parent);
    // Declared after the keyboard guard and so destroyed before it: the dialog is gone by the time
    // the old window is activated.
    QFileDialog dialog(_parent, title);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.selectFile(start);
    dialog.setDirectory(QFileInfo(start).absolutePath());
    if (!suffix.isEmpty()) {
        dialog.setNameFilter(filterFor({suffix}));
        dialog.setDefaultSuffix(suffix);
    }
    dialog.selectFile(QFileInfo(start).fileName());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        co_return std::nullopt;
    const QString path = dialog.selectedFiles().first();
    if (!path.isEmpty())
        _lastFolder = QFileInfo(path).absolutePath();
    co_return path;
}

QCoro::Task<std::optional<QString>> ScriptedFilePicker::pickFile(QString title, QStringList exts)
{
    titles << title;
    extensions << exts;
    co_return nextAnswer(answers);
}

QCoro::Task<std::optional<QString>> ScriptedFilePicker::pickImage()
{
    titles << QStringLiteral("image");
    co_return nextAnswer(answers);
}

QCoro::Task<std::optional<QString>> ScriptedFilePicker::saveFile(QString title, QString suggestedName, QByteArray bytes)
{
    titles << title;
    suggestedNames << suggestedName;
    lastSavedBytes = bytes;
    auto answer = nextAnswer(answers);
    // A cancel or an empty path writes nothing, but the bytes were already recorded above, so a
    // test can inspect them either way.
    if (answer && !answer->isEmpty())
        writeOrThrow(*answer, bytes);
    co_return answer;
}

QCoro::Task<std::optional<QString>> ScriptedFilePicker::chooseSavePath(QString title, QString suggestedName)
{
    titles << title;
    suggestedNames << suggestedName;
    co_return nextAnswer(answers);
}

}  // namespace vantorel::console
