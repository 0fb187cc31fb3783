/*
 * Draws three stacked blocks (category rows, transport check boxes, cue button sections) from the
 * controller's live lists and writes edits back through editMainCueLists. Adding, moving or
 * deleting an entry changes the lists and then swaps the affected blocks for newly built ones,
 * while check boxes and card fields write in place without a redraw. Widgets remember list
 * positions and category names, so a block has to be redrawn once those change. A category rename
 * is replayed from a snapshot at each keystroke until endRename drops that snapshot.
 */
#include "console/admin/control_button_editor.h"

#include "console/admin/admin_button.h"
#include "console/admin/admin_check_box.h"
#include "console/admin/admin_style.h"
#include "console/admin/admin_text_block.h"
#include "console/admin/editor_controls.h"
#include "console/admin/flow_layout.h"
#include "console/admin/labelled_field.h"
#include "console/admin/show_editing.h"
#include "console/main/vantorel_home_state.h"
#include "console/screens/text_line.h"
#include "console/widgets/outlined_text.h"
#include "console/widgets/uppercase_text_input_formatter.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QToolButton>
#include <QVBoxLayout>
#include <qcoro/qcorotask.h>

namespace vantorel::console {

namespace edit = show_editing;

namespace {

// The caption is what the operator reads; the id is the entry looked up and changed in a
// category's transport set.
struct TransportBox {
    const char* caption;
    const char* id;
};
const TransportBox kTransportBoxes[] = {
    {"GO", "go"}, {"PAUSE", "pause"}, {"RESUME", "resume"}, {"FADE & STOP", "fadeAndStop"}, {"HARD STOP", "hardStop"},
};

// Makes a colour sample for a combo box entry: a 44 pixel white square with a 38 pixel coloured
// one inset by 3, which leaves an even white frame (3 + 38 + 3 = 44).
QIcon swatch(const QColor& colour)
{
    QPixmap pixmap(44, 44);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.fillRect(QRect(0, 0, 44, 44), Qt::white);
    p.fillRect(QRect(3, 3, 38, 38), colour);
    p.end();
    // Set after painting, so the rectangles above are in real pixels. At ratio 2 the 44 pixel
    // image takes up 22 logical pixels and stays sharp on dense screens.
    pixmap.setDevicePixelRatio(2.0);
    return QIcon(pixmap);
}

}  // namespace

ControlButtonEditor::ControlButtonEditor(VantorelHomeState& state, QWidget* parent)
    : QWidget(parent)
    , _controller(state)
{
    setObjectName(QStringLiteral("controlButtonEditor"));
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(20, 20, 20, 20);
    _column->setSpacing(12);
    QWidget* content = this;

    _column->addWidget(admin::line(QStringLiteral("CONTROL BUTTONS"), 24, 700, content));
    _column->addWidget(admin::paragraph(
        QStringLiteral(
            "Add, remove and rename the operator control buttons. Each button triggers its assigned QLab cue."),
        14, content));
    _column->addWidget(admin::line(QStringLiteral("SUB-TAB CATEGORIES"), 18, 700, content));
    _categories = new QWidget(content);
    _column->addWidget(_categories);
    auto* add = admin::button(QStringLiteral("ADD SUB-TAB CATEGORY"), 46, content, AdminIcon::Add);
    add->setObjectName(QStringLiteral("addCategoryButton"));
    connect(add, &QAbstractButton::clicked, this, [this] {
        // The argument is taken by value but stands for the controller's live lists, so a change
        // made through it needs no copying back.
        _controller.editMainCueLists([](MainCueLists l) { edit::addCategory(l); });
        rebuild();
    });
    _column->addWidget(add);

    _column->addSpacing(8);
    _column->addWidget(admin::line(QStringLiteral("TRANSPORT CONTROLS BY SUB-TAB"), 18, 700, content));
    _column->addWidget(admin::paragraph(
        QStringLiteral("Choose which global QLab transport buttons operators can see in each category."), 14, content));
    _transport = new QWidget(content);
    _column->addWidget(_transport);

    _column->addSpacing(8);
    _column->addWidget(admin::line(QStringLiteral("CUE BUTTONS BY SUB-TAB"), 18, 700, content));
    _column->addWidget(admin::paragraph(
        QStringLiteral(
            "Expand a category to configure its cue buttons. Each category has its own independent button order."),
        14, content));
    _sections = new QWidget(content);
    _column->addWidget(_sections);

    _column->addSpacing(8);
    auto* save = admin::button(QStringLiteral("SAVE CONTROL BUTTONS"), 55, content, std::nullopt, admin::kGreen);
    save->setObjectName(QStringLiteral("saveControlButtons"));
    connect(save, &QAbstractButton::clicked, this, [this] {
        // The save finishes later, so the continuation checks that the editor still exists before
        // redrawing it.
        QPointer<ControlButtonEditor> self(this);
        // The save drops blank buttons: the tab shows what was kept.
        QCoro::connect(_controller.saveMainCueButtons(), this, [self] {
            if (self)
                self->rebuild();
        });
    });
    _column->addWidget(save);
    _column->addStretch(1);
    rebuild();
}

void ControlButtonEditor::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, for example when a minimised window is
    // restored. Skipping them keeps the field being typed in, and its cursor, alive.
    if (!event->spontaneous())
        rebuild();
}

