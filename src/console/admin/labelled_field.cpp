/*
 * Wraps an input widget with caption and hint labels in a tight column and styles it through one
 * style sheet. The constructor does the assembly for whatever input it gets; the two factories
 * create a line edit or a combo box and pass it in. Border colours are kept as strings, and
 * changing them rebuilds the whole sheet from the same template.
 */
#include "console/admin/labelled_field.h"

#include "console/admin/admin_button.h"
#include "console/admin/admin_style.h"
#include "console/admin/editor_controls.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace vantorel::console {

LabelledField::LabelledField(const QString& caption, QWidget* input, QWidget* parent)
    : QWidget(parent)
    , _caption(new QLabel(caption, this))
    , _hint(new QLabel(this))
    , _input(input)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(3);
    // Captions and hints hold text as written; a show's "&" is no mnemonic here.
    _caption->setTextFormat(Qt::PlainText);
    _caption->setFont(pixelFont(QStringLiteral("Arial"), 12 * admin::kTextScale, 600));
    _caption->setStyleSheet(QStringLiteral("color: rgba(255,255,255,210);"));
    _hint->setTextFormat(Qt::PlainText);
    _hint->setFont(pixelFont(QStringLiteral("Arial"), 11 * admin::kTextScale));
    _hint->setStyleSheet(QStringLiteral("color: rgba(255,255,255,190);"));
    _hint->hide();
    // Takes over the input, which the factories create without a parent, so it is destroyed with
    // this field.
    input->setParent(this);
    input->setFont(pixelFont(QStringLiteral("Arial"), 15 * admin::kTextScale));
    input->setMinimumHeight(int(28 * admin::kTextScale));
    input->setAccessibleName(caption);
    layout->addWidget(_caption);
    layout->addWidget(input);
    layout->addWidget(_hint);
    applyStyle();
}

LabelledField* LabelledField::textField(const QString& caption, const QString& text, QWidget* parent)
{
    auto* edit = new QLineEdit(text);
    return new LabelledField(caption, edit, parent);
}

LabelledField* LabelledField::comboBox(const QString& caption, QWidget* parent)
{
    auto* combo = new QComboBox;
    combo->setIconSize(QSize(22, 22));
    return new LabelledField(caption, combo, parent);
}

QString LabelledField::caption() const { return _caption->text(); }
// Null when the input is not a line edit, so callers that may hold another kind of field have to
// check.
QLineEdit* LabelledField::lineEdit() const { return qobject_cast<QLineEdit*>(_input); }
QComboBox* LabelledField::combo() const { return qobject_cast<QComboBox*>(_input); }

void LabelledField::setHint(const QString& hint)
{
    _hint->setText(hint);
    // An empty hint hides the label, so it takes no room in the column.
    _hint->setVisible(!hint.isEmpty());
}

QString LabelledField::hint() const { return _hint->text(); }

void LabelledField::setBorderColours(const QColor& rest, const QColor& focused)
{
    // HexArgb keeps the alpha, which plain name() would drop: white at alpha 128 becomes
    // #80ffffff.
    _rest = rest.name(QColor::HexArgb);
    _focused = focused.name(QColor::HexArgb);
    applyStyle();
}

void LabelledField::applyStyle()
{
    const QString fill = admin::kBoxFill.name();
    // The three-string arg() fills %1, %2 and %3 in one pass; %1 occurs twice, for the box and for
    // the drop-down list.
    _input->setStyleSheet(
        QStringLiteral(
            "QLineEdit, QComboBox { color: white; background: %1; border: 1px solid %2; border-radius: 6px; padding: "
            "2px 8px; }"
            "QLineEdit:focus, QComboBox:focus { border: 2px solid %3; }"
            "QLineEdit[readOnly=\"true\"] { color: rgba(255,255,255,170); }"
            "QComboBox QAbstractItemView { color: white; background: %1; selection-background-color: #2196F3; }")
            .arg(fill, _rest, _focused));
}

}  // namespace vantorel::console
