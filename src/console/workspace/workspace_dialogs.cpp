#include "console/workspace/workspace_dialogs.h"

#include "console/widgets/dialog_answer.h"
#include "console/workspace/workspace_icons.h"

#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <coroutine>
#include <memory>
#include <optional>

namespace vantorel::console {

namespace {

QWidget* consoleWindow()
{
    if (QWidget* active = QApplication::activeWindow())
        return active;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && !qobject_cast<QDialog*>(w))
            return w;
    return nullptr;
}

struct Choice {
    QString caption;
    bool withIcon = false;
    WorkspaceIcon icon = WorkspaceIcon::Save;
};

// Shows the question and answers the index of the chosen button; `escapeAnswer` when dismissed
// with Escape or when the dialog goes away unanswered.
QCoro::Task<int> ask(QString objectName, QString title, QString text, QList<Choice> choices, int escapeAnswer)
{
    QPointer<QDialog> dialog = new QDialog(consoleWindow());
    dialog->setObjectName(objectName);
    dialog->setWindowTitle(title);
    dialog->setModal(true);
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->setMinimumWidth(460);
    auto* layout = new QVBoxLayout(dialog);
    auto* heading = new QLabel(title, dialog);
    heading->setObjectName(QStringLiteral("questionTitle"));
    QFont f = heading->font();
    f.setPointSizeF(f.pointSizeF() * 1.4);
    f.setBold(true);
    heading->setFont(f);
    layout->addWidget(heading);
    auto* body = new QLabel(text, dialog);
    body->setObjectName(QStringLiteral("questionText"));
    body->setWordWrap(true);
    layout->addWidget(body);
    auto* row = new QHBoxLayout;
    row->addStretch();
    for (int i = 0; i < choices.size(); ++i) {
        auto* button = new QPushButton(choices[i].caption, dialog);
        button->setAutoDefault(false);
        if (choices[i].withIcon)
            button->setIcon(workspaceIcon(choices[i].icon, button->palette().color(QPalette::ButtonText), 18));
        QObject::connect(button, &QPushButton::clicked, dialog, [d = dialog.data(), i] { d->done(100 + i); });
        row->addWidget(button);
    }
    layout->addLayout(row);
    // Centred over the console; with no window manager (a kiosk X server) nobody else places it.
    dialog->adjustSize();
    if (QWidget* parent = dialog->parentWidget())
        dialog->move(parent->geometry().center() - dialog->rect().center());
    dialog->open();
    // A named awaiter: g++ 12 destroys temporaries of a co_await expression twice.
    DialogAnswer waiting{dialog};
    const int code = co_await waiting;
    if (dialog)
        dialog->deleteLater();
    co_return code >= 100 && code < 100 + choices.size() ? code - 100 : escapeAnswer;
}

}  // namespace

QCoro::Task<UnsavedChangesChoice> askUnsavedChangesQuestion(QString name)
{
    const QString subject = name.isEmpty() ? QStringLiteral("this workspace") : QLatin1Char('"') + name + QLatin1Char('"');
    const QList<Choice> choices{{QStringLiteral("CANCEL")}, {QStringLiteral("DISCARD")}, {QStringLiteral("SAVE"), true, WorkspaceIcon::Save}};
    const QString objectName = QStringLiteral("unsavedChangesQuestion");
    const QString title = QStringLiteral("Unsaved Changes");
    const QString text = QStringLiteral("Would you like to save changes to ") + subject + QStringLiteral(" before continuing?");
    const int answer = co_await ask(objectName, title, text, choices, 0);
    co_return static_cast<UnsavedChangesChoice>(answer);
}

QCoro::Task<RecoveryChoice> askRecoveryQuestion(QString name)
{
    const QList<Choice> choices{{QStringLiteral("LATER")}, {QStringLiteral("DISCARD")}, {QStringLiteral("RECOVER"), true, WorkspaceIcon::Restore}};
    const QString objectName = QStringLiteral("recoveryQuestion");
    const QString title = QStringLiteral("Recover Previous Workspace?");
    const QString text = QStringLiteral("A recovery copy of \"") + name
        + QStringLiteral("\" was found. Would you like to restore your unsaved changes?");
    const int answer = co_await ask(objectName, title, text, choices, 0);
    co_return static_cast<RecoveryChoice>(answer);
}

}  // namespace vantorel::console
