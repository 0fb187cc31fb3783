#pragma once

#include "console/admin/admin_access.h"
#include "console/admin/admin_pin_dialog.h"
#include "console/admin/admin_screen.h"
#include "console/main/vantorel_home_state.h"
#include "support/controller_fixture.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace vtest {

// A controller on fake stores, with the PIN hash cheap and the clock in the test's hand.
struct AdminFixture {
    explicit AdminFixture(bool init = false)
    {
        state = &fixture.start(init);
        access().hashIterations = 1000;
        access().now = [this] { return clockMs; };
    }
    vantorel::console::AdminAccess& access() { return *state->admin; }

    // The PIN dialog on screen, once it is.
    static vantorel::console::AdminPinDialog* dialog(int timeoutMs = 5000)
    {
        vantorel::console::AdminPinDialog* found = nullptr;
        pumpUntil([&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<vantorel::console::AdminPinDialog*>(w); d && d->isVisible())
                    found = d;
            return found != nullptr;
        }, timeoutMs);
        return found;
    }
    // Key presses, as a person types (so a field's length limit applies).
    static void type(QWidget* w, const QString& text)
    {
        for (const QChar c : text) {
            if (c.unicode() < 128)
                QTest::keyClick(w, char(c.unicode()));
            else
                QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
        }
    }
    // Types the PIN (and confirmation) and presses the dialog's button.
    static void submit(vantorel::console::AdminPinDialog* d, const QString& pin, const QString& confirm = {})
    {
        d->pinField()->clear();
        type(d->pinField(), pin);
        if (d->confirmField()) {
            d->confirmField()->clear();
            type(d->confirmField(), confirm);
        }
        QTest::mouseClick(d->submitButton(), Qt::LeftButton);
        pumpFor(20);
    }
    // Opens the administration screen through a PIN entry; the screen, or null.
    vantorel::console::AdminScreen* openWith(const QString& pin, const QString& confirm = {})
    {
        state->openAdmin();
        auto* d = dialog();
        if (!d)
            return nullptr;
        submit(d, pin, confirm);
        pumpUntil([this] { return access().adminScreen() != nullptr; }, 2000);
        return access().adminScreen();
    }

    ControllerFixture fixture;
    vantorel::console::VantorelHomeState* state = nullptr;
    qint64 clockMs = 1'800'000'000'000;
};

}  // namespace vtest
