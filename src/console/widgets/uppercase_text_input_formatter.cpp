#include "console/widgets/uppercase_text_input_formatter.h"

#include <QLineEdit>

#include <algorithm>

namespace vantorel::console {

TextEditingValue UppercaseTextInputFormatter::formatEditUpdate(const TextEditingValue&,
                                                               const TextEditingValue& newValue) const
{
    if (newValue.composing())
        return newValue;
    TextEditingValue out = newValue;
    out.text = newValue.text.toUpper();
    // A few letters grow when upper-cased ("ß" becomes "SS"); keep the selection inside the text.
    const int length = int(out.text.size());
    if (out.selectionBase > length)
        out.selectionBase = length;
    if (out.selectionExtent > length)
        out.selectionExtent = length;
    out.composingStart = -1;
    out.composingEnd = -1;
    return out;
}

void UppercaseTextInputFormatter::attach(QLineEdit* field)
{
    QObject::connect(field, &QLineEdit::textEdited, field, [field](const QString& text) {
        TextEditingValue value;
        value.text = text;
        value.selectionBase = field->hasSelectedText() ? field->selectionStart() : field->cursorPosition();
        value.selectionExtent = field->hasSelectedText() ? field->selectionEnd() : field->cursorPosition();
        const TextEditingValue formatted = UppercaseTextInputFormatter().formatEditUpdate({}, value);
        if (formatted.text == text)
            return;
        const int cursor = std::min(field->cursorPosition(), int(formatted.text.size()));
        field->setText(formatted.text);
        field->setCursorPosition(cursor);
    });
}

}  // namespace vantorel::console
