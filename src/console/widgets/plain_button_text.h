#pragma once

#include <QString>

class QAbstractButton;

namespace vantorel::console {

// Gives a button its text exactly as written. QAbstractButton::setText turns an "&x" in the text
// into an Alt+x shortcut; a label from the show ("FADE & STOP", "R&D") must never become a key
// that fires a cue or stops the workspace, so the mnemonic is dropped every time the text is set.
void setPlainButtonText(QAbstractButton& button, const QString& text);

}  // namespace vantorel::console
