#include "console/workspace/workspace_icons.h"

#include "console/widgets/vector_icon.h"

namespace vantorel::console {

namespace {
// Simple outlines on a 24-unit grid.
const char* pathOf(WorkspaceIcon icon)
{
    switch (icon) {
    case WorkspaceIcon::CameraControl:
        // A video camera body with its lens hood, and a play mark on it.
        return "M3 6.5h12a1.5 1.5 0 0 1 1.5 1.5v2.2L21 7v10l-4.5-3.2V16a1.5 1.5 0 0 1-1.5 1.5H3A1.5 1.5 0 0 1 1.5 "
               "16V8A1.5 1.5 0 0 1 3 6.5z"
               "M7 9.2v5.6l4.6-2.8z";
    case WorkspaceIcon::Add:
        return "M10.8 4h2.4v6.8H20v2.4h-6.8V20h-2.4v-6.8H4v-2.4h6.8z";
    case WorkspaceIcon::Folder:
        return "M2.5 5.5h7l2 2h10v11h-19z";
    case WorkspaceIcon::Save:
        return "M4 3.5h13l3.5 3.5v13.5H4z M7 5v5h9V5z M8 14h8v5H8z";
    case WorkspaceIcon::Restore:
        // A circular arrow round a clock hand.
        return "M13 3a9 9 0 1 1-8.5 12h2.2A7 7 0 1 0 6.1 8.5L8.5 11H2V4.5l2.6 2.6A9 9 0 0 1 13 3z M12 8h1.6v4.3l3.4 "
               "2-0.8 1.3L12 13.2z";
    }
    return "";
}
}  // namespace

QIcon workspaceIcon(WorkspaceIcon icon, const QColor& color, int size)
{
    return QIcon(vectorIconPixmap(pathOf(icon), color, size));
}

}  // namespace vantorel::console
