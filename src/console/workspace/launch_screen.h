#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace vantorel::console {

// The screen shown at every start until a show is created, opened or recovered, with the shows
// opened last (newest first) a press away.
QWidget* buildShowControlLaunchScreen(QWidget* parent, std::function<void()> onCreate, std::function<void()> onOpen,
                                      QStringList recentShows = {},
                                      std::function<void(QString path)> onOpenRecent = nullptr);

}  // namespace vantorel::console
