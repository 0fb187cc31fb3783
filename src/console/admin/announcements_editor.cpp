/*
 * Edits the announcement categories and their buttons through the controller as the administrator
 * types, with SAVE ANNOUNCEMENTS as a separate step. Below fixed headings sit two generated
 * widgets, the category rows and one section of cards per category, and each is replaced whole
 * rather than patched. Adding, moving or removing a category rebuilds both; a rename or a button
 * added or removed redraws only the sections; typing a label or cue redraws nothing, so the field
 * keeps its focus. The handlers carry positions taken when their widget was built, so a change of
 * order or number has to be followed by a redraw.
 */
#include "console/admin/announcements_editor.h"

#include "console/admin/admin_button.h"
#include "console/admin/admin_style.h"
#include "console/admin/admin_text_block.h"
#include "console/admin/editor_controls.h"
#include "console/admin/labelled_field.h"
#include "console/admin/show_editing.h"
#include "console/main/vantorel_home_state.h"
#include "console/screens/text_line.h"
#include "console/widgets/outlined_text.h"
#include "console/widgets/uppercase_text_input_formatter.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QToolButton>
#include <QVBoxLayout>
#include <qcoro/qcorotask.h>

namespace vantorel::console {

namespace edit = show_editing;

AnnouncementsEditor::AnnouncementsEditor(VantorelHomeState& state, QWidget* parent)
    : QWidget(parent)
    , _controller(state)
{
    setObjectName(QStringLiteral("announcementsEditor"));
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(20, 20, 20, 20);
    _column->setSpacing(12);
    QWidget* content = this;
    _column->addWidget(admin::line(QStringLiteral("ANNOUNCEMENT BUTTONS"), 24, 700, content));
    _column->addWidget(admin::paragraph(
        QStringLiteral("Create announcement subcategories and configure the buttons available in each one."), 14,
        content));
    _column->addWidget(admin::line(QStringLiteral("SUB-TAB CATEGORIES"), 18, 700, content));
    // An empty widget that marks the place in the column; replace() needs something there to swap
    // out. _editors starts the same way.
    _categories = new QWidget(content);
    _column->addWidget(_categories);
    auto* add = admin::button(QStringLiteral("ADD ANNOUNCEMENT CATEGORY"), 48, content, AdminIcon::Add);
    add->setObjectName(QStringLiteral("addAnnouncementCategory"));
    connect(add, &QAbstractButton::clicked, this, [this] {
        _controller.editAnnouncementLists([](AnnouncementLists l) { edit::addAnnouncementCategory(l); });
        rebuild();
    });
    _column->addWidget(add);
    _column->addWidget(admin::divider(content));
    _editors = new QWidget(content);
    _column->addWidget(_editors);
    auto* save = admin::button(QStringLiteral("SAVE ANNOUNCEMENTS"), 54, content, std::nullopt, admin::kGreen);
    save->setObjectName(QStringLiteral("saveAnnouncements"));
    connect(save, &QAbstractButton::clicked, this, [this] {
        QPointer<AnnouncementsEditor> self(this);
        // The save may finish after this page has been deleted, for example by a reload of the
        // screen, so the guarded pointer is tested before the redraw.
        QCoro::connect(_controller.saveAnnouncementButtons(), this, [self] {
            if (self)
                self->rebuild();
        });
    });
    _column->addWidget(save);
    _column->addStretch(1);
    // Comes last because both placeholders must already be in the column.
    rebuild();
}

void AnnouncementsEditor::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A show that comes from the program, such as a tab switch, draws the page afresh and picks up
    // what changed while it was hidden. One that comes from the window system, such as restoring a
    // minimised window, leaves the fields as they are.
    if (!event->spontaneous())
        rebuild();
}

// `current` is a reference to the member, so _categories or _editors points at the new widget
// afterwards. It must be in _column when this is called.
void AnnouncementsEditor::replace(QWidget*& current, QWidget* fresh)
{
    // The layout hands back the item it held for the old widget; it is ours to free.
    delete _column->replaceWidget(current, fresh);
    // The old widget may hold the very button whose click is being handled, and deleting it
    // outright here would destroy the sender in the middle of its signal.
    retireWidget(current);
    current = fresh;
    fresh->show();
}

// Also discards text that a refused rename left in a field, because the rows are made again from
// the stored names.
void AnnouncementsEditor::rebuild()
{
    replace(_categories, buildAnnouncementsConfig());
    redrawEditors();
}

// Leaves the category rows alone, so a rename can call it on each keystroke without destroying the
// field being typed in.
void AnnouncementsEditor::redrawEditors() { replace(_editors, buildAnnouncementEditors()); }

