/*
 * Asks the operator the questions about unsaved and recovered shows, and works out what a show is
 * called there and in Save As. Each question builds a list of choices and awaits one shared
 * coroutine, which shows the dialog, suspends until it is answered and returns the index of the
 * chosen button. The caller casts that index to its enum, so the order of the buttons and the
 * enum's values must agree. The naming functions fall back step by step, from the file to the
 * title to the name stored in the document.
 */
#include "console/workspace/workspace_dialogs.h"

#include "console/main/show_configuration.h"
#include "console/widgets/dialog_answer.h"
#include "console/workspace/show_layout.h"
#include "console/workspace/workspace_icons.h"

#include <QApplication>
#include <QDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <coroutine>
#include <memory>
#include <optional>

namespace vantorel::console {

namespace {

// Picks the parent for a question: the active window, which may itself be a dialog, or else the
// first visible top-level window that is not one. Null when there is neither; the question then
// has no parent and is not centred.
QWidget* consoleWindow()
{
    if (QWidget* active = QApplication::activeWindow())
        return active;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && !qobject_cast<QDialog*>(w))
            return w;
    return nullptr;
}

// Decides the button's colours, the icon's too (white on Confirm's green), and for Destructive the
// gaps around it.
enum class ChoiceKind { Safe, Destructive, Confirm };

struct Choice {
    QString caption;
    ChoiceKind kind = ChoiceKind::Safe;
    bool withIcon = false;
    // Read only when `withIcon` is set, so a choice given as a caption alone is a plain safe
    // button without an icon.
    WorkspaceIcon icon = WorkspaceIcon::Save;
};

// Questions are answered on a touch screen mid-show: buttons a finger can hit, in the console's
// text size, the destructive one in red and kept apart from its neighbours, and a focus ring
// for whoever answers with the keyboard.
QString buttonStyle(ChoiceKind kind)
{
    const QString base = QStringLiteral(
        "QPushButton { min-height: %1px; padding: 0 %2px; font-size: %3px; font-weight: bold; border-radius: 8px; %4 }"
        "QPushButton:focus { border: 3px solid #1565C0; }");
    const QString look = kind == ChoiceKind::Destructive
        ? QStringLiteral("background: white; color: #B3261E; border: 2px solid #B3261E;")
        : kind == ChoiceKind::Confirm ? QStringLiteral("background: #2E7D32; color: white; border: 2px solid #1B5E20;")
                                      : QStringLiteral("background: white; color: black; border: 2px solid #333333;");
    // Each arg() fills the lowest-numbered marker left, so the order here must follow %1 to %4: 52
    // px high, 28 px padding, 18 px text, then the look.
    return base.arg(kQuestionButtonHeight).arg(kQuestionButtonPadding).arg(kQuestionTextSize).arg(look);
}

// Shows the question and answers the index of the chosen button; `escapeAnswer` when dismissed
// with Escape or when the dialog goes away unanswered.
QCoro::Task<int> ask(QString objectName, QString title, QString text, QList<Choice> choices, int escapeAnswer)
{
    // A guarded pointer, because the parent owns the dialog and can delete it while the coroutine
    // is suspended; the pointer then reads null.
    QPointer<QDialog> dialog = new QDialog(consoleWindow());
    dialog->setObjectName(objectName);
    dialog->setWindowTitle(title);
    dialog->setModal(true);
    dialog->setWindowModality(Qt::ApplicationModal);
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(28, 24, 28, 24);
    layout->setSpacing(14);
    auto* heading = new QLabel(title, dialog);
    heading->setObjectName(QStringLiteral("questionTitle"));
    heading->setTextFormat(Qt::PlainText);
    QFont f = heading->font();
    f.setPixelSize(kQuestionTextSize + 8);
    f.setBold(true);
    heading->setFont(f);
    layout->addWidget(heading);
    auto* body = new QLabel(text, dialog);
    body->setObjectName(QStringLiteral("questionText"));
    body->setTextFormat(Qt::PlainText);  // a show's name is shown as written
    body->setWordWrap(true);
    // A size set on the dialog itself would override the layout's minimum and squeeze the
    // buttons; the text's width sets the dialog's instead.
    body->setMinimumWidth(464);
    body->setMaximumWidth(700);
    QFont bodyFont = body->font();
    bodyFont.setPixelSize(kQuestionTextSize);
    body->setFont(bodyFont);
    layout->addWidget(body);
    layout->addSpacing(8);
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    row->addStretch();
    for (int i = 0; i < choices.size(); ++i) {
        const bool destructive = choices[i].kind == ChoiceKind::Destructive;
        // No gap goes at an outer end of the row: a destructive choice in the middle of three gets
        // 40 px on both sides, one placed first or last only on its inner side.
        if (destructive && i > 0)
            row->addSpacing(kDestructiveGap);
        auto* button = new QPushButton(choices[i].caption, dialog);
        // Buttons in a dialog are auto-default unless told otherwise, and Return would then press
        // one that the dialog had picked by itself.
        button->setAutoDefault(false);
        button->setFocusPolicy(Qt::StrongFocus);
        button->setStyleSheet(buttonStyle(choices[i].kind));
        const int iconSize = 20;
        if (choices[i].withIcon)
            button->setIcon(workspaceIcon(
                choices[i].icon, choices[i].kind == ChoiceKind::Confirm ? QColor(Qt::white) : QColor(Qt::black),
                iconSize));
        // The style's padding alone lets a narrow style squeeze the caption; the whole label
        // and its padding are the least a button gets.
        button->ensurePolished();
        const int iconWidth = choices[i].withIcon ? iconSize + 8 : 0;
        // A 50 px caption with an icon needs 50 + 28 + 2 * 28 = 134 px; without the icon it needs
        // 106, so the floor of 120 applies.
        button->setMinimumWidth(std::max(
            120, button->fontMetrics().horizontalAdvance(choices[i].caption) + iconWidth + 2 * kQuestionButtonPadding));
        // Codes start at 100 to stay clear of QDialog's own 0 (Rejected) and 1 (Accepted). The
        // dialog is the connection's context object, so the lambda cannot run once the dialog is
        // gone.
        QObject::connect(button, &QPushButton::clicked, dialog, [d = dialog.data(), i] { d->done(100 + i); });
        row->addWidget(button);
        if (destructive && i + 1 < choices.size())
            row->addSpacing(kDestructiveGap);
    }
    layout->addLayout(row);
    // Centred over the console; with no window manager (a kiosk X server) nobody else places it.
    dialog->adjustSize();
    // The move needs the size settled by adjustSize. Over a 1920x1080 window at the origin, a
    // 600x300 dialog goes to x = 959 - 300 = 659 and y = 539 - 150 = 389.
    if (QWidget* parent = dialog->parentWidget()) {
        const QRect over = parent->window()->geometry();
        dialog->move(over.center() - QPoint(dialog->width() / 2, dialog->height() / 2));
    }
    // open() returns at once without an event loop of its own; the waiting is done by the co_await
    // below.
    dialog->open();
    // A named awaiter: g++ 12 destroys temporaries of a co_await expression twice.
    DialogAnswer waiting{dialog};
    const int code = co_await waiting;
    // Closing only hides the dialog, so it has to be deleted here, and through the event loop,
    // since this may be resuming from one of its own signals.
    if (dialog)
        dialog->deleteLater();
    // With three choices, 102 gives 2, while Escape's 0 lies outside 100 to 102 and gives
    // `escapeAnswer`. `choices` is still needed after the suspension, so it must stay a by-value
    // parameter, which the coroutine's frame keeps.
    co_return code >= 100 && code < 100 + choices.size() ? code - 100 : escapeAnswer;
}

}  // namespace

