#pragma once

#include "console/workspace/document_lifecycle.h"

#include <QString>
#include <qcoro/qcorotask.h>

namespace vantorel::console {

// The modal questions of the document lifecycle. Clicking beside them does nothing; Escape
// answers the harmless choice (CANCEL, LATER).
QCoro::Task<UnsavedChangesChoice> askUnsavedChangesQuestion(QString name);
QCoro::Task<RecoveryChoice> askRecoveryQuestion(QString name);

}  // namespace vantorel::console
