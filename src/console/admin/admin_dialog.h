#pragma once

#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <coroutine>
#include <memory>

class QFrame;
class QHBoxLayout;

class QVBoxLayout;

namespace vantorel::console {

class AdminButton;

// A question or small form of the administration screen, laid over the whole window on a dimmed
// barrier. Escape closes it like CANCEL (result -1), and so does a click on the barrier beside
// a question's card; beside a form (a card with a field) a click changes nothing, not even the
// focus. It deletes itself once answered.
class AdminDialog : public QWidget {
    Q_OBJECT
public:
    AdminDialog(QWidget* anchor, const QString& title, const QString& text = {});
    ~AdminDialog() override;

    QVBoxLayout* body() const { return _body; }
    // A button that closes the dialog with `result`, or only runs `clicked` when one is given.
    AdminButton* addButton(const QString& caption, int result, bool primary = false);
    QString title() const { return _titleText; }

    void open();
    bool answered() const { return _answered; }
    // Whether the card holds a field, so that a click beside it must not throw the entry away.
    bool isForm() const;
    void done(int result);

    // All dialogs open now, in the order they were opened (for tests and for the window's
    // own Escape handling).
    static QList<AdminDialog*> openDialogs();

signals:
    void finished(int result);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();

    QFrame* _card;
    QVBoxLayout* _body;
    QHBoxLayout* _buttons;
    QString _titleText;
    bool _answered = false;
};

// Resumes with the dialog's result once it is answered, or with -1 if it goes away unanswered,
// on a later turn of the event loop either way.
struct AdminDialogAnswer {
    QPointer<AdminDialog> dialog;
    std::shared_ptr<int> result = std::make_shared<int>(-1);

    bool await_ready() const { return !dialog; }
    void await_suspend(std::coroutine_handle<> handle);
    int await_resume() const { return *result; }
};

}  // namespace vantorel::console
