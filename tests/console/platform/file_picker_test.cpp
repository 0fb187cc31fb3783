#include "console/platform/file_picker.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <utility>
#include <vector>

namespace vantorel::console {
namespace {

// The save picker opened in Documents whatever folder the show came from, offered every file
// type, and saved a name typed without ".vtl" as a file Open would not list.
TEST(QtFilePicker, SavingAShowOpensWhereTheShowsAreAndKeepsItsExtension)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + QStringLiteral("/shows");
    ASSERT_TRUE(QDir().mkpath(folder));
    QtFilePicker picker;
    picker.startFolder = folder;

    QString shownFilter, shownFolder, shownName;
    // The dialog runs its own loop: it is looked at and answered from inside it.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        shownFilter = dialog->selectedNameFilter();
        shownFolder = dialog->directory().absolutePath();
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        shownName = name->text();
        name->setText(QStringLiteral("Friday matinee"));
        QMetaObject::invokeMethod(dialog, "accept");
    });
    const std::optional<QString> chosen
        = vtest::await(picker.chooseSavePath(QStringLiteral("Save Show Control file"), QStringLiteral("Gala.vtl")));
    EXPECT_EQ(shownFilter, QStringLiteral("Vantorel show (*.vtl)"));
    EXPECT_EQ(shownFolder, QDir(folder).absolutePath());
    EXPECT_EQ(shownName, QStringLiteral("Gala.vtl"));
    ASSERT_TRUE(chosen);
    EXPECT_EQ(*chosen, QDir(folder).absoluteFilePath(QStringLiteral("Friday matinee.vtl")));

    // A folder that has gone since: the picker opens in the one it was last used in.
    picker.startFolder = dir.path() + QStringLiteral("/gone");
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        shownFolder = dialog->directory().absolutePath();
        dialog->reject();
    });
    EXPECT_FALSE(vtest::await(picker.chooseSavePath(QStringLiteral("Save"), QStringLiteral("Gala.vtl"))));
    EXPECT_EQ(shownFolder, QDir(folder).absolutePath());
}

// On a bare X server nobody gave the keyboard back when a file dialog closed: the console's
// Save and Quit keys reached nothing until the next click.
TEST(QtFilePicker, TheConsoleHasTheKeyboardAgainOnceADialogCloses)
{
    QWidget console;
    console.resize(400, 300);
    console.show();
    console.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&console));
    QtFilePicker picker(&console);
    const auto cancelTheDialog = [] {
        QTimer::singleShot(0, [] {
            if (QWidget* dialog = QApplication::activeModalWidget())
                QMetaObject::invokeMethod(dialog, "reject");
        });
    };
    const std::vector<std::pair<const char*, std::function<void()>>> pickers{
        {"save",
         [&] { (void)vtest::await(picker.chooseSavePath(QStringLiteral("Save"), QStringLiteral("Gala.vtl"))); }},
        {"open", [&] { (void)vtest::await(picker.pickFile(QStringLiteral("Open"), {QStringLiteral("vtl")})); }},
        {"image", [&] { (void)vtest::await(picker.pickImage()); }},
    };
    for (const auto& [name, pick] : pickers) {
        cancelTheDialog();
        pick();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&console, 2000)) << name;
        EXPECT_EQ(QApplication::activeWindow(), &console) << name;
    }
}

}  // namespace
}  // namespace vantorel::console
