/*
 * Builds the start screen as a plain widget tree: an icon and titles, a create and an open button,
 * and a list of recent shows when there is one. It keeps no state and opens nothing itself; each
 * button only calls the callback it was given. The callbacks are moved or copied into the click
 * connections, so they live as long as their buttons. Widgets are owned by their Qt parents, so
 * deleting the returned screen frees them all.
 */
#include "console/workspace/launch_screen.h"

#include "console/widgets/outlined_text.h"
#include "console/widgets/plain_button_text.h"
#include "console/workspace/workspace_icons.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace vantorel::console {

namespace {
// The screen's text is drawn at 1.35 times its normal size; icons and boxes keep theirs.
constexpr double kTextScale = 1.35;

// Sizes are given unscaled and multiplied here: 17 becomes 22.95 and 34 becomes 45.9. Passing a
// size that is already scaled would enlarge it twice.
TextStyle style(double size, bool bold, QColor color)
{
    TextStyle s;
    s.size = size * kTextScale;
    s.weight = bold ? 700 : 400;
    s.color = color;
    return s;
}

// A full-width button whose caption is drawn in the outlined style beside its icon.
QPushButton* launchButton(QWidget* parent, const QString& objectName, const QString& caption, WorkspaceIcon icon,
                          bool outlined, std::function<void()> onClick)
{
    // The button has no text of its own, because the caption is a child widget, so the accessible
    // name is what tells a screen reader what it does.
    auto* button = new QPushButton(parent);
    button->setObjectName(objectName);
    button->setAccessibleName(caption);
    button->setCursor(Qt::PointingHandCursor);
    button->setFixedHeight(62);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    button->setStyleSheet(
        outlined
            ? QStringLiteral("QPushButton { background: transparent; border: 2px solid white; border-radius: 10px; }"
                             "QPushButton:hover { background: rgba(255,255,255,0.12); }")
            : QStringLiteral("QPushButton { background: #2E7D32; border: none; border-radius: 10px; }"
                             "QPushButton:hover { background: #388E3C; }"));
    auto* row = new QHBoxLayout(button);
    row->setContentsMargins(18, 0, 18, 0);
    row->setSpacing(12);
    // This stretch and the one added last take equal shares of the spare width, which keeps the
    // icon and caption together in the middle.
    row->addStretch();
    auto* iconLabel = new QLabel(button);
    const int iconSize = 24;
    iconLabel->setPixmap(workspaceIcon(icon, Qt::white, iconSize).pixmap(iconSize, iconSize));
    // The icon and the caption lie on top of the button and would otherwise receive the mouse
    // events there. Letting them through keeps the whole surface clickable and the hover style
    // working.
    iconLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(iconLabel);
    auto* text
        = new OutlinedText(caption, style(17, true, Qt::white), Qt::AlignCenter, OutlinedText::Fit::ScaleDown, button);
    text->setObjectName(objectName + QStringLiteral("Text"));
    text->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(text, 0);
    row->addStretch();
    // The callback is called without a test for emptiness, so onClick must hold something
    // callable.
    QObject::connect(button, &QPushButton::clicked, button, [onClick = std::move(onClick)] { onClick(); });
    return button;
}
}  // namespace

