#pragma once

#include <QWidget>

class QLabel;

namespace vantorel::console {

class VantorelHomeState;

// The console on screen: header, page navigation and the page area.
class HomeScreen : public QWidget {
    Q_OBJECT
public:
    HomeScreen(VantorelHomeState& state, QWidget* parent = nullptr);

private:
    void refresh();
    VantorelHomeState& _state;
    QLabel* _title;
    QLabel* _pages;
};

}  // namespace vantorel::console
