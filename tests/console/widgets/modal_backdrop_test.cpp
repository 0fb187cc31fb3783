// Behind the PIN dialog the console looked live but took no press, and a click on it moved the
// focus out of the PIN field, so the typed PIN went nowhere.
#include "console/admin/admin_dialog.h"
#include "console/widgets/modal_backdrop.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

namespace vantorel::console {
namespace {

// A console window with a button where an operator would press beside a dialog.
struct Console {
    Console()
    {
        window.resize(900, 600);
        window.setStyleSheet(QStringLiteral("background: white;"));
        button = new QPushButton(QStringLiteral("HARD STOP"), &window);
        button->setGeometry(20, 20, 160, 60);
        QObject::connect(button, &QPushButton::clicked, [this] { ++presses; });
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    // What the window shows at `at`, dimmed or not.
    int brightnessAt(QPoint at) { return qGray(window.grab().toImage().pixel(at)); }
    QWidget window;
    QPushButton* button;
    int presses = 0;
};

TEST(ModalBackdrop, DimsTheConsoleAndKeepsTheDialogsFocus)
{
    ModalBackdrop::coverBehindModalDialogs();
    Console console;
    const QPoint beside = console.button->geometry().center();
    EXPECT_GT(console.brightnessAt(QPoint(450, 500)), 200);

    auto* dialog = new QDialog(&console.window);
    dialog->setModal(true);
    auto* field = new QLineEdit(dialog);
    (new QVBoxLayout(dialog))->addWidget(field);
    dialog->open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    dialog->activateWindow();
    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("12"));

    ModalBackdrop* backdrop = ModalBackdrop::over(&console.window);
    ASSERT_NE(backdrop, nullptr);
    EXPECT_EQ(backdrop->geometry(), console.window.rect());
    EXPECT_EQ(console.window.childAt(beside), backdrop);  // the press lands on the sheet
    EXPECT_LT(console.brightnessAt(QPoint(450, 500)), 130);

    // A click on the console: nothing pressed beneath, and the console handed the focus back.
    QTest::mouseClick(backdrop, Qt::LeftButton, {}, beside);
    console.window.activateWindow();
    // QTRY_COMPARE only returns from a gtest body: it fails nothing.
    ASSERT_TRUE(vtest::pumpUntil([&] { return QApplication::activeWindow() == static_cast<QWidget*>(dialog); }, 2000));
    EXPECT_EQ(console.presses, 0);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), field);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("34"));
    EXPECT_EQ(field->text(), QStringLiteral("1234"));

    dialog->accept();
    ASSERT_TRUE(vtest::pumpUntil([&] { return ModalBackdrop::over(&console.window) == nullptr; }, 2000));
    QTest::mouseClick(console.button, Qt::LeftButton);
    EXPECT_EQ(console.presses, 1);
    delete dialog;
}

TEST(AdminDialogBarrier, AClickBesideClosesQuestionsButNeverForms)
{
    struct Case {
        const char* what;
        bool withField;
        bool closes;
    };
    const Case cases[] = {{"a question", false, true}, {"a form", true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Console console;
        auto* dialog = new AdminDialog(&console.window, QStringLiteral("RENAME FADER"));
        QLineEdit* field = nullptr;
        if (c.withField) {
            field = new QLineEdit;
            dialog->body()->addWidget(field);
        }
        dialog->addButton(QStringLiteral("CANCEL"), 0);
        int result = INT_MIN;
        QObject::connect(dialog, &AdminDialog::finished, [&](int r) { result = r; });
        dialog->open();
        if (field)
            field->setFocus();
        EXPECT_LT(console.brightnessAt(QPoint(5, 590)), 130);  // dimmed behind
        EXPECT_EQ(console.window.childAt(QPoint(5, 590)), dialog);
        QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(5, 590));
        EXPECT_EQ(result, c.closes ? -1 : INT_MIN);
        if (field) {
            EXPECT_FALSE(dialog->answered());
            EXPECT_TRUE(field->hasFocus());
            dialog->done(0);
        }
        QApplication::processEvents();
        EXPECT_EQ(console.presses, 0);
    }
}

}  // namespace
}  // namespace vantorel::console
