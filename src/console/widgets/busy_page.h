#pragma once

class QString;
class QWidget;

namespace vantorel::console {

// A page that only says "wait": an endless progress bar in its middle, named `spinnerName` so
// tests can find it. For what shows while the real page is still being read.
QWidget* busyPage(QWidget* parent, const QString& spinnerName);

}  // namespace vantorel::console
