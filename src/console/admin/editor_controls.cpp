/*
 * Creates ready-styled buttons, divider lines and panels for the admin screens. Each function
 * makes its widget under the parent passed in, so Qt's parent ownership frees it, and returns a
 * pointer for the caller to lay out and connect. The compact button is made by the general one and
 * then fixed to a measured width.
 */
#include "console/admin/editor_controls.h"

#include "console/admin/admin_button.h"
#include "console/admin/admin_panel.h"
#include "console/admin/admin_style.h"
#include "console/widgets/outlined_text.h"

#include <QFrame>
#include <QToolButton>

#include <cmath>

namespace vantorel::console::admin {

AdminButton* button(const QString& text, int height, QWidget* parent, std::optional<AdminIcon> icon,
                    std::optional<QColor> fill)
{
    auto* b = new AdminButton(text, height, parent);
    if (icon)
        b->setIcon(*icon);
    if (fill)
        b->setFill(*fill);
    return b;
}

AdminButton* compactButton(const QString& text, int height, QWidget* parent, std::optional<AdminIcon> icon)
{
    AdminButton* b = button(text, height, parent, icon);
    const TextStyle style = admin::text(15, 700);
    const double label = measureTextBlock({text}, style).width();
    // Label width, plus room for an icon if there is one, plus 40 for the sides, rounded up so the
    // text is not cut: a label of 100.3 without an icon gives ceil(140.3) = 141.
    b->setFixedWidth(int(std::ceil(label + (icon ? style.size * 1.2 + 10 : 0) + 40)));
    b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return b;
}

QToolButton* iconButton(AdminIcon icon, const QString& tooltip, QWidget* parent)
{
    auto* b = new QToolButton(parent);
    QIcon drawn = adminIcon(icon, Qt::white, 26);
    drawn.addPixmap(adminPixmap(icon, QColor(255, 255, 255, 61), 26), QIcon::Disabled);
    b->setIcon(drawn);
    b->setIconSize(QSize(26, 26));
    b->setToolTip(tooltip);
    b->setAccessibleName(tooltip);
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setFixedSize(44, 44);
    // The pressed radius of 22 is half the fixed side of 44, so the highlight is a circle; change
    // both together.
    b->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"
                                    "QToolButton:pressed { background: rgba(255,255,255,40); border-radius: 22px; }"));
    return b;
}

QFrame* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: rgba(255,255,255,120); border: none;"));
    return line;
}

QFrame* panel(const QColor& fill, int border, int radius, QWidget* parent)
{
    return new AdminPanel(fill, border, radius, parent);
}

}  // namespace vantorel::console::admin
