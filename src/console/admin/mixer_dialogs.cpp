/*
 * Builds each dialog from labelled fields, opens it without blocking, then suspends on answerOf()
 * until it has been answered. In the set-up dialog, edits go straight into the connection's
 * pending fields and the save works from those; the add dialog hands over one entry of a list made
 * at opening; the rename dialog touches no connection and returns text. Saving and adding run as
 * separate coroutines that close the dialog themselves, which in turn wakes the function waiting
 * on it. Connection and dialog are held by QPointer there, because either may be destroyed while a
 * coroutine is suspended.
 */
#include "console/admin/mixer_dialogs.h"

#include "channels/platform_words.h"
#include "console/admin/admin_button.h"
#include "console/admin/admin_dialog.h"
#include "console/admin/admin_style.h"
#include "console/admin/admin_text_block.h"
#include "console/admin/labelled_field.h"
#include "console/main/vantorel_home_state.h"
#include "console/mixer/mixer_connection.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>

namespace vantorel::console {

namespace {

// Only the rename dialog looks at which answer came back; the other two just wait for the close.
enum Answer { Cancel = 0, Confirm = 1 };

// Runs the save and closes the dialog afterwards if it is still open; the save's own refusals
// are action messages, so the dialog closes on those too.
QCoro::Task<> saveThenClose(QPointer<MixerConnection> mixer, QPointer<AdminDialog> dialog)
{
    if (!mixer)
        co_return;
    co_await mixer->saveMixerSettings();
    // The user may have cancelled while the save was running, so the dialog has to be looked at
    // again after the await.
    if (dialog)
        dialog->done(Confirm);
}

// The fader is taken by value so that it lives in the coroutine's frame, independent of the click
// handler that started it.
QCoro::Task<> addThenClose(QPointer<MixerConnection> mixer, QPointer<AdminDialog> dialog, MixerFaderDefinition fader)
{
    if (!mixer)
        co_return;
    co_await mixer->addMixerFader(std::move(fader));
    if (dialog)
        dialog->done(Confirm);
}

QCoro::Task<int> answerOf(AdminDialog* dialog)
{
    AdminDialogAnswer answer{dialog};
    const int result = co_await answer;
    co_return result;
}

}  // namespace

QCoro::Task<> showMixerSetupDialog(MixerConnection* mixerPointer, QWidget* anchor)
{
    QPointer<MixerConnection> mixer(mixerPointer);
    // Dereferenced without a check, so the caller must pass a live connection. Refilling at every
    // opening also discards edits left behind by an earlier CANCEL, which does not reset the
    // pending fields. An unset port becomes empty text, while 8000 becomes "8000".
    mixer->pendingMixerHost = mixer->mixerSettings.host;
    mixer->pendingMixerModel = mixer->mixerSettings.model;
    mixer->pendingMixerPort = mixer->mixerSettings.port ? QString::number(*mixer->mixerSettings.port) : QString();

    auto* dialog = new AdminDialog(anchor, QStringLiteral("DIGITAL MIXER SETUP"));
    dialog->setObjectName(QStringLiteral("mixerSetupDialog"));
    QWidget* card = dialog->body()->parentWidget();

    auto* model = LabelledField::comboBox(QStringLiteral("Mixer model"), card);
    model->setObjectName(QStringLiteral("mixerModelField"));
    const QList<MixerModel>& models = MixerModelInfo::all();
    for (MixerModel m : models)
        model->combo()->addItem(mixerModelDisplayName(m));
    // Rows are added in list order, so a row number is also an index into models. A model not in
    // the list gives -1, which leaves the box without a selection.
    model->combo()->setCurrentIndex(int(models.indexOf(mixer->pendingMixerModel)));
    // activated fires on the user's choice and not on setCurrentIndex(), so the set-up above does
    // not write back.
    QObject::connect(model->combo(), &QComboBox::activated, dialog, [mixer, models](int i) {
        if (mixer && i >= 0 && i < models.size())
            mixer->pendingMixerModel = models[i];
    });
    dialog->body()->addWidget(model);

    auto* host = LabelledField::textField(QStringLiteral("Mixer IP address"), mixer->pendingMixerHost, card);
    host->setObjectName(QStringLiteral("mixerHostField"));
    host->lineEdit()->setPlaceholderText(QStringLiteral("e.g. 192.168.1.100"));
    QObject::connect(host->lineEdit(), &QLineEdit::textChanged, dialog, [mixer](const QString& t) {
        if (mixer)
            mixer->pendingMixerHost = t;
    });
    dialog->body()->addWidget(host);

    auto* port = LabelledField::textField(QStringLiteral("Custom port (optional)"), mixer->pendingMixerPort, card);
    port->setObjectName(QStringLiteral("mixerPortField"));
    port->lineEdit()->setPlaceholderText(QStringLiteral("Leave blank for default"));
    // The pattern limits characters and length, not the value: empty text and 70000 both match.
    port->lineEdit()->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,5}")), port));
    port->lineEdit()->setInputMethodHints(Qt::ImhDigitsOnly);
    QObject::connect(port->lineEdit(), &QLineEdit::textChanged, dialog, [mixer](const QString& t) {
        if (mixer)
            mixer->pendingMixerPort = t;
    });
    dialog->body()->addWidget(port);
    dialog->body()->addWidget(admin::paragraph(QString::fromUtf8(platform::kWords.mixerNetworkNote), 12, card));

