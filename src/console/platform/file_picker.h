#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <deque>
#include <optional>
#include <stdexcept>

class QWidget;

namespace vantorel::console {

// Answers of the pickers: nullopt when the operator cancelled; an empty text when a file was
// chosen but offers no usable path.
class FilePicker {
public:
    virtual ~FilePicker() = default;
    // Where the next picker opens; empty or gone: the last folder chosen in, else Documents.
    QString startFolder;
    virtual QCoro::Task<std::optional<QString>> pickFile(QString title, QStringList extensions) = 0;
    virtual QCoro::Task<std::optional<QString>> pickImage() = 0;
    // Asks where to save, writes `bytes` there (atomically) and answers the path. A write that
    // fails throws std::runtime_error with the reason.
    virtual QCoro::Task<std::optional<QString>> saveFile(QString title, QString suggestedName, QByteArray bytes) = 0;
    // Asks where to save and answers the path, writing nothing: for callers that write the file
    // themselves (off the console's thread).
    virtual QCoro::Task<std::optional<QString>> chooseSavePath(QString title, QString suggestedName) = 0;
};

// Modal Qt dialogs.
class QtFilePicker : public FilePicker {
public:
    explicit QtFilePicker(QWidget* parent = nullptr)
        : _parent(parent)
    {
    }
    void setParentWidget(QWidget* parent) { _parent = parent; }

    QCoro::Task<std::optional<QString>> pickFile(QString title, QStringList extensions) override;
    QCoro::Task<std::optional<QString>> pickImage() override;
    QCoro::Task<std::optional<QString>> saveFile(QString title, QString suggestedName, QByteArray bytes) override;
    QCoro::Task<std::optional<QString>> chooseSavePath(QString title, QString suggestedName) override;

    // "Vantorel show (*.vtl)" for show files, a plain list of the patterns for anything else.
    static QString filterFor(const QStringList& extensions);

private:
    QString folderToStartIn() const;
    QWidget* _parent;
    // The folder of the last file chosen in this run.
    QString _lastFolder;
};

// Answers scripted in advance, for tests. An empty script cancels.
class ScriptedFilePicker : public FilePicker {
public:
    QCoro::Task<std::optional<QString>> pickFile(QString title, QStringList extensions) override;
    QCoro::Task<std::optional<QString>> pickImage() override;
    QCoro::Task<std::optional<QString>> saveFile(QString title, QString suggestedName, QByteArray bytes) override;
    QCoro::Task<std::optional<QString>> chooseSavePath(QString title, QString suggestedName) override;

    std::deque<std::optional<QString>> answers;
    // What the console asked for, for assertions.
    QStringList titles;
    QStringList suggestedNames;
    QList<QStringList> extensions;
    QByteArray lastSavedBytes;
};

}  // namespace vantorel::console
