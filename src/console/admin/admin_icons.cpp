/*
 * Keeps the icon shapes as SVG path strings and turns them into pixmaps or icons. One lookup maps
 * an enum value to its string, the pixmap function hands that string with colour and size to the
 * shared vector renderer, and the icon function wraps the resulting pixmap. Nothing is stored here
 * between calls.
 */
#include "console/admin/admin_icons.h"

#include "console/widgets/vector_icon.h"

namespace vantorel::console {

namespace {
// Outlines on a 24-unit grid.
const char* pathOf(AdminIcon icon)
{
    // There is no default branch, so a compiler with switch warnings on can point out an
    // enumerator without an outline. A value outside the enum falls through to the empty path
    // below.
    switch (icon) {
    // Capital letters take absolute positions, small ones steps from the current point. Here the
    // pen goes from (20, 11) left to (7.8, 11), then by 5.6 and -5.6 to (13.4, 5.4), then to (12,
    // 4) and on to the arrow's tip at (4, 12).
    case AdminIcon::Back:
        return "M20 11H7.8l5.6-5.6L12 4l-8 8 8 8 1.4-1.4L7.8 13H20z";
    case AdminIcon::Lock:
        return "M6 10V7.5a6 6 0 0 1 12 0V10h1.5v12h-15V10z M8.2 10h7.6V7.5a3.8 3.8 0 0 0-7.6 0z"
               "M11 14.5h2v4h-2z";
    case AdminIcon::Save:
        return "M4 3.5h13l3.5 3.5v13.5H4z M7 5v5h9V5z M8 14h8v5H8z";
    // An SVG arc whose ends coincide is not drawn at all, so the round spot ends 0.01 to the right
    // of its start and takes the long way round.
    case AdminIcon::Image:
        return "M3 4h18v16H3z M5 6v10.5l4-5 3 3.5 2.5-3 4.5 5.5V6z M15.5 7.5a1.8 1.8 0 1 0 0.01 0z";
    case AdminIcon::Refresh:
        return "M17.6 6.4A8 8 0 1 0 19.7 14h-2.1a6 6 0 1 1-1.4-6.2L13 11h7V4z";
    // The compiler joins these pieces with nothing between them, so a space at the end of a piece
    // matters: without it the last arc's radii, 9 and 9, would read as 99.
    case AdminIcon::NetworkBroadcast:
        return "M12 10a2 2 0 1 1-0.01 0z M11 13h2v8h-2z"
               "M7.1 7.1l1.4 1.4a5 5 0 0 0 0 7l-1.4 1.4a7 7 0 0 1 0-9.8z M16.9 7.1a7 7 0 0 1 0 9.8l-1.4-1.4a5 5 0 0 0 "
               "0-7z"
               "M4.2 4.2l1.4 1.4a9 9 0 0 0 0 12.8l-1.4 1.4a11 11 0 0 1 0-15.6z M19.8 4.2a11 11 0 0 1 0 15.6l-1.4-1.4a9 "
               "9 0 0 0 0-12.8z";
    case AdminIcon::NetworkPort:
        return "M3 5h18v11H3z M5 7v7h14V7z M7 9h2v3H7z M11 9h2v3h-2z M15 9h2v3h-2z M11 16h2v3h5v2H6v-2h5z";
    case AdminIcon::Devices:
        return "M2 5h14v2H4v9h9v2H2z M15 8h7v12h-7z M16.5 9.5v8h4v-8z";
    case AdminIcon::Eye:
        return "M12 5c5 0 9 4 10.5 7C21 15 17 19 12 19S3 15 1.5 12C3 9 7 5 12 5z M12 7.5a4.5 4.5 0 1 0 0.01 0z"
               "M12 10a2 2 0 1 1-0.01 0z";
    // The first two shapes repeat those of Eye, so a change to that outline has to be made in
    // both.
    case AdminIcon::EyeCrossed:
        return "M12 5c5 0 9 4 10.5 7C21 15 17 19 12 19S3 15 1.5 12C3 9 7 5 12 5z M12 7.5a4.5 4.5 0 1 0 0.01 0z"
               "M3.3 2l18.7 18.7-1.3 1.3L2 3.3z";
    case AdminIcon::Delete:
        return "M6 7h12l-1 14H7z M4.5 4h5l1-1h3l1 1h5v2h-15z";
    case AdminIcon::VerifiedUser:
        return "M12 1.5l8.5 3.5v6c0 5.3-3.6 10.2-8.5 11.5C7.1 21.2 3.5 16.3 3.5 11V5z"
               "M10.5 16.2L6.8 12.5l1.4-1.4 2.3 2.3 5.3-5.3 1.4 1.4z";
    case AdminIcon::Add:
        return "M10.8 4h2.4v6.8H20v2.4h-6.8V20h-2.4v-6.8H4v-2.4h6.8z";
    case AdminIcon::ArrowUp:
        return "M12 4l7 7-1.7 1.7-4.1-4.1V20h-2.4V8.6l-4.1 4.1L5 11z";
    case AdminIcon::ArrowDown:
        return "M12 20l-7-7 1.7-1.7 4.1 4.1V4h2.4v11.4l4.1-4.1L19 13z";
    // The hole is two half circles, 7 units down and 7 back up, which close exactly without a 0.01
    // offset.
    case AdminIcon::Settings:
        // A gear: a toothed ring round a hole.
        return "M10.3 2h3.4l.5 2.6 1.8.8 2.2-1.5 2.4 2.4-1.5 2.2.8 1.8 2.6.5v3.4l-2.6.5-.8 1.8 1.5 2.2-2.4 2.4-2.2-1.5"
               "-1.8.8-.5 2.6h-3.4l-.5-2.6-1.8-.8-2.2 1.5-2.4-2.4 1.5-2.2-.8-1.8L2 13.7v-3.4l2.6-.5.8-1.8-1.5-2.2 "
               "2.4-2.4"
               " 2.2 1.5 1.8-.8z M12 8.5a3.5 3.5 0 1 0 0 7 3.5 3.5 0 1 0 0-7z";
    case AdminIcon::Network:
        // Three linked boxes.
        return "M9 2h6v5h-2v3h7v5h2v5h-6v-5h2v-3H6v3h2v5H2v-5h2v-5h7V7H9z";
    case AdminIcon::Unlink:
        return "M3.5 5l1.4-1.4 15.6 15.6-1.4 1.4z M7 7.5h2v2H7a2.5 2.5 0 0 0 0 5h3v2H7a4.5 4.5 0 0 1 0-9z"
               " M14 7.5h3a4.5 4.5 0 0 1 2.3 8.4l-1.5-1.5A2.5 2.5 0 0 0 17 9.5h-3z";
    case AdminIcon::Import:
        return "M11 3h2v9.6l3.3-3.3 1.4 1.4L12 16.4l-5.7-5.7 1.4-1.4 3.3 3.3z M4 18h16v2.5H4z";
    case AdminIcon::Edit:
        return "M15.5 3.5l5 5L9 20H4v-5z";
    case AdminIcon::Close:
        return "M6.2 4.5L12 10.3l5.8-5.8 1.7 1.7-5.8 5.8 5.8 5.8-1.7 1.7-5.8-5.8-5.8 5.8-1.7-1.7 5.8-5.8-5.8-5.8z";
    }
    return "";
}
}  // namespace

QPixmap adminPixmap(AdminIcon icon, const QColor& color, int size)
{
    return vectorIconPixmap(pathOf(icon), color, size);
}

// The icon holds this one pixmap, and QIcon scales down but not up, so the size should be the
// largest one shown.
QIcon adminIcon(AdminIcon icon, const QColor& color, int size) { return QIcon(adminPixmap(icon, color, size)); }

}  // namespace vantorel::console
