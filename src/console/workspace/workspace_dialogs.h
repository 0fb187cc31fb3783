#pragma once

#include "console/workspace/document_lifecycle.h"

#include <QString>
#include <qcoro/qcorotask.h>

namespace vantorel::console {

// Sizes of the questions' buttons: touch-sized, in the console's text size.
inline constexpr int kQuestionButtonHeight = 52;
inline constexpr int kQuestionButtonPadding = 28;
inline constexpr int kQuestionTextSize = 18;
// Space that keeps a destructive choice away from its neighbours.
inline constexpr int kDestructiveGap = 40;

// What the operator calls a show: its title as the console shows it, else the name it was
// created with. The product's own default title names no show.
QString showName(const VtlWorkspace& document);
// What the operator calls the open show: its file's name once it has one, else as above.
QString showName(const WorkspaceManager& manager);
// The file name Save As suggests: the show's own file's, or one made from its name.
QString suggestedShowFileName(const WorkspaceManager& manager);

// The modal questions of the document lifecycle. Clicking beside them does nothing; Escape
// answers the harmless choice (CANCEL, LATER).
QCoro::Task<UnsavedChangesChoice> askUnsavedChangesQuestion(QString name);
QCoro::Task<RecoveryChoice> askRecoveryQuestion(QString name);

}  // namespace vantorel::console
