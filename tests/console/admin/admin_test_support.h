#pragma once

#include "console/admin/admin_access.h"
#include "console/admin/admin_pin_dialog.h"
#include "console/admin/admin_screen.h"
#include "console/admin/labelled_field.h"
#include "console/admin/scaled_to_fit.h"
#include "console/main/vantorel_home_state.h"
#include "support/controller_fixture.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace vtest {

// A widget of the screen by object name, also inside the pages a tab draws scaled.
template <typename T> T* adminChild(QWidget& screen, const QString& name)
{
    if (T* direct = screen.findChild<T*>(name))
        return direct;
    for (auto* view : screen.findChildren<vantorel::console::ScaledToFit*>())
        if (T* inner = view->content()->findChild<T*>(name))
            return inner;
    return nullptr;
}

// A page of the screen, also where a tab draws it scaled (its widgets then live in a scene).
template <typename T> T* adminPage(QWidget& screen)
{
    if (T* direct = screen.findChild<T*>())
        return direct;
    for (auto* view : screen.findChildren<vantorel::console::ScaledToFit*>()) {
        if (auto* page = qobject_cast<T*>(view->content()))
            return page;
        if (T* inner = view->content()->findChild<T*>())
            return inner;
    }
    return nullptr;
}

// The widgets named `name` under `root` that are on screen (a redraw retires the old ones
// hidden before deleting them), in the order the tab shows them.
template <typename T = QWidget> QList<T*> shown(QWidget* root, const QString& name)
{
    QList<T*> out;
    for (T* w : root->findChildren<T*>(name))
        if (w->isVisibleTo(root))
            out << w;
    return out;
}

template <typename T = QWidget> T* shownOne(QWidget* root, const QString& name, int index = 0)
{
    const QList<T*> all = shown<T>(root, name);
    return index < all.size() ? all[index] : nullptr;
}

inline void settle()
{
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
}

// Replaces a field's text the way an administrator does: select all, then type.
inline void typeInto(vantorel::console::LabelledField* field, const QString& text)
{
    QLineEdit* edit = field->lineEdit();
    edit->setFocus();
    edit->selectAll();
    if (text.isEmpty())
        QTest::keyClick(edit, Qt::Key_Backspace);
    else
        QTest::keyClicks(edit, text);
    settle();
}

// Replaces a field's text in one edit, as pasting does.
inline void pasteInto(vantorel::console::LabelledField* field, const QString& text)
{
    QApplication::clipboard()->setText(text);
    QLineEdit* edit = field->lineEdit();
    edit->setFocus();
    edit->selectAll();
    edit->paste();
    settle();
}

inline void click(QWidget* w)
{
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    settle();
}

// Chooses a drop-down row as a user does (activated, not only the current index).
inline void choose(vantorel::console::LabelledField* field, int row)
{
    QComboBox* combo = field->combo();
    combo->setCurrentIndex(row);
    emit combo->activated(row);
    settle();
}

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
        pumpUntil(
            [&] {
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (auto* d = qobject_cast<vantorel::console::AdminPinDialog*>(w); d && d->isVisible())
                        found = d;
                return found != nullptr;
            },
            timeoutMs);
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
