#pragma once

#include "console/admin/admin_icons.h"

#include <QColor>
#include <QString>

#include <optional>

class QFrame;
class QToolButton;
class QWidget;

namespace vantorel::console {

class AdminButton;

// Small pieces the show editors and the mixer tab share.
namespace admin {

// A full-width outlined button with an icon; with `fill`, a filled one with a black label.
AdminButton* button(const QString& text, int height, QWidget* parent, std::optional<AdminIcon> icon = std::nullopt,
                    std::optional<QColor> fill = std::nullopt);
// A button exactly as wide as its label needs, for rows of several.
AdminButton* compactButton(const QString& text, int height, QWidget* parent,
                           std::optional<AdminIcon> icon = std::nullopt);
// A small icon-only button; `tooltip` is also what assistive technology reads. Disabled, it is
// drawn white at 24 % opacity.
QToolButton* iconButton(AdminIcon icon, const QString& tooltip, QWidget* parent);
QFrame* divider(QWidget* parent);
// A rounded panel with a fill and a black border `border` pixels wide.
QFrame* panel(const QColor& fill, int border, int radius, QWidget* parent);

}  // namespace admin
}  // namespace vantorel::console
