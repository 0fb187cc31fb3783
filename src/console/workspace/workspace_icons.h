#pragma once

#include <QColor>
#include <QIcon>

namespace vantorel::console {

enum class WorkspaceIcon { CameraControl, Add, Folder, Save, Restore };

// The document screens' icons, drawn from vector outlines in `color`.
QIcon workspaceIcon(WorkspaceIcon icon, const QColor& color, int size);

}  // namespace vantorel::console
