/*
 * Creates the console view behind a plain QWidget pointer and later recovers its concrete type to
 * hand it platform services.
 */
#include "console/app.h"

#include "console/wiring/vantorel_home.h"

namespace vantorel::console {

QWidget* createConsoleView(channels::Messenger& messenger, QWidget* parent)
{
    return new VantorelHome(messenger, parent);
}

void registerPlatformPlugins(QWidget* consoleView)
{
    if (auto* home = qobject_cast<VantorelHome*>(consoleView)) {
        auto services = PlatformServices::standard();
        // Done before the move below, which empties services.
        if (auto* picker = dynamic_cast<QtFilePicker*>(services.filePicker.get()))
            picker->setParentWidget(home->window());
        home->setPlatformServices(std::move(services));
    }
}

}  // namespace vantorel::console
