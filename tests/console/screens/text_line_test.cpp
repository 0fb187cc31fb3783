#include "console/screens/screen_painting.h"
#include "console/screens/text_line.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QTest>

#include <cmath>
#include <vector>

namespace vantorel::console {
namespace {

// A line painted as TextLine painted before it kept its layout: QPainter::drawText of the whole
// text when its advance fits, of the elided text when not.
class DrawTextLine : public QWidget {
public:
    DrawTextLine(const TextStyle& style, Qt::Alignment alignment, const QString& text, const QColor& fill)
        : _style(style)
        , _alignment(alignment)
        , _text(text)
        , _fill(fill)
    {
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const QFont font = _style.font();
        const QFontMetricsF fm(font);
        const QString shown = !_text.isEmpty() && fm.horizontalAdvance(_text) > width()
            ? fm.elidedText(_text, Qt::ElideRight, width())
            : _text;
        QPainter p(this);
        p.fillRect(rect(), _fill);
        p.setFont(font);
        p.setPen(_style.color.value_or(QColor(Qt::white)));
        p.drawText(rect(), int(_alignment) | Qt::TextSingleLine, shown);
    }

private:
    TextStyle _style;
    Qt::Alignment _alignment;
    QString _text;
    QColor _fill;
};

// The widget painted as its window paints it: with the widget's direction (a widget rendered
// into a pixmap of its own is painted with none, which a line takes as a reason to leave the text
// to drawText), at the screen's resolution, and away from the corner, as a line inside a window
// is (the painter's offset takes part in where the glyphs land).
QImage pixels(QWidget& w)
{
    QPixmap pixmap(w.size() + QSize(5, 3));
    pixmap.fill(Qt::black);
    QPainter painter(&pixmap);
    painter.setLayoutDirection(w.layoutDirection());
    w.render(&painter, QPoint(5, 3));
    painter.end();
    return pixmap.toImage().convertToFormat(QImage::Format_RGB32);
}

// Every pixel a TextLine draws is the pixel drawText draws for the same text in the same rect,
// and its size hint is the metrics' advance, across the screens' styles, the alignments they
// use, texts drawText rewrites or shapes in unusual ways, widths around the text's advance
// (where the text starts to be elided) and heights around the line's (the vertical centring's
// rounding, and the clipping of a line taller than its rect).
TEST(TextLine, PaintsWhatDrawTextPaints)
{
    TextStyle amber = whiteText(19.5, 600);
    amber.color = QColor(255, 196, 64);
    amber.letterSpacing = 1.5;
    const TextStyle styles[]
        = {whiteText(14), whiteText(16), whiteText(18, 700), whiteText(21, 700), whiteText(15), whiteText(10), amber};
    const Qt::Alignment alignments[]
        = {Qt::AlignLeft | Qt::AlignVCenter, Qt::AlignRight | Qt::AlignVCenter,  Qt::AlignCenter,
           Qt::AlignLeft | Qt::AlignTop,     Qt::AlignHCenter | Qt::AlignBottom, Qt::AlignJustify | Qt::AlignVCenter};
    const QString texts[] = {
        QString(),
        QStringLiteral("00:13"),
        QStringLiteral("01:02:05"),
        QStringLiteral("277:46:39"),
        QStringLiteral("Elapsed 00:07"),
        QStringLiteral("42% elapsed"),
        QStringLiteral("  00:13  "),
        QStringLiteral("00:13 "),
        QStringLiteral("00:13\u00A0\u3000"),
        QStringLiteral("Sound & Light"),
        QStringLiteral("AVA To Wa"),     // kerned pairs
        QStringLiteral("office fjord"),  // pairs a font may join
        QStringLiteral("Go\tNext"),
        QStringLiteral("Two\nlines"),
        QStringLiteral("Line\u2028separated"),
        QStringLiteral("\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD "),  // Hebrew, trailing space
        QStringLiteral("\u0645\u0631\u062D\u0628\u0627 \u0628\u0627\u0644\u0639\u0627\u0644\u0645"),  // Arabic
        QStringLiteral("Cue 3 \u2014 \u05E9\u05DC\u05D5\u05DD"),  // mixed directions
        QStringLiteral("\u2713 Ready"),
        QStringLiteral("\u97F3\u54CD\u6D4B\u8BD5 A"),  // CJK
        QStringLiteral("soft\u00ADhyphen"),
        QStringLiteral("A long cue title that the row cannot show whole and cuts with an ellipsis"),
    };
    const QColor fill(23, 31, 44);
    int compared = 0;
    int mismatches = 0;
    for (const TextStyle& style : styles) {
        const QFontMetricsF fm(style.font());
        const int lineHeight = int(std::ceil(fm.height()));
        for (const QString& text : texts) {
            const double advance = text.isEmpty() ? 0 : fm.horizontalAdvance(text);
            const int fit = int(std::ceil(advance));
            {
                TextLine line(style);
                line.setText(text);
                EXPECT_EQ(line.sizeHint(), QSize(fit, lineHeight)) << text.toStdString() << " at " << style.size;
            }
            const int widths[] = {fit, fit - 1, fit + 1, fit + 8, 60};
            const int heights[] = {lineHeight, lineHeight + 1, lineHeight + 6, lineHeight - 5};
            for (const Qt::Alignment alignment : alignments) {
                // Painters take their direction from the application's.
                for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
                    QGuiApplication::setLayoutDirection(direction);
                    TextLine line(style, alignment);
                    line.setText(text);
                    line.setBackground(fill);
                    DrawTextLine reference(style, alignment, text, fill);
                    for (int w : widths) {
                        for (int h : heights) {
                            if (w < 1 || h < 1)
                                continue;
                            line.resize(w, h);
                            reference.resize(w, h);
                            ++compared;
                            if (pixels(line) == pixels(reference))
                                continue;
                            if (++mismatches <= 10)
                                ADD_FAILURE() << "\"" << text.toStdString() << "\" at " << style.size << "/"
                                              << style.weight << " align 0x" << std::hex << int(alignment) << std::dec
                                              << (direction == Qt::RightToLeft ? " rtl " : " ltr ") << w << "x" << h;
                        }
                    }
                    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
                }
            }
        }
    }
    EXPECT_EQ(mismatches, 0) << "of " << compared;
    EXPECT_GT(compared, 1000);
}

// A changed text repaints only the columns either text can reach: what is then on the screen is
// what a full paint draws, whether the text grew, shrank, moved with its alignment, began or
// stopped being cut short, and whether the line has its own fill or shows its parent's.
TEST(TextLine, AChangedTextLeavesOnScreenWhatAFullPaintDraws)
{
    struct Case {
        Qt::Alignment alignment;
        const char* from;
        const char* to;
    };
    // "@long" stands for a text too long for the line.
    auto textOf = [](const char* text) {
        const QString t = QString::fromUtf8(text);
        return t == QLatin1String("@long") ? QStringLiteral("A caption far too long for the line it is shown in, cut")
                                           : t;
    };
    const Case cases[] = {
        {Qt::AlignLeft | Qt::AlignVCenter, "11% elapsed", "12% elapsed"},
        {Qt::AlignLeft | Qt::AlignVCenter, "100% elapsed", "9% elapsed"},
        {Qt::AlignLeft | Qt::AlignVCenter, "9% elapsed", "100% elapsed"},
        {Qt::AlignRight | Qt::AlignVCenter, "01:00:00", "59:59"},
        {Qt::AlignRight | Qt::AlignVCenter, "59:59", "01:00:00"},
        {Qt::AlignHCenter | Qt::AlignVCenter, "Walk-in music", "Wj"},
        {Qt::AlignHCenter | Qt::AlignVCenter, "jƒjƒjƒ", "ƒ"},  // glyphs that reach past their advance
        {Qt::AlignRight | Qt::AlignVCenter, "ƒƒƒ", "1"},
        {Qt::AlignLeft | Qt::AlignVCenter, "Elapsed 00:09", "*"},
        {Qt::AlignLeft | Qt::AlignVCenter, "", "fjord ƒ"},
        {Qt::AlignLeft | Qt::AlignVCenter, "fjord ƒ", ""},
        {Qt::AlignLeft | Qt::AlignVCenter, "short", "@long"},
        {Qt::AlignLeft | Qt::AlignVCenter, "@long", "short"},
    };
    const TextStyle styles[] = {whiteText(14), whiteText(22, 700)};
    for (const TextStyle& style : styles) {
        for (const bool ownFill : {true, false}) {
            for (const Case& c : cases) {
                const QString from = textOf(c.from);
                const QString to = textOf(c.to);
                QWidget host;
                host.resize(300, 44);
                host.setAutoFillBackground(true);
                QPalette palette = host.palette();
                palette.setColor(QPalette::Window, QColor(40, 52, 70));
                host.setPalette(palette);
                auto* line = new TextLine(style, c.alignment, &host);
                if (ownFill)
                    line->setBackground(QColor(23, 31, 44));
                line->setGeometry(9, 6, 280, 32);
                line->setText(from);
                host.show();
                ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
                QApplication::processEvents();
                line->setText(to);
                QApplication::processEvents();
                const QRect area(line->mapTo(&host, QPoint(0, 0)), line->size());
                const QImage onScreen = host.screen()
                                            ->grabWindow(host.winId())
                                            .toImage()
                                            .convertToFormat(QImage::Format_RGB32)
                                            .copy(area);
                const QImage fullPaint = host.grab().toImage().convertToFormat(QImage::Format_RGB32).copy(area);
                EXPECT_TRUE(onScreen == fullPaint)
                    << "\"" << from.toStdString() << "\" to \"" << to.toStdString() << "\" at " << style.size
                    << (ownFill ? " on its own fill" : " on its parent's");
            }
        }
    }
}

// A screen reader asks a line what it says and is told its current text, the one it was given last;
// a name given by hand is told instead.
TEST(TextLine, TellsAScreenReaderItsCurrentText)
{
    TextLine line(whiteText(16));
    line.setText(QStringLiteral("00:19"));
    line.setText(QStringLiteral("00:20"));
    QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(&line);
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->text(QAccessible::Name), QStringLiteral("00:20"));
    EXPECT_EQ(reader->role(), QAccessible::StaticText);
    line.setAccessibleName(QStringLiteral("Elapsed"));
    EXPECT_EQ(reader->text(QAccessible::Name), QStringLiteral("Elapsed"));
}

}  // namespace
}  // namespace vantorel::console