QString showName(const VtlWorkspace& document)
{
    const Json& configuration = document.configuration;
    // A configuration that is not an object gives end() here, so the check below fails and the
    // stored name is used.
    const auto appearance = configuration.is_object() ? configuration.find("appearance") : configuration.end();
    if (appearance != configuration.end() && appearance->is_object())
        if (const auto title = appearance->find("displayTitle"); title != appearance->end() && title->is_string()) {
            const QString text = QString::fromStdString(title->get<std::string>()).trimmed();
            // A blank or default title falls through to the stored name. The local variable
            // `configuration` does not hide the namespace, because a name before :: is looked up
            // among namespaces, types and templates only.
            if (!text.isEmpty() && text != configuration::kDefaultTitle)
                return text;
        }
    return document.name;
}

QString showName(const WorkspaceManager& manager)
{
    if (manager.currentPath && !manager.currentPath->isEmpty()) {
        // Drops the last suffix only: "gala.v2.json" gives "gala.v2". A name that is all suffix,
        // such as ".json", gives nothing and falls through to the document.
        const QString file = QFileInfo(*manager.currentPath).completeBaseName();
        if (!file.isEmpty())
            return file;
    }
    return manager.currentWorkspace ? showName(*manager.currentWorkspace) : QString();
}

QString suggestedShowFileName(const WorkspaceManager& manager)
{
    if (manager.currentPath && !QFileInfo(*manager.currentPath).fileName().isEmpty())
        return QFileInfo(*manager.currentPath).fileName();
    const QString name = showName(manager);
    return ShowLayout::suggestedFileName(name.isEmpty() ? QStringLiteral("Untitled show") : name);
}

QCoro::Task<UnsavedChangesChoice> askUnsavedChangesQuestion(QString name)
{
    const QString subject
        = name.isEmpty() ? QStringLiteral("this workspace") : QLatin1Char('"') + name + QLatin1Char('"');
    // CANCEL stands at index 0, which is also the `escapeAnswer` passed below; reordering the
    // buttons means changing that and the enum's values too.
    const QList<Choice> choices{{QStringLiteral("CANCEL")},
                                {QStringLiteral("DISCARD"), ChoiceKind::Destructive},
                                {QStringLiteral("SAVE"), ChoiceKind::Confirm, true, WorkspaceIcon::Save}};
    const QString objectName = QStringLiteral("unsavedChangesQuestion");
    const QString title = QStringLiteral("Unsaved Changes");
    const QString text
        = QStringLiteral("Would you like to save changes to ") + subject + QStringLiteral(" before continuing?");
    const int answer = co_await ask(objectName, title, text, choices, 0);
    co_return static_cast<UnsavedChangesChoice>(answer);
}

QCoro::Task<RecoveryChoice> askRecoveryQuestion(QString name)
{
    // LATER is index 0 and so the answer to Escape; the same tie between button order,
    // `escapeAnswer` and enum holds here.
    const QList<Choice> choices{{QStringLiteral("LATER")},
                                {QStringLiteral("DISCARD"), ChoiceKind::Destructive},
                                {QStringLiteral("RECOVER"), ChoiceKind::Confirm, true, WorkspaceIcon::Restore}};
    const QString objectName = QStringLiteral("recoveryQuestion");
    const QString title = QStringLiteral("Recover Previous Workspace?");
    const QString text = QStringLiteral("A recovery copy of \"") + name
        + QStringLiteral("\" was found. Would you like to restore your unsaved changes?");
    const int answer = co_await ask(objectName, title, text, choices, 0);
    co_return static_cast<RecoveryChoice>(answer);
}

}  // namespace vantorel::console