// Runs on each change of a category field. With categories X and ACT, typing ACT 2 into the first
// field passes through ACT; putting X's buttons back under X before the next rename keeps the two
// groups apart.
void ControlButtonEditor::renameFromField(int row, const QString& text)
{
    // A field may outlast its row for a moment, so a row past the end of the list is ignored.
    if (row >= _controller.mainCueCategories().size())
        return;
    // The snapshot is taken at the first change in a field and again when typing moves to another
    // row. Later changes in the same row reuse it, or the original name would be lost.
    if (!_rename || _rename->row != row) {
        RenameInProgress r{row, _controller.mainCueCategories()[row], _controller.categoryTransportControls(), {}};
        for (const auto& b : _controller.mainCueButtons())
            r.buttonCategories.push_back(b.categoryId);
        _rename = std::move(r);
    }
    // A copy, because the edit below overwrites the list entry and the old name is still needed
    // for _expanded.
    const QString before = _controller.mainCueCategories()[row];
    // Text that cleans up to the current name changes nothing: "PRE " trims to "PRE", so a
    // trailing space causes no redraw.
    if (text.trimmed().toUpper() == before)
        return;
    // Back to the lists as they were, then one rename from the original name to this text.
    _controller.editMainCueLists([&](MainCueLists l) {
        l.categories[row] = _rename->original;
        l.transport = _rename->transport;
        // Buttons are matched by position, which holds only while none is added, moved or removed;
        // those edits call endRename. The double bound covers lists of different length.
        for (size_t b = 0; b < l.buttons.size() && b < _rename->buttonCategories.size(); ++b)
            l.buttons[b].categoryId = _rename->buttonCategories[b];
        edit::renameCategory(l, row, text);
    });
    // An open section stays open under its new name. The name is read back from the list because
    // the stored form can differ from the typed text.
    if (_expanded.remove(before))
        _expanded.insert(_controller.mainCueCategories()[row]);
    // The category rows are left out on purpose: redrawing them would replace the field the user
    // is typing in.
    redrawTransportAndSections();
}

void ControlButtonEditor::rebuild()
{
    // The snapshot refers to a row number, which may mean another category after a move or delete,
    // so it must not outlive a full redraw.
    endRename();
    redrawCategories();
    redrawTransportAndSections();
}

// The open state is kept by category name in _expanded, not in the widgets, so it survives the
// sections being rebuilt. A request for the state already held returns without a redraw.
void ControlButtonEditor::setExpanded(const QString& category, bool expanded)
{
    if (expanded == _expanded.contains(category))
        return;
    if (expanded)
        _expanded.insert(category);
    else
        _expanded.remove(category);
    replace(_sections, buildSections());
}