QWidget* AnnouncementsEditor::buildAnnouncementsConfig()
{
    // Given the parent of the widget it will replace, so it takes the same place under the page.
    auto* box = new QWidget(_categories->parentWidget());
    box->setObjectName(QStringLiteral("announcementCategoryRows"));
    auto* layout = admin::column(box, 0, 8);
    const QStringList& categories = _controller.announcementCategories();
    // A row knows its category only by position p. After a move, an old row would act on whichever
    // category now stands at p, so each structural change ends in rebuild().
    for (int p = 0; p < categories.size(); ++p) {
        const QString name = categories[p];
        const bool builtIn = edit::isBuiltInAnnouncementCategory(name);
        auto* row = new QWidget(box);
        row->setObjectName(QStringLiteral("announcementCategoryRow"));
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        auto* field = LabelledField::textField(QStringLiteral("Category ") + QString::number(p + 1), name, row);
        field->setObjectName(QStringLiteral("announcementCategoryField"));
        UppercaseTextInputFormatter::attach(field->lineEdit());
        // A built-in name is fixed: the field is read-only and the delete button below is
        // disabled. The move buttons follow the same checks as in other rows.
        if (builtIn) {
            field->lineEdit()->setReadOnly(true);
            field->setHint(QStringLiteral("Built-in category"));
        }
        // A refused rename leaves the typed text in the field and the stored name as it was.
        connect(field->lineEdit(), &QLineEdit::textChanged, this, [this, p](const QString& text) {
            // Each keystroke is a rename of its own, and the sections, which carry the name in
            // their titles, are redrawn only when it was accepted.
            bool renamed = false;
            _controller.editAnnouncementLists(
                [&](AnnouncementLists l) { renamed = edit::renameAnnouncementCategory(l, p, text); });
            if (renamed)
                redrawEditors();
        });
        h->addWidget(field, 1);
        auto* up = admin::iconButton(AdminIcon::ArrowUp, QStringLiteral("Move category up"), row);
        up->setObjectName(QStringLiteral("moveCategoryUp"));
        up->setEnabled(edit::canMoveAnnouncementCategoryUp(categories, p));
        auto* down = admin::iconButton(AdminIcon::ArrowDown, QStringLiteral("Move category down"), row);
        down->setObjectName(QStringLiteral("moveCategoryDown"));
        down->setEnabled(edit::canMoveAnnouncementCategoryDown(categories, p));
        auto* remove = admin::iconButton(
            AdminIcon::Delete,
            builtIn ? QStringLiteral("Built-in categories cannot be removed") : QStringLiteral("Remove category"), row);
        remove->setObjectName(QStringLiteral("deleteCategory"));
        remove->setEnabled(!builtIn);
        // Turns a list change into a click handler that applies it and then rebuilds. The handler
        // holds its own copy of `change`, since it is called long after this function has
        // returned.
        const auto structural = [this](auto change) {
            return [this, change] {
                _controller.editAnnouncementLists(change);
                rebuild();
            };
        };
        connect(up, &QToolButton::clicked, this,
                structural([p](edit::AnnouncementLists l) { edit::moveAnnouncementCategory(l, p, -1); }));
        connect(down, &QToolButton::clicked, this,
                structural([p](edit::AnnouncementLists l) { edit::moveAnnouncementCategory(l, p, +1); }));
        connect(remove, &QToolButton::clicked, this,
                structural([p](edit::AnnouncementLists l) { edit::deleteAnnouncementCategory(l, p); }));
        for (QWidget* b : {static_cast<QWidget*>(up), static_cast<QWidget*>(down), static_cast<QWidget*>(remove)})
            h->addWidget(b, 0, builtIn ? Qt::AlignVCenter : Qt::AlignBottom);
        layout->addWidget(row);
    }
    return box;
}