QWidget* buildShowControlLaunchScreen(QWidget* parent, std::function<void()> onCreate, std::function<void()> onOpen,
                                      QStringList recentShows, std::function<void(QString path)> onOpenRecent)
{
    auto* screen = new QWidget(parent);
    screen->setObjectName(QStringLiteral("showControlLaunchScreen"));
    // A plain child widget does not paint its palette's window colour unless this is set; without
    // it the grey chosen below would not show.
    screen->setAutoFillBackground(true);
    QPalette p = screen->palette();
    p.setColor(QPalette::Window, QColor(0xFF929292));
    screen->setPalette(p);

    // The column's stretch of 100 against 1 on each side gives it nearly all the width until it
    // reaches its maximum of 560, after which the sides share the rest. In a row of 1000 it takes
    // 560 and leaves 220 on each side.
    auto* outer = new QHBoxLayout(screen);
    outer->addStretch(1);
    auto* column = new QWidget(screen);
    column->setObjectName(QStringLiteral("launchColumn"));
    column->setMaximumWidth(560);
    column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    outer->addWidget(column, 100);
    outer->addStretch(1);

    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    // Paired with the stretch at the end, this centres the content vertically.
    layout->addStretch();

    auto* icon = new QLabel(column);
    icon->setObjectName(QStringLiteral("launchIcon"));
    const int iconSize = 76;
    icon->setPixmap(workspaceIcon(WorkspaceIcon::CameraControl, Qt::white, iconSize).pixmap(iconSize, iconSize));
    icon->setAlignment(Qt::AlignCenter);
    layout->addWidget(icon);

    auto* title = new OutlinedText(QStringLiteral("SHOW CONTROL"), style(34, true, Qt::black), Qt::AlignCenter,
                                   OutlinedText::Fit::ScaleDown, column);
    title->setObjectName(QStringLiteral("launchTitle"));
    layout->addWidget(title);
    auto* subtitle = new OutlinedText(QStringLiteral("Vantorel"), style(17, false, Qt::white), Qt::AlignCenter,
                                      OutlinedText::Fit::ScaleDown, column);
    subtitle->setObjectName(QStringLiteral("launchSubtitle"));
    layout->addWidget(subtitle);
    layout->addSpacing(18);

    layout->addWidget(launchButton(column, QStringLiteral("createNewShowControl"),
                                   QStringLiteral("CREATE NEW SHOW CONTROL"), WorkspaceIcon::Add, false,
                                   std::move(onCreate)));
    layout->addWidget(launchButton(column, QStringLiteral("openExistingShowControl"),
                                   QStringLiteral("OPEN EXISTING SHOW CONTROL FILE"), WorkspaceIcon::Folder, true,
                                   std::move(onOpen)));
    // The section, heading included, appears only with both shows to list and a callback to open
    // them, so there is never a recent button that does nothing.
    if (!recentShows.isEmpty() && onOpenRecent) {
        layout->addSpacing(18);
        auto* heading = new OutlinedText(QStringLiteral("RECENT SHOWS"), style(12, true, Qt::white), Qt::AlignLeft,
                                         OutlinedText::Fit::ScaleDown, column);
        heading->setObjectName(QStringLiteral("recentShowsTitle"));
        layout->addWidget(heading);
        for (const QString& path : recentShows) {
            // The path is only taken apart, not checked, so a show that has since been moved or
            // deleted still gets its button. For /shows/tour.v2.vtl the caption holds "tour.v2"
            // and "/shows", since only the last suffix is dropped.
            const QFileInfo file(path);
            auto* button = new QPushButton(column);
            button->setObjectName(QStringLiteral("recentShow"));
            // The show's own name as written, and where it is: two shows of one name are told
            // apart by their folders.
            setPlainButtonText(*button, file.completeBaseName() + QStringLiteral("   ") + file.absolutePath());
            button->setToolTip(path);
            button->setCursor(Qt::PointingHandCursor);
            button->setFixedHeight(44);
            button->setStyleSheet(QStringLiteral(
                "QPushButton { background: rgba(0,0,0,0.18); color: white; border: none; border-radius: 8px;"
                " text-align: left; padding: 0 14px; font-size: 16px; }"
                "QPushButton:hover { background: rgba(255,255,255,0.12); }"));
            // The path is captured by value because the list it comes from is a parameter that is
            // gone once this function returns.
            QObject::connect(button, &QPushButton::clicked, button, [onOpenRecent, path] { onOpenRecent(path); });
            layout->addWidget(button);
        }
    }
    layout->addStretch();
    return screen;
}

}  // namespace vantorel::console
