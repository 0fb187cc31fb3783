#include "console/screens/home_screen.h"

#include "console/main/vantorel_home_state.h"

#include <QLabel>
#include <QVBoxLayout>

namespace vantorel::console {

HomeScreen::HomeScreen(VantorelHomeState& state, QWidget* parent)
    : QWidget(parent)
    , _state(state)
{
    auto* layout = new QVBoxLayout(this);
    _title = new QLabel(this);
    _title->setObjectName(QStringLiteral("headerTitle"));
    _title->setAlignment(Qt::AlignCenter);
    QFont f = _title->font();
    f.setPointSize(32);
    f.setBold(true);
    _title->setFont(f);
    _pages = new QLabel(this);
    _pages->setObjectName(QStringLiteral("pageArea"));
    _pages->setAlignment(Qt::AlignCenter);
    layout->addWidget(_title);
    layout->addWidget(_pages, 1);
    connect(&_state, &VantorelHomeState::stateChanged, this, &HomeScreen::refresh);
    refresh();
}

void HomeScreen::refresh()
{
    _title->setText(_state.displayTitle);
    _pages->setText(_state.enabledPages().isEmpty() ? QStringLiteral("No operator pages enabled") : QString());
}

}  // namespace vantorel::console
