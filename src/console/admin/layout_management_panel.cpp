/*
 * Lists saved layouts as cards and runs save, import, load, export and delete through a set of
 * injected functions. These actions lead to runAction, directly or after a confirming dialog; it
 * holds the busy flag, awaits the operation, writes the status line and, on success, reads the
 * list again. Reading the list rebuilds the cards as a new widget that takes the old one's place.
 * Operations can suspend and the panel may be destroyed meanwhile, so code that resumes checks a
 * QPointer before touching members.
 */
#include "console/admin/layout_management_panel.h"

#include "console/admin/admin_button.h"
#include "console/admin/admin_dialog.h"
#include "console/admin/admin_style.h"
#include "console/admin/admin_text_block.h"
#include "console/admin/editor_controls.h"
#include "console/admin/flow_layout.h"
#include "console/admin/labelled_field.h"
#include "console/main/vantorel_home_state.h"
#include "console/screens/text_line.h"
#include "console/widgets/outlined_text.h"
#include "console/widgets/uppercase_text_input_formatter.h"
#include "console/workspace/layout_library.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include <exception>

namespace vantorel::console {

namespace {

// Turns an operation without a result into one that answers true, so runAction can treat it like
// export and import, where false means cancelled. An exception from the task passes through the
// co_await to whoever awaits this one.
QCoro::Task<bool> completed(QCoro::Task<> task)
{
    co_await std::move(task);
    co_return true;
}

QString quoted(const QString& name) { return QLatin1Char('"') + name + QLatin1Char('"'); }

QString textOf(const Json& layout, const char* key)
{
    // A missing or null key gives an empty string, a string gives its text, and other values give
    // their JSON form: a number 5 becomes "5", where get<std::string>() would throw.
    const auto it = layout.find(key);
    if (it == layout.end() || it->is_null())
        return {};
    return it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString::fromStdString(it->dump());
}

AdminButton* cardButton(const QString& caption, QWidget* parent) { return admin::compactButton(caption, 40, parent); }

}  // namespace

LayoutOperations LayoutOperations::boundTo(VantorelHomeState& state)
{
    // The closures copy this bare pointer, not the library, so it has to stay valid for as long as
    // a copy of the operations may be called.
    LayoutLibrary* d = state.layouts;
    LayoutOperations ops;
    ops.readSavedLayouts = [d] { return d->_readSavedLayouts(); };
    ops.saveNamedShowLayout = [d](QString name) { return d->saveNamedShowLayout(std::move(name)); };
    ops.deleteNamedShowLayout = [d](QString name) { return d->deleteNamedShowLayout(std::move(name)); };
    ops.exportShowLayout = [d](QString name) { return d->exportShowLayout(std::move(name)); };
    ops.importShowLayout = [d] { return d->importShowLayout(); };
    ops.loadShowLayout = [d](Json layout) { return d->loadShowLayout(std::move(layout)); };
    return ops;
}

LayoutManagementPanel::LayoutManagementPanel(LayoutOperations operations, QWidget* parent)
    : QWidget(parent)
    , _operations(std::move(operations))
{
    setObjectName(QStringLiteral("layoutManagementPanel"));
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(20, 20, 20, 20);
    _column->setSpacing(12);
    QWidget* content = this;
    _column->addWidget(admin::line(QStringLiteral("SHOW / PROJECT LAYOUTS"), 24, 700, content));
    _column->addWidget(admin::paragraph(
        QStringLiteral(
            "Save and load complete operator configurations. A layout includes appearance, QLab cue buttons and "
            "categories, "
            "transport options, mixer fader definitions, announcements and other saved application settings."),
        14, content));

    _name = LabelledField::textField(QStringLiteral("New layout name"), QString(), content);
    _name->setObjectName(QStringLiteral("layoutNameField"));
    _name->setBorderColours(Qt::white, QColor::fromRgba(0xFFFFEB3B));
    UppercaseTextInputFormatter::attach(_name->lineEdit());
    // setBusy disables buttons but not this field, so Return is checked here. Without the check
    // runAction would return at once while another action runs, and the follow-up in saveCurrent
    // would still empty the field.
    connect(_name->lineEdit(), &QLineEdit::returnPressed, this, [this] {
        if (!_busy)
            saveCurrent();
    });
    _column->addWidget(_name);

    auto* row = new QWidget(content);
    auto* flow = new FlowLayout(row, 10);
    // Buttons made here also enter _actionButtons, the list setBusy walks; one added to the row by
    // other means would stay clickable during an action.
    const auto rowButton = [&](const QString& caption, AdminIcon icon, const char* name) {
        AdminButton* b = admin::compactButton(caption, 46, row, icon);
        b->setObjectName(QString::fromUtf8(name));
        flow->addWidget(b);
        _actionButtons << b;
        return b;
    };
    connect(rowButton(QStringLiteral("SAVE CURRENT SETTINGS"), AdminIcon::Save, "saveCurrentSettings"),
            &QAbstractButton::clicked, this, &LayoutManagementPanel::saveCurrent);
    connect(rowButton(QStringLiteral("IMPORT LAYOUT"), AdminIcon::Import, "importLayout"), &QAbstractButton::clicked,
            this, [this] {
                auto import = _operations.importShowLayout;
                // Dropping the returned task does not stop the action: a QCoro task starts at
                // once, and its coroutine runs on without the task object.
                runAction(import, QStringLiteral("Layout imported. Select it below to load."));
            });
    connect(rowButton(QStringLiteral("REFRESH"), AdminIcon::Refresh, "refreshLayouts"), &QAbstractButton::clicked, this,
            &LayoutManagementPanel::refresh);
    _column->addWidget(row);

    _column->addWidget(admin::divider(content));
    _column->addWidget(admin::line(QStringLiteral("SAVED LAYOUTS"), 18, 700, content));
    _cards = new QWidget(content);
    _column->addWidget(_cards);
    _status = admin::paragraph(kInitialStatus, 14, content);
    _status->setObjectName(QStringLiteral("layoutStatus"));
    _column->addWidget(_status);
    _column->addStretch(1);
    // Comes last because refresh may write to _status and swaps out _cards, so both have to exist
    // by now.
    refresh();
}

void LayoutManagementPanel::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Each showing of the tab starts afresh and reads the list anew; a running action keeps
    // its own status until it ends.
    if (event->spontaneous() || _busy)
        return;
    _name->lineEdit()->clear();
    // The status is reset before the read, so an error reported by refresh stays visible.
    setStatus(kInitialStatus);
    refresh();
}

