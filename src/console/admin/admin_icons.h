#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>

namespace vantorel::console {

enum class AdminIcon {
    Back,
    Lock,
    Save,
    Image,
    Refresh,
    NetworkBroadcast,
    NetworkPort,
    Devices,
    Eye,
    EyeCrossed,
    Delete,
    VerifiedUser,
    Add,
    ArrowUp,
    ArrowDown,
    Settings,
    Network,
    Unlink,
    Import,
    Edit,
    Close
};

// The administration screen's icons, drawn from vector outlines in `color`, `size` pixels square.
QPixmap adminPixmap(AdminIcon icon, const QColor& color, int size);
QIcon adminIcon(AdminIcon icon, const QColor& color, int size);

}  // namespace vantorel::console
