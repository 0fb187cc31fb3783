#pragma once

#include "console/widgets/text_style.h"

#include <QColor>
#include <QString>

class QLineEdit;
class QBoxLayout;
class QVBoxLayout;
class QWidget;

namespace vantorel::console {

class OutlinedText;
class AdminTextBlock;
class AdminSwitch;

namespace admin {

// Every text of the administration screen is drawn this many times its normal size.
constexpr double kTextScale = 1.35;

inline const QColor kScreenFill = QColor::fromRgba(0xFF929292);
inline const QColor kTopBarFill = QColor::fromRgba(0xFF666666);
inline const QColor kSelectedTabFill = QColor::fromRgba(0xFF2196F3);
inline const QColor kTabFill = QColor::fromRgba(0xFF777777);
inline const QColor kGreen = QColor::fromRgba(0xFF00F000);
inline const QColor kCyan = QColor::fromRgba(0xFF00E6E6);
inline const QColor kBoxFill = QColor::fromRgba(0xFF555555);
inline const QColor kCardFill = QColor::fromRgba(0xFF666666);
inline const QColor kFieldFill = QColor::fromRgba(0xFF454545);
// Cards and panels of the show editors and the mixer tab.
inline const QColor kPanelFill = QColor::fromRgba(0xFF777777);

// A style at `size` before the screen's scale, white unless told otherwise.
TextStyle text(double size, int weight = 400, const QColor& color = Qt::white);

// One line of outlined text, left-aligned unless told otherwise; never wraps (shrinks to fit).
// A vertical layout on w with the same margin on every side.
QVBoxLayout* column(QWidget* w, int margin, int spacing);
OutlinedText* line(const QString& text, double size, int weight, QWidget* parent,
                   Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter);
// A paragraph of outlined text that wraps at the width it is given.
AdminTextBlock* paragraph(const QString& text, double size, QWidget* parent, int weight = 400);

// A text field on a dark box, white text, the screen's scale.
QLineEdit* field(QWidget* parent, const QString& hint = {}, const QColor& fill = kFieldFill);

}  // namespace admin
}  // namespace vantorel::console

class QScrollArea;

namespace vantorel::console::admin {

// `content` in a vertically scrolling area that shows the screen's fill through it.
QScrollArea* scrolling(QWidget* content, const QString& objectName);

// A switch with its title and subtitle on the left, appended to `column`; the switch is answered.
AdminSwitch* switchRow(QBoxLayout* column, QWidget* parent, const QString& title, const QString& subtitle,
                       const QString& objectName);

}  // namespace vantorel::console::admin
