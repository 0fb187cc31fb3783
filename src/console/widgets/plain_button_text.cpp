/*
 * Sets a button's text, then clears its shortcut; in the other order setText could create one
 * again.
 */
#include "console/widgets/plain_button_text.h"

#include <QAbstractButton>
#include <QKeySequence>

namespace vantorel::console {

void setPlainButtonText(QAbstractButton& button, const QString& text)
{
    button.setText(text);
    button.setShortcut(QKeySequence());
}

}  // namespace vantorel::console