// Takes the member pointer by reference, so the member points to the new block afterwards. The new
// block must be built before the call, since the builders read the old block's parent.
void ControlButtonEditor::replace(QWidget*& current, QWidget* fresh)
{
    // The layout hands back the item it held for the old widget; it is ours to free.
    delete _column->replaceWidget(current, fresh);
    // The old block may contain the very button whose click led here, so it is handed to
    // retireWidget, not deleted on the spot.
    retireWidget(current);
    current = fresh;
    // A child created under a parent that is already visible starts hidden, so it is shown
    // explicitly.
    fresh->show();
}

void ControlButtonEditor::redrawCategories() { replace(_categories, buildCategories()); }

void ControlButtonEditor::redrawTransportAndSections()
{
    replace(_transport, buildTransport());
    replace(_sections, buildSections());
}

QWidget* ControlButtonEditor::buildCategories()
{
    auto* box = new QWidget(_categories->parentWidget());
    box->setObjectName(QStringLiteral("categoryRows"));
    auto* layout = admin::column(box, 0, 8);
    const QStringList& categories = _controller.mainCueCategories();
    for (int i = 0; i < categories.size(); ++i) {
        auto* row = new QWidget(box);
        row->setObjectName(QStringLiteral("categoryRow"));
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        auto* field
            = LabelledField::textField(QStringLiteral("Category ") + QString::number(i + 1), categories[i], row);
        field->setObjectName(QStringLiteral("categoryField"));
        UppercaseTextInputFormatter::attach(field->lineEdit());
        // The field keeps what is typed (a trailing space on the way to "PRE SHOW"); the
        // category takes the cleaned name, and the rest of the tab follows it.
        QLineEdit* edit = field->lineEdit();
        // Connected after the field has its initial text, so building a row does not start a
        // rename. The captured row number stays right because adding, moving or deleting a
        // category rebuilds the rows.
        connect(edit, &QLineEdit::textChanged, this, [this, i, edit] { renameFromField(i, edit->text()); });
        h->addWidget(field, 1);
        auto* up = admin::iconButton(AdminIcon::ArrowUp, QStringLiteral("Move category up"), row);
        up->setObjectName(QStringLiteral("moveCategoryUp"));
        up->setEnabled(i > 0);
        auto* down = admin::iconButton(AdminIcon::ArrowDown, QStringLiteral("Move category down"), row);
        down->setObjectName(QStringLiteral("moveCategoryDown"));
        down->setEnabled(i < categories.size() - 1);
        auto* remove = admin::iconButton(AdminIcon::Delete, QStringLiteral("Delete category"), row);
        remove->setObjectName(QStringLiteral("deleteCategory"));
        // Delete is off for a sole category, so this button cannot empty the list.
        remove->setEnabled(categories.size() >= 2);
        // Wraps a change to the category list in a click handler that redraws the whole tab, since
        // the row numbers, the "Category N" captions and the enabled arrows can all shift.
        const auto structural = [this](auto change) {
            return [this, change] {
                _controller.editMainCueLists(change);
                rebuild();
            };
        };
        connect(up, &QToolButton::clicked, this,
                structural([i](edit::MainCueLists l) { edit::moveCategory(l, i, -1); }));
        connect(down, &QToolButton::clicked, this,
                structural([i](edit::MainCueLists l) { edit::moveCategory(l, i, +1); }));
        connect(remove, &QToolButton::clicked, this,
                structural([i](edit::MainCueLists l) { edit::deleteCategory(l, i); }));
        for (QWidget* b : {static_cast<QWidget*>(up), static_cast<QWidget*>(down), static_cast<QWidget*>(remove)})
            h->addWidget(b, 0, Qt::AlignBottom);
        layout->addWidget(row);
    }
    return box;
}

