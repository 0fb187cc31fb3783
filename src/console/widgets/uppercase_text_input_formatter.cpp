/*
 * Upper-cases text as it is edited and keeps the cursor in step. attach listens to a line edit's
 * textEdited signal, builds an editing value from the field and passes it through
 * formatEditUpdate, then writes the result back if it differs. The previous value plays no part in
 * the result.
 */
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
    // A few letters grow when upper-cased ("ß" becomes "SS"): each end of the selection goes
    // after the upper-cased text before it, or the next letter would land inside "SS".
    const auto moved = [&](int position) {
        if (position < 0)
            return position;
        // In "aßb" position 2 becomes 3, because "aß" upper-cases to "ASS"; an unset -1 stays -1.
        return int(newValue.text.left(position).toUpper().size());
    };
    out.selectionBase = moved(newValue.selectionBase);
    out.selectionExtent = moved(newValue.selectionExtent);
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
        // Unchanged text is left alone, since setText clears the undo history. setText does not
        // emit textEdited, so this handler does not trigger itself.
        if (formatted.text == text)
            return;
        field->setText(formatted.text);
        field->setCursorPosition(std::min(formatted.selectionExtent, int(formatted.text.size())));
    });
}

}  // namespace vantorel::console
