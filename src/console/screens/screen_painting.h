#pragma once

#include "console/main/show_configuration.h"
#include "console/widgets/text_style.h"

#include <QColor>
#include <QRect>
#include <QString>

class QPainter;

namespace vantorel::console {

// Fills of the console's dark chips and rows and of the monitor panel.
inline const QColor kDarkFill = QColor::fromRgba(0xFF555555);
inline const QColor kPanelFill = QColor::fromRgba(0xFF777777);

// White text in the console's font.
TextStyle whiteText(double size, int weight = 400);
void fillRoundedRect(QPainter& painter, const QRectF& rect, double radius, const QColor& fill);
// A fractional layout rectangle on whole pixels, with neighbours sharing their edges exactly.
QRect snappedRect(const QRectF& rect);

// A text field of a QLab cue record, trimmed; empty when absent.
QString cueField(const Json& cue, const char* key);
// "12  •  Walk-in music", or only the name when the cue has no number.
QString cueTitle(const Json& cue);

}  // namespace vantorel::console