// Makes a section for each category in the controller's order. The cards share the category's list
// with the controller instead of copying it, so their edits land in the list itself.
QWidget* AnnouncementsEditor::buildAnnouncementEditors()
{
    auto* box = new QWidget(_editors->parentWidget());
    box->setObjectName(QStringLiteral("announcementEditors"));
    auto* layout = admin::column(box, 0, 12);
    for (const QString& category : _controller.announcementCategories()) {
        const QString word = edit::announcementButtonWord(category);
        SharedAnnouncementButtons buttons;
        // Carries the pointer to the list out of the callback. This relies on the callback running
        // before the call returns and setting a non-null pointer, as the count below dereferences
        // it.
        _controller.editAnnouncementLists(
            [&](AnnouncementLists l) { buttons = edit::announcementButtons(l, category); });
        auto* section = new QWidget(box);
        section->setObjectName(QStringLiteral("announcementSection"));
        section->setProperty("category", category);
        auto* v = admin::column(section, 0, 12);
        auto* title = admin::line(category, 20, 700, section);
        title->setObjectName(QStringLiteral("announcementSectionTitle"));
        v->addWidget(title);
        const int count = int(buttons->size());
        for (int i = 0; i < count; ++i) {
            QFrame* card = admin::panel(admin::kPanelFill, 2, 8, section);
            card->setProperty("index", i);
            auto* cv = admin::column(card, 12, 10);
            auto* header = new QHBoxLayout;
            auto* cardTitle
                = new OutlinedText(word + QStringLiteral(" BUTTON ") + QString::number(i + 1), admin::text(14, 700),
                                   Qt::AlignLeft | Qt::AlignVCenter, OutlinedText::Fit::ScaleDown, card);
            cardTitle->setObjectName(QStringLiteral("cardTitle"));
            header->addWidget(cardTitle, 1);
            auto* remove = admin::iconButton(AdminIcon::Delete, QStringLiteral("Delete announcement button"), card);
            remove->setObjectName(QStringLiteral("deleteAnnouncementButton"));
            // A category keeps at least one button. The click handler tests the size again,
            // because the list may have shrunk since this card was drawn.
            remove->setEnabled(count > 1);
            // The list is held by the card's closures: a rename meanwhile moves the same list.
            std::weak_ptr<AnnouncementButtonList> list = buttons;
            // The list is held weakly: once nothing else owns it, lock() gives null and the edit
            // is dropped. The index is checked as well: a card with i = 2 does nothing to a list
            // that now has 2 entries.
            connect(remove, &QToolButton::clicked, this, [this, list, i] {
                if (auto l = list.lock(); l && i < int(l->size()) && l->size() > 1)
                    _controller.editAnnouncementLists([&](AnnouncementLists) { l->erase(l->begin() + i); });
                // Redraws even when nothing was erased, so the cards match the list again. After
                // BUTTON 2 of three is deleted, the former BUTTON 3 comes back as BUTTON 2 with i
                // = 1.
                redrawEditors();
            });
            header->addWidget(remove);
            cv->addLayout(header);
            // Only for filling the fields now. The handlers keep the list and i instead, because
            // erasing or appending can move the elements and leave a reference dangling.
            const AnnouncementButton& button = (*buttons)[size_t(i)];
            auto* label = LabelledField::textField(QStringLiteral("Button label"), button.label, card);
            label->setObjectName(QStringLiteral("announcementLabelField"));
            // Writes each keystroke straight into the list without a redraw, which would take the
            // field away from under the cursor.
            connect(label->lineEdit(), &QLineEdit::textChanged, this, [this, list, i](const QString& t) {
                if (auto l = list.lock(); l && i < int(l->size()))
                    _controller.editAnnouncementLists([&](AnnouncementLists) { (*l)[size_t(i)].label = t; });
            });
            cv->addWidget(label);
            // A button with a mapping key and no cue of its own fires the show's mapped cue, so
            // that is what the field shows; an edit goes to the mapping and clears the button's own
            // cue, so the field always holds what a press fires.
            const QString mappingKey = button.mappingKey.trimmed();
            const bool mapped = !mappingKey.isEmpty() && _controller.cueMappings().contains(mappingKey);
            const QString* mappedCue = mapped ? _controller.cueMappings().get(mappingKey) : nullptr;
            // The button's own cue wins unless it is blank: with a mapped cue of 40, an own cue of
            // 12 shows 12 and a blank one shows 40. The second test also keeps a null mappedCue
            // from being dereferenced.
            const QString shownCue = !button.cue.trimmed().isEmpty() || !mappedCue ? button.cue : *mappedCue;
            auto* cue = LabelledField::textField(QStringLiteral("QLab cue number / identifier"), shownCue, card);
            cue->setObjectName(QStringLiteral("announcementCueField"));
            if (mapped)
                cue->setHint(QStringLiteral("Fires the show's cue for ") + mappingKey);
            connect(cue->lineEdit(), &QLineEdit::textChanged, this,
                    [this, list, i, mapped, mappingKey](const QString& t) {
                        auto l = list.lock();
                        // Checked before the mapping is touched, so a card whose button is gone
                        // cannot change the show's cue.
                        if (!l || i >= int(l->size()))
                            return;
                        // The mapping belongs to the show, so every button with this key and no
                        // cue of its own follows the change.
                        if (mapped)
                            _controller.setCueMapping(mappingKey, t);
                        _controller.editAnnouncementLists([&](AnnouncementLists) {
                            // A non-blank own cue would win over the mapping. With own cue 12 and
                            // mapping 40, changing the text to 41 stores 41 in the mapping and
                            // empties the own cue, so 41 is also what the next redraw shows.
                            if (mapped)
                                (*l)[size_t(i)].cue.clear();
                            else
                                (*l)[size_t(i)].cue = t;
                        });
                    });
            cv->addWidget(cue);
            v->addWidget(card);
        }
        auto* add
            = admin::button(QStringLiteral("ADD ") + word + QStringLiteral(" BUTTON"), 48, section, AdminIcon::Add);
        add->setObjectName(QStringLiteral("addAnnouncementButton"));
        // Weak here too, as a shared pointer in the handler would keep a removed category's list
        // alive as long as this button.
        std::weak_ptr<AnnouncementButtonList> list = buttons;
        connect(add, &QAbstractButton::clicked, this, [this, list] {
            if (auto l = list.lock())
                _controller.editAnnouncementLists([&](AnnouncementLists) {
                    // Starts without a cue or a mapping key, so what is typed in its cue field
                    // becomes the button's own cue.
                    l->push_back(AnnouncementButton{QStringLiteral("NEW BUTTON"), QString(), QString()});
                });
            redrawEditors();
        });
        v->addWidget(add);
        v->addWidget(admin::divider(section));
        layout->addWidget(section);
    }
    return box;
}

}  // namespace vantorel::console
