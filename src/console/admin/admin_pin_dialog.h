#pragma once

#include <QDialog>
#include <qcoro/qcorotask.h>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace vantorel::console {

// The administrator PIN dialogs: create (two fields), entry (one field) and change (two fields,
// closed by a click beside it like CANCEL). The entry and create dialogs ignore clicks beside
// them. Every field hides what is typed behind "•", asks for the numeric keyboard and takes at
// most 8 characters; what the dialog does with ENTER / SAVE PIN is its owner's `onSubmit`.
class AdminPinDialog : public QDialog {
    Q_OBJECT
public:
    enum class Mode { Create, Entry, Change };
    static constexpr int kMaxLength = 8;

    AdminPinDialog(Mode mode, QWidget* parent = nullptr);

    Mode mode() const { return _mode; }
    QString pin() const;
    QString confirmation() const;
    QString error() const;
    void setError(const QString& text);
    // While a submission runs (the PIN is hashed on a worker), its button is disabled and says so.
    void setSubmitting(bool submitting);
    bool submitting() const { return _submitting; }
    // A locked dialog only shows its error and closes with CANCEL: the PIN could not be read.
    void setLocked(bool locked);
    // Where an administrator who lost the PIN looks; shown under the field.
    void setHelp(const QString& text);
    QString help() const;

    QLineEdit* pinField() const { return _pin; }
    QLineEdit* confirmField() const { return _confirm; }
    QPushButton* submitButton() const { return _submit; }
    QPushButton* cancelButton() const { return _cancel; }

    std::function<void()> onSubmit;

    // Shows the dialog centred over `over` and answers whether it closed with true (false for
    // CANCEL, Escape, a click beside a change dialog, or the dialog going away).
    static QCoro::Task<bool> run(AdminPinDialog* dialog);

private:
    QLineEdit* addField(const QString& label, const QString& objectName);

    Mode _mode;
    QLineEdit* _pin = nullptr;
    QLineEdit* _confirm = nullptr;
    QLabel* _error = nullptr;
    QLabel* _help = nullptr;
    bool _submitting = false;
    bool _locked = false;
    QPushButton* _submit = nullptr;
    QPushButton* _cancel = nullptr;
    QVBoxLayout* _column = nullptr;
};

}  // namespace vantorel::console
