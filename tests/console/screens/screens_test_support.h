#pragma once

#include "console/main/vantorel_home_state.h"
#include "console/screens/home_screen.h"
#include "support/controller_fixture.h"

#include <QApplication>

#include <memory>

namespace vtest {

// A controller on fake stores and a home screen shown at a given size.
struct ScreenFixture {
    ScreenFixture() { state = &fixture.start(false); }
    vantorel::console::HomeScreen& screen(int w, int h)
    {
        if (!home)
            home = std::make_unique<vantorel::console::HomeScreen>(*state);
        home->resize(w, h);
        home->show();
        QApplication::processEvents();
        return *home;
    }
    // Redraws the whole screen from the controller, as its first showing does.
    void redraw()
    {
        if (home)
            home->refresh();
        QApplication::processEvents();
    }

    // Order matters: home is declared last and so destroyed first, while the state it refers to
    // still exists.
    ControllerFixture fixture;
    vantorel::console::VantorelHomeState* state = nullptr;
    std::unique_ptr<vantorel::console::HomeScreen> home;
};

}  // namespace vtest