QWidget* ControlButtonEditor::buildTransport()
{
    auto* box = new QWidget(_transport->parentWidget());
    box->setObjectName(QStringLiteral("transportRows"));
    auto* layout = admin::column(box, 0, 10);
    for (const QString& category : _controller.mainCueCategories()) {
        QFrame* row = admin::panel(admin::kCardFill, 1, 8, box);
        row->setProperty("category", category);
        auto* v = admin::column(row, 10, 6);
        auto* name = new OutlinedText(category, admin::text(16, 700), Qt::AlignLeft | Qt::AlignVCenter,
                                      OutlinedText::Fit::ScaleDown, row);
        name->setObjectName(QStringLiteral("transportCategoryName"));
        name->setMinimumHeight(int(16 * admin::kTextScale * 1.3));
        v->addWidget(name);
        auto* boxes = new QWidget(row);
        auto* flow = new FlowLayout(boxes, 6);
        // A category without a set yet gets the full one, as the save would store it.
        QStringList set;
        // The callback runs before the call returns, so the set is filled by the time the check
        // boxes below read it.
        _controller.editMainCueLists([&](MainCueLists l) { set = edit::transportFor(l.transport, category); });
        for (const TransportBox& t : kTransportBoxes) {
            auto* check = new AdminCheckBox(QString::fromUtf8(t.caption), boxes);
            check->setObjectName(QStringLiteral("transport_") + QString::fromUtf8(t.id));
            check->setFixedWidth(int(145 * admin::kTextScale));
            // Checked before the signal is connected, so showing the stored state does not count
            // as an edit.
            check->setChecked(set.contains(QString::fromUtf8(t.id)));
            const QString id = QString::fromUtf8(t.id);
            // The category is captured by name, which stays current because a rename redraws this
            // block. No redraw follows a toggle, as the box already shows its new state.
            connect(check, &QCheckBox::toggled, this, [this, category, id](bool on) {
                // Without this, the next keystroke in a category field would restore the transport
                // sets from the snapshot and undo the toggle.
                endRename();
                _controller.editMainCueLists(
                    [&](MainCueLists l) { edit::setTransportAction(l.transport, category, id, on); });
            });
            flow->addWidget(check);
        }
        v->addWidget(boxes);
        layout->addWidget(row);
    }
    return box;
}

