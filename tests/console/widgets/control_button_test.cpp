#include "console/widgets/control_button.h"
#include "console/widgets/outlined_text.h"
#include "console/widgets/uppercase_text_input_formatter.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QLineEdit>
#include <QTest>

namespace vantorel::console {
namespace {

TEST(ControlButtonLabel, PicksTheCandidateWithTheBiggestSize)
{
    struct Case {
        const char* label;
        QSizeF area;
        const char* text;  // the chosen candidate
    };
    const Case cases[] = {
        {"START PRESHOW", {150, 400}, "START\nPRESHOW"},  // tall and narrow: two lines win
        {"START PRESHOW", {900, 80}, "START PRESHOW"},    // wide and low: one line wins
        {"GO", {150, 400}, "GO"},                         // one word: only scaled
        {"HOUSE LIGHTS TO HALF", {200, 600}, "HOUSE LIGHTS\nTO HALF"},
        {"  FOG  ", {300, 300}, "  FOG  "},  // the label as given is the first candidate
    };
    for (const Case& c : cases) {
        const FittedLabel fitted = fitControlButtonLabel(QString::fromUtf8(c.label), c.area);
        EXPECT_EQ(fitted.text, QString::fromUtf8(c.text)) << c.label;
        EXPECT_GT(fitted.size, 8.0) << c.label;
        EXPECT_LE(fitted.size, 100.0) << c.label;
    }
}

TEST(ControlButtonLabel, TheChosenSizeFitsAndIsNearTheLimit)
{
    const auto fitsAt = [](const QString& text, double size, const QSizeF& area) {
        TextStyle style;
        style.size = size;
        style.weight = 700;
        style.height = 0.9;
        const TextBlockMetrics m = measureTextBlock(text.split(QLatin1Char('\n')), style);
        return m.width() <= 0.96 * area.width() && m.height() <= 0.88 * area.height();
    };
    for (const QSizeF area : {QSizeF(300, 120), QSizeF(500, 90), QSizeF(120, 500), QSizeF(1000, 1000)}) {
        const FittedLabel fitted = fitControlButtonLabel(QStringLiteral("WALK-IN MUSIC"), area);
        EXPECT_TRUE(fitsAt(fitted.text, fitted.size * 0.999, area)) << area.width() << "x" << area.height();
        if (fitted.size < 99.9) {
            EXPECT_FALSE(fitsAt(fitted.text, fitted.size * 1.01, area)) << area.width() << "x" << area.height();
        }
    }
    // Capped at 100 however large the button.
    EXPECT_LE(fitControlButtonLabel(QStringLiteral("GO"), QSizeF(5000, 5000)).size, 100.0);
}

TEST(ControlButtonLabel, AnOverlongLabelStaysAtSizeEight)
{
    const QString label = QStringLiteral("SUPERCALIFRAGILISTICEXPIALIDOCIOUSLY-LONG-CUE-NAME");
    const FittedLabel fitted = fitControlButtonLabel(label, QSizeF(60, 30));
    EXPECT_EQ(fitted.text, label);
    EXPECT_DOUBLE_EQ(fitted.size, 8.0);
    // An empty area fits nothing either.
    EXPECT_DOUBLE_EQ(fitControlButtonLabel(QStringLiteral("GO"), QSizeF(0, 0)).size, 8.0);
}

// Pins the fault where a label of thousands of words, or megabytes, kept the console busy for
// minutes: the fit tried every split and measured every character twenty times.
TEST(ControlButtonLabel, HostileLabelsCostBoundedWork)
{
    QStringList words;
    for (int i = 0; i < 2000; ++i)
        words << QStringLiteral("W%1").arg(i % 10);
    const QString manyWords = words.join(QLatin1Char(' '));
    struct Case {
        QString label;
        QSizeF area;
    };
    const Case cases[] = {
        {manyWords, {1900, 1000}},
        {manyWords.left(400), {1900, 1000}},  // long, but it can fit: capped candidates
        {QString(10 * 1024 * 1024, QLatin1Char('X')), {1900, 1000}},
        {QString(50000, QLatin1Char('\n')) + QStringLiteral("GO"), {1900, 1000}},
    };
    for (const Case& c : cases) {
        FitWork work;
        const FittedLabel fitted = fitControlButtonLabel(c.label, c.area, QStringLiteral("Arial"), &work);
        EXPECT_LE(work.measuredCandidates, 33) << c.label.size();
        EXPECT_LE(work.measuredCharacters, 33 * 2 * 1900) << c.label.size();
        EXPECT_GE(fitted.size, 8.0);
    }
    // Where a long label can show, the chosen split is the even one, as without the cap.
    const FittedLabel even = fitControlButtonLabel(manyWords.left(400), QSizeF(1900, 1000));
    const qsizetype firstLine = even.text.indexOf(QLatin1Char('\n'));
    ASSERT_GT(firstLine, 0);
    EXPECT_NEAR(static_cast<double>(firstLine), even.text.size() / 2.0, 20.0);
}

// A label too long for the button draws only what can show.
TEST(ControlButton, PaintsAHugeLabel)
{
    ControlButton button(QString(4 * 1024 * 1024, QLatin1Char('A')), Qt::green, Qt::black, [] {});
    button.resize(160, 100);
    EXPECT_DOUBLE_EQ(button.fittedLabel().size, 8.0);
    QImage image(button.size(), QImage::Format_ARGB32);
    button.render(&image);
    SUCCEED();
}

TEST(ControlButton, FitsItsInnerAreaAndRunsItsAction)
{
    int presses = 0;
    ControlButton button(QStringLiteral("START PRESHOW"), Qt::green, Qt::black, [&] { ++presses; });
    button.resize(162, 412);
    EXPECT_EQ(button.fittedLabel(), fitControlButtonLabel(QStringLiteral("START PRESHOW"), QSizeF(150, 400)));
    EXPECT_EQ(button.fittedLabel().text, QStringLiteral("START\nPRESHOW"));
    EXPECT_EQ(button.text(), QStringLiteral("START PRESHOW"));  // what assistive technology reads

    button.show();
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(presses, 1);
}

TEST(UppercaseTextInputFormatter, UppercasesUnlessComposing)
{
    const UppercaseTextInputFormatter f;
    struct Case {
        TextEditingValue in;
        TextEditingValue out;
    };
    const Case cases[] = {
        {{"go", 2, 2, -1, -1}, {"GO", 2, 2, -1, -1}},
        {{"main show", 0, 4, -1, -1}, {"MAIN SHOW", 0, 4, -1, -1}},
        {{"ka", 2, 2, 0, 2}, {"ka", 2, 2, 0, 2}},    // an input method is composing: untouched
        {{"ka", 2, 2, 1, 1}, {"KA", 2, 2, -1, -1}},  // empty composing range: not composing
        {{"ka", 2, 2, 0, -1}, {"KA", 2, 2, -1, -1}},
        // The cursor goes after the grown letter, not inside "SS".
        {{"straße", 6, 6, -1, -1}, {"STRASSE", 7, 7, -1, -1}},
        {{"große pause", 5, 5, -1, -1}, {"GROSSE PAUSE", 6, 6, -1, -1}},
        {{"ßx", 0, 1, -1, -1}, {"SSX", 0, 2, -1, -1}},
    };
    for (const Case& c : cases) {
        const TextEditingValue out = f.formatEditUpdate({}, c.in);
        EXPECT_EQ(out, c.out) << c.in.text.toStdString();
    }
}

TEST(UppercaseTextInputFormatter, TypingIntoAFieldShowsCapitals)
{
    QLineEdit field;
    UppercaseTextInputFormatter::attach(&field);
    field.show();
    QTest::keyClicks(&field, QStringLiteral("go"));
    EXPECT_EQ(field.text(), QStringLiteral("GO"));
    field.setCursorPosition(1);
    QTest::keyClicks(&field, QStringLiteral("x"));
    EXPECT_EQ(field.text(), QStringLiteral("GXO"));
    EXPECT_EQ(field.cursorPosition(), 2);
}

// Regression: the cursor stayed where it was, so after "ß" the next letter went between the S.
TEST(UppercaseTextInputFormatter, TypingAfterAGrowingLetterKeepsTheOrder)
{
    QLineEdit field;
    UppercaseTextInputFormatter::attach(&field);
    field.show();
    QTest::keyClicks(&field, QStringLiteral("große pause"));
    EXPECT_EQ(field.text(), QStringLiteral("GROSSE PAUSE"));
    EXPECT_EQ(field.cursorPosition(), 12);
}

}  // namespace
}  // namespace vantorel::console