QString LayoutManagementPanel::statusText() const { return _status->fullText(); }

void LayoutManagementPanel::setStatus(const QString& text) { _status->setFullText(text); }

void LayoutManagementPanel::setBusy(bool busy)
{
    _busy = busy;
    for (AdminButton* b : _actionButtons)
        b->setEnabled(!busy);
    // Card buttons are looked up in the current _cards widget, since each rebuild replaces them; a
    // stored list would point at buttons of retired cards.
    for (AdminButton* b : _cards->findChildren<AdminButton*>())
        b->setEnabled(!busy);
}

void LayoutManagementPanel::refresh()
{
    // If the read throws, this array stays empty: the old cards disappear and the status line
    // tells why.
    Json layouts = Json::array();
    try {
        layouts = _operations.readSavedLayouts();
    } catch (const std::exception& e) {
        setStatus(QStringLiteral("Could not complete action: ") + QString::fromUtf8(e.what()));
    }
    // Anything but an array counts as no layouts, so rebuildCards can iterate without checking the
    // type.
    _savedLayouts = layouts.is_array() ? layouts : Json::array();
    rebuildCards();
}

void LayoutManagementPanel::rebuildCards()
{
    auto* box = new QWidget(_cards->parentWidget());
    box->setObjectName(QStringLiteral("savedLayouts"));
    auto* v = admin::column(box, 0, 10);
    if (_savedLayouts.empty()) {
        auto* none = admin::paragraph(
            QStringLiteral("No saved layouts yet. Save the current configuration or import a layout file."), 14, box);
        none->setObjectName(QStringLiteral("noSavedLayouts"));
        v->addWidget(none);
    }
    for (const Json& layout : _savedLayouts) {
        const QString name = textOf(layout, "name");
        const QString shown = name.isEmpty() ? QStringLiteral("Unnamed layout") : name;
        const QString createdAt = textOf(layout, "createdAt");
        QFrame* card = admin::panel(admin::kPanelFill, 0, 8, box);
        card->setObjectName(QStringLiteral("layoutCard"));
        card->setProperty("layoutName", shown);
        auto* cv = admin::column(card, 12, 6);
        auto* title = new OutlinedText(shown, admin::text(17, 700), Qt::AlignLeft | Qt::AlignVCenter,
                                       OutlinedText::Fit::ScaleDown, card);
        title->setObjectName(QStringLiteral("layoutCardName"));
        // Reserves 1.3 times the scaled font size as line height; with a text scale of 1 that
        // would be int(22.1) = 22 pixels.
        title->setMinimumHeight(int(17 * admin::kTextScale * 1.3));
        cv->addWidget(title);
        if (!createdAt.isEmpty()) {
            auto* saved = new OutlinedText(QStringLiteral("Saved: ") + createdAt, admin::text(13),
                                           Qt::AlignLeft | Qt::AlignVCenter, OutlinedText::Fit::ScaleDown, card);
            saved->setObjectName(QStringLiteral("layoutCardSaved"));
            saved->setMinimumHeight(int(13 * admin::kTextScale * 1.3));
            cv->addWidget(saved);
        }
        auto* buttons = new QHBoxLayout;
        auto* load = cardButton(QStringLiteral("LOAD"), card);
        load->setObjectName(QStringLiteral("loadLayout"));
        auto* exportButton = cardButton(QStringLiteral("EXPORT"), card);
        exportButton->setObjectName(QStringLiteral("exportLayout"));
        auto* remove = cardButton(QStringLiteral("DELETE"), card);
        remove->setObjectName(QStringLiteral("deleteLayout"));
        for (AdminButton* b : {load, exportButton, remove}) {
            // runAction refreshes while still busy, so cards built then start disabled, and its
            // closing setBusy(false) enables them.
            b->setEnabled(!_busy);
            buttons->addWidget(b);
        }
        buttons->addStretch(1);
        cv->addLayout(buttons);

        // The handlers and the actions they pass on hold copies of the operations, the layout and
        // its names. _savedLayouts is replaced on each refresh and the panel may go away during an
        // action, so references into either could dangle.
        const auto ops = _operations;
        connect(load, &QAbstractButton::clicked, this, [this, ops, layout, shown] {
            askThenRun(
                QStringLiteral("Load ") + quoted(shown) + QLatin1Char('?'),
                QStringLiteral("This replaces the current show-specific configuration. Mac-specific connection "
                               "settings are retained."),
                QStringLiteral("LOAD"), [ops, layout] { return completed(ops.loadShowLayout(layout)); },
                QStringLiteral("Loaded ") + quoted(shown) + QLatin1Char('.'));
        });
        connect(exportButton, &QAbstractButton::clicked, this, [this, ops, name, shown] {
            runAction([ops, name] { return ops.exportShowLayout(name); },
                      QStringLiteral("Exported ") + quoted(shown) + QLatin1Char('.'));
        });
        connect(remove, &QAbstractButton::clicked, this, [this, ops, name, shown] {
            askThenRun(
                QStringLiteral("Delete ") + quoted(shown) + QLatin1Char('?'),
                QStringLiteral("This removes the saved copy from this Mac."), QStringLiteral("DELETE"),
                [ops, name] { return completed(ops.deleteNamedShowLayout(name)); },
                QStringLiteral("Deleted ") + quoted(shown) + QLatin1Char('.'));
        });
        v->addWidget(card);
    }
    // The layout hands back the item it held for the old widget; it is ours to free.
    delete _column->replaceWidget(_cards, box);
    retireWidget(_cards);
    _cards = box;
    // A widget created under a parent that is already visible starts hidden, so the new list is
    // shown here.
    box->show();
}

