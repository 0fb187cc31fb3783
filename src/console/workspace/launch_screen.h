#pragma once

#include <functional>

class QWidget;

namespace vantorel::console {

// The screen shown at every start until a show is created, opened or recovered.
QWidget* buildShowControlLaunchScreen(QWidget* parent, std::function<void()> onCreate, std::function<void()> onOpen);

}  // namespace vantorel::console