QWidget* ControlButtonEditor::buildSections()
{
    auto* box = new QWidget(_sections->parentWidget());
    box->setObjectName(QStringLiteral("cueButtonSections"));
    auto* layout = admin::column(box, 0, 10);
    for (const QString& category : _controller.mainCueCategories()) {
        QFrame* section = admin::panel(admin::kCardFill, 1, 8, box);
        section->setObjectName(QStringLiteral("adminPanel"));
        section->setProperty("category", category);
        auto* v = admin::column(section, 10, 10);
        // Buttons of all categories share one flat list, and these are the indexes of this
        // category's entries. If the list belongs to A, B, A in turn, A gets 0 and 2.
        const QList<int> positions = edit::buttonPositions(_controller.mainCueButtons(), category);
        const bool expanded = _expanded.contains(category);

        auto* header = new QPushButton(section);
        header->setObjectName(QStringLiteral("sectionHeader"));
        header->setAccessibleName(category);
        header->setFlat(true);
        header->setMinimumHeight(int(44 * admin::kTextScale));
        header->setStyleSheet(
            QStringLiteral("QPushButton { border: none; background: transparent; text-align: left; }"));
        auto* hl = new QHBoxLayout(header);
        hl->setContentsMargins(4, 0, 4, 0);
        auto* titles = new QVBoxLayout;
        titles->setSpacing(0);
        auto* title = new OutlinedText(category, admin::text(16, 700), Qt::AlignLeft | Qt::AlignVCenter,
                                       OutlinedText::Fit::ScaleDown, header);
        title->setObjectName(QStringLiteral("sectionTitle"));
        // The labels and the arrow lie on top of the header button; letting the mouse through
        // makes a click on them count as a click on the header.
        title->setAttribute(Qt::WA_TransparentForMouseEvents);
        // The count also picks the ending of the subtitle: 1 gives "1 CUE BUTTON", while 0 gives
        // "0 CUE BUTTONS".
        const int n = int(positions.size());
        auto* subtitle = new OutlinedText(
            QString::number(n) + QStringLiteral(" CUE BUTTON") + (n == 1 ? QString() : QStringLiteral("S")),
            admin::text(12), Qt::AlignLeft | Qt::AlignVCenter, OutlinedText::Fit::ScaleDown, header);
        subtitle->setObjectName(QStringLiteral("sectionSubtitle"));
        subtitle->setAttribute(Qt::WA_TransparentForMouseEvents);
        titles->addWidget(title);
        titles->addWidget(subtitle);
        hl->addLayout(titles, 1);
        auto* chevron = new QToolButton(header);
        chevron->setIcon(adminIcon(expanded ? AdminIcon::ArrowUp : AdminIcon::ArrowDown, Qt::white, 22));
        chevron->setAttribute(Qt::WA_TransparentForMouseEvents);
        chevron->setAutoRaise(true);
        chevron->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
        hl->addWidget(chevron);
        // The state captured here cannot go stale, because a change of state rebuilds the sections
        // along with this handler.
        connect(header, &QAbstractButton::clicked, this,
                [this, category, expanded] { setExpanded(category, !expanded); });
        v->addWidget(header);

        // A closed section gets its header only; its cards and add button are not created until it
        // is opened.
        if (expanded) {
            for (int p = 0; p < n; ++p)
                v->addWidget(buildCard(positions[p], p, n, section));
            auto* add = admin::button(QStringLiteral("ADD CUE BUTTON"), 48, section, AdminIcon::Add);
            add->setObjectName(QStringLiteral("addCueButton"));
            connect(add, &QAbstractButton::clicked, this, [this, category] {
                // The snapshot pairs categories with buttons by position, so it is dropped before
                // the button list changes.
                endRename();
                _controller.editMainCueLists([&](MainCueLists l) { edit::addCueButton(l.buttons, category); });
                replace(_sections, buildSections());
            });
            v->addWidget(add);
        }
        layout->addWidget(section);
    }
    return box;
}

