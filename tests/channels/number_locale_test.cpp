#include "channels/number_locale.h"
#include "channels/value.h"

#include <QLocale>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <string>

namespace {

// Switches the C library's numbers to German, as QApplication does for a German user; false when
// this machine cannot build that locale.
bool germanNumbers(const QTemporaryDir& dir)
{
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8"))
        return true;
    QProcess localedef;
    localedef.start(QStringLiteral("localedef"),
                    {QStringLiteral("-i"), QStringLiteral("de_DE"), QStringLiteral("-f"), QStringLiteral("UTF-8"),
                     dir.filePath(QStringLiteral("de_DE.UTF-8"))});
    if (!localedef.waitForFinished(120000) || localedef.exitCode() > 1)
        return false;
    ::setenv("LOCPATH", dir.path().toLocal8Bit().constData(), 1);
    return std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
}

}  // namespace

// Pins the fault where a German locale made numbers read and write with a comma.
TEST(NumberLocale, NumbersUseAPointUnderAGermanLocale)
{
    QTemporaryDir dir;
    if (!germanNumbers(dir))
        GTEST_SKIP() << "no German locale can be built here";
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    ASSERT_EQ(std::to_string(0.5), "0,500000");  // the fault, as the C library has it

    vantorel::channels::useLocaleIndependentNumbers();
    EXPECT_EQ(std::to_string(0.5), "0.500000");
    EXPECT_DOUBLE_EQ(std::strtod("0.5", nullptr), 0.5);
    EXPECT_EQ(QLocale().toString(0.5), QStringLiteral("0.5"));
    EXPECT_EQ(QString::number(-12.5, 'f', 1), QStringLiteral("-12.5"));
    EXPECT_EQ(vantorel::channels::Value(0.5).dump(), "0.5");
    std::setlocale(LC_NUMERIC, "C");
    ::unsetenv("LOCPATH");
}
