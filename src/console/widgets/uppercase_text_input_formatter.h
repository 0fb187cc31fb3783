#pragma once

#include <QString>

class QLineEdit;

namespace vantorel::console {

// The state of a text field during an edit: its text, selection and the range an input method
// is still composing (-1, -1 when none).
struct TextEditingValue {
    QString text;
    int selectionBase = -1;
    int selectionExtent = -1;
    int composingStart = -1;
    int composingEnd = -1;

    bool composing() const { return composingStart >= 0 && composingEnd >= 0 && composingStart != composingEnd; }
    bool operator==(const TextEditingValue&) const = default;
};

// Upper-cases what an administrator types into name fields, leaving a composition in progress
// alone so an input method can finish building its character first.
class UppercaseTextInputFormatter {
public:
    TextEditingValue formatEditUpdate(const TextEditingValue& oldValue, const TextEditingValue& newValue) const;

    // Upper-cases every edit the user makes in `field`. The field's input method pre-edit is
    // not part of its text, so compositions reach the formatter only once committed.
    static void attach(QLineEdit* field);
};

}  // namespace vantorel::console