// Puts a confirming dialog in front of runAction. open() returns at once, so the action and its
// message are copied into the finished handler, which waits for the answer. Result 1 belongs to
// the confirm button; the 0 of CANCEL runs nothing.
void LayoutManagementPanel::askThenRun(QString question, QString text, QString confirm,
                                       std::function<QCoro::Task<bool>()> action, QString successMessage)
{
    auto* dialog = new AdminDialog(this, question, text);
    dialog->addButton(QStringLiteral("CANCEL"), 0);
    dialog->addButton(confirm, 1, true);
    QPointer<LayoutManagementPanel> self(this);
    connect(dialog, &AdminDialog::finished, this, [self, action, successMessage](int result) {
        if (self && result == 1)
            self->runAction(action, successMessage);
    });
    dialog->open();
}

void LayoutManagementPanel::saveCurrent()
{
    // Trimming first means a name made of blanks counts as empty and is refused before anything is
    // saved.
    const QString name = _name->lineEdit()->text().trimmed();
    if (name.isEmpty()) {
        setStatus(QStringLiteral("Enter a name for this layout first."));
        return;
    }
    QPointer<LayoutManagementPanel> self(this);
    const auto save = _operations.saveNamedShowLayout;
    QCoro::connect(
        runAction([save, name] { return completed(save(name)); },
                  QStringLiteral("Layout ") + quoted(name) + QStringLiteral(" saved with the current configuration.")),
        this, [self] {
            if (self)
                self->_name->lineEdit()->clear();
        });
}

// Runs one operation from start to finish. The parameters are taken by value because the coroutine
// frame has to keep them across the suspension, when the caller's originals may be gone. The
// outcome picks the status: the exception's text, the earlier status after a cancel, or the
// success message.
QCoro::Task<> LayoutManagementPanel::runAction(std::function<QCoro::Task<bool>()> action, QString successMessage)
{
    QPointer<LayoutManagementPanel> self(this);
    // A second call while one is running ends here without touching the status or the flag.
    if (_busy)
        co_return;
    // Saved before the waiting text replaces it, so a cancelled action can put it back.
    const QString before = statusText();
    setBusy(true);
    setStatus(QStringLiteral("Please wait\u2026"));
    QString failure;
    bool done = false;
    try {
        // Calling action() inside the try also catches what it throws before it has returned a
        // task.
        QCoro::Task<bool> running = action();
        done = co_await std::move(running);
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    } catch (...) {
        failure = QStringLiteral("unknown error");
    }
    // The panel can be deleted during the await, and from here on the code uses its members.
    if (!self)
        co_return;
    if (!failure.isEmpty())
        setStatus(QStringLiteral("Could not complete action: ") + failure);
    else if (!done)
        setStatus(before);  // a cancelled file dialog is neither success nor failure
    else {
        refresh();
        setStatus(successMessage);
    }
    setBusy(false);
}

}  // namespace vantorel::console