// Builds the card for one cue button. The first argument is its index in the flat list, the others
// its place and the number of buttons within its category. For a list belonging to A, B, A, the
// second card of A gets 2, 1 and 2: it is titled "BUTTON 2", with up enabled and down disabled.
QWidget* ControlButtonEditor::buildCard(int d, int position, int count, QWidget* parent)
{
    // The reference is used only while the card is built. The handlers below look the button up
    // again by index, since the list can change before they run.
    const MainCueButton& button = _controller.mainCueButtons()[size_t(d)];
    QFrame* card = admin::panel(admin::kPanelFill, 2, 8, parent);
    card->setProperty("flatIndex", d);
    auto* v = admin::column(card, 12, 10);
    auto* header = new QHBoxLayout;
    auto* title = new OutlinedText(QStringLiteral("BUTTON ") + QString::number(position + 1), admin::text(14, 700),
                                   Qt::AlignLeft | Qt::AlignVCenter, OutlinedText::Fit::ScaleDown, card);
    title->setObjectName(QStringLiteral("cardTitle"));
    header->addWidget(title, 1);
    auto* up = admin::iconButton(AdminIcon::ArrowUp, QStringLiteral("Move button up"), card);
    up->setObjectName(QStringLiteral("moveButtonUp"));
    up->setEnabled(position > 0);
    auto* down = admin::iconButton(AdminIcon::ArrowDown, QStringLiteral("Move button down"), card);
    down->setObjectName(QStringLiteral("moveButtonDown"));
    down->setEnabled(position < count - 1);
    auto* remove = admin::iconButton(AdminIcon::Delete, QStringLiteral("Delete cue button"), card);
    remove->setObjectName(QStringLiteral("deleteCueButton"));
    // Handler for changes to the order or number of buttons. It checks the index first, which also
    // keeps the erase below in range, and then redraws the sections so that the cards get new
    // indexes.
    const auto structural = [this, d](auto change) {
        return [this, d, change] {
            if (d >= int(_controller.mainCueButtons().size()))
                return;
            endRename();
            _controller.editMainCueLists([&](MainCueLists l) { change(l.buttons, d); });
            replace(_sections, buildSections());
        };
    };
    connect(up, &QToolButton::clicked, this, structural([](MainCueButtonList& l, int i) { edit::moveButtonUp(l, i); }));
    connect(down, &QToolButton::clicked, this,
            structural([](MainCueButtonList& l, int i) { edit::moveButtonDown(l, i); }));
    connect(remove, &QToolButton::clicked, this,
            structural([](MainCueButtonList& l, int i) { l.erase(l.begin() + i); }));
    header->addWidget(up);
    header->addWidget(down);
    header->addWidget(remove);
    v->addLayout(header);

    // Each field writes into the button at its flat position; any change of positions redraws
    // the cards first, so the position is current whenever a field can be edited.
    const auto store = [this, d](auto apply) {
        // The generic argument serves both kinds of signal: line edits send a string, combo boxes
        // an index. The rename snapshot can stay, because restoring it touches a button's category
        // but not its label, cue, action or colour.
        return [this, d, apply](auto value) {
            if (d < int(_controller.mainCueButtons().size()))
                _controller.editMainCueLists([&](MainCueLists l) { apply(l.buttons[size_t(d)], value); });
        };
    };
    auto* label = LabelledField::textField(QStringLiteral("Button label"), button.label, card);
    label->setObjectName(QStringLiteral("buttonLabelField"));
    UppercaseTextInputFormatter::attach(label->lineEdit());
    // The field's own text, not the signal's: the upper-casing of a keystroke happens inside the
    // edit's notification, which then still reports the text as typed.
    QLineEdit* labelEdit = label->lineEdit();
    connect(labelEdit, &QLineEdit::textChanged, this,
            store([labelEdit](MainCueButton& b, const QString&) { b.label = labelEdit->text(); }));
    v->addWidget(label);

    auto* cue = LabelledField::textField(QStringLiteral("QLab cue number / identifier"), button.cue, card);
    cue->setObjectName(QStringLiteral("buttonCueField"));
    // This field has no upper-casing attached, so the signal's own text is stored exactly as
    // typed.
    connect(cue->lineEdit(), &QLineEdit::textChanged, this,
            store([](MainCueButton& b, const QString& t) { b.cue = t; }));
    v->addWidget(cue);

    auto* action = LabelledField::comboBox(QStringLiteral("Button action"), card);
    action->setObjectName(QStringLiteral("buttonActionField"));
    action->combo()->addItems(edit::buttonActionChoices());
    action->combo()->setCurrentIndex(edit::actionChoiceIndex(button.action));
    // activated fires for a user's choice but not for setCurrentIndex, so showing the stored
    // action does not write it back. An index outside the list would store an empty string.
    connect(action->combo(), &QComboBox::activated, this,
            store([](MainCueButton& b, int i) { b.action = edit::buttonActionChoices().value(i); }));
    v->addWidget(action);

    auto* colour = LabelledField::comboBox(QStringLiteral("Button colour"), card);
    colour->setObjectName(QStringLiteral("buttonColourField"));
    // Entries are added in the order of the choice list, because the handler below uses the combo
    // index to look the choice up again.
    for (const auto& choice : edit::buttonColourChoices())
        colour->combo()->addItem(swatch(choice.colour()), choice.name, choice.stored);
    // The lookup takes the position within the category, not the flat index. Moving a button
    // rebuilds the cards, so the lookup is then repeated with the new position.
    colour->combo()->setCurrentIndex(edit::colourChoiceIndex(button.color, position));
    // What is written is the choice's stored value, not the name shown in the list.
    connect(colour->combo(), &QComboBox::activated, this,
            store([](MainCueButton& b, int i) { b.color = edit::buttonColourChoices().value(i).stored; }));
    v->addWidget(colour);
    return card;
}

}  // namespace vantorel::console