    dialog->addButton(QStringLiteral("CANCEL"), Cancel);
    AdminButton* save = dialog->addButton(QStringLiteral("SAVE SETTINGS"), INT_MIN, true);
    QPointer<AdminDialog> guard(dialog);
    QObject::connect(save, &QAbstractButton::clicked, dialog, [mixer, guard, save] {
        // Disabled before the save starts, so a second click cannot begin another one. The
        // returned task can be dropped: a QCoro task starts at once and runs on without its
        // handle.
        save->setEnabled(false);
        saveThenClose(mixer, guard);
    });
    dialog->open();
    host->lineEdit()->setFocus();
    co_await answerOf(dialog);
}

QCoro::Task<> showAddMixerFaderDialog(MixerConnection* mixerPointer, QWidget* anchor)
{
    QPointer<MixerConnection> mixer(mixerPointer);
    MixerFaderList candidates;
    for (const auto& fader : availableMixerFaders(mixer->mixerSettings.model)) {
        // Compared by id alone, so a fader shown under a different label still counts as present.
        const bool present = std::any_of(mixer->mixerFaders.cbegin(), mixer->mixerFaders.cend(),
                                         [&](const MixerFaderDefinition& f) { return f.id == fader.id; });
        if (!present)
            candidates << fader;
    }
    if (candidates.isEmpty()) {
        // The message needs a VantorelHomeState as the connection's parent; with another parent
        // the function returns silently.
        if (auto* home = qobject_cast<VantorelHomeState*>(mixer->parent()))
            home->showActionMessage(QStringLiteral("All currently available faders have been added."));
        co_return;
    }

    auto* dialog = new AdminDialog(anchor, QStringLiteral("ADD MIXER FADER"));
    dialog->setObjectName(QStringLiteral("addMixerFaderDialog"));
    auto* parameter = LabelledField::comboBox(QStringLiteral("Mixer parameter"), dialog->body()->parentWidget());
    parameter->setObjectName(QStringLiteral("mixerParameterField"));
    parameter->combo()->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // With this policy the width hint comes from 12 characters, not from the longest label, so a
    // long name does not stretch the dialog.
    parameter->combo()->setMinimumContentsLength(12);
    for (const auto& c : candidates)
        parameter->combo()->addItem(c.label);
    parameter->combo()->setCurrentIndex(0);
    dialog->body()->addWidget(parameter);
    dialog->addButton(QStringLiteral("CANCEL"), Cancel);
    AdminButton* add = dialog->addButton(QStringLiteral("ADD FADER"), INT_MIN, true);
    QPointer<AdminDialog> guard(dialog);
    QComboBox* combo = parameter->combo();
    // The handler keeps its own copy of candidates, in the same order as the rows, so the index
    // stays valid even if the connection's faders change meanwhile.
    QObject::connect(add, &QAbstractButton::clicked, dialog, [mixer, guard, add, combo, candidates] {
        const int i = combo->currentIndex();
        if (i < 0 || i >= candidates.size())
            return;
        add->setEnabled(false);
        addThenClose(mixer, guard, candidates[i]);
    });
    dialog->open();
    co_await answerOf(dialog);
}

QCoro::Task<std::optional<QString>> askMixerFaderName(QString current, QWidget* anchor)
{
    auto* dialog = new AdminDialog(anchor, QStringLiteral("RENAME FADER"));
    dialog->setObjectName(QStringLiteral("renameFaderDialog"));
    auto* name = LabelledField::textField(QStringLiteral("Fader name"), current, dialog->body()->parentWidget());
    name->setObjectName(QStringLiteral("faderNameField"));
    dialog->body()->addWidget(name);
    dialog->addButton(QStringLiteral("CANCEL"), Cancel);
    dialog->addButton(QStringLiteral("SAVE"), Confirm, true);
    // Shared with the handler so that the text can still be read after the dialog and its field
    // are gone. It starts as the current name: confirming "Band" unedited returns "Band", and
    // confirming a cleared field returns an empty string, not none.
    auto text = std::make_shared<QString>(current);
    QObject::connect(name->lineEdit(), &QLineEdit::textChanged, dialog, [text](const QString& t) { *text = t; });
    QPointer<AdminDialog> guard(dialog);
    QObject::connect(name->lineEdit(), &QLineEdit::returnPressed, dialog, [guard] {
        if (guard)
            guard->done(Confirm);
    });
    dialog->open();
    name->lineEdit()->setFocus();
    name->lineEdit()->selectAll();
    const int answer = co_await answerOf(dialog);
    // Any result other than Confirm counts as cancelled, not just Cancel.
    if (answer != Confirm)
        co_return std::nullopt;
    co_return *text;
}

}  // namespace vantorel::console
