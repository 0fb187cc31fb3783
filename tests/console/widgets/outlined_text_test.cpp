/*
 * Checks how outlined text picks its colours, scales, reports its name and paints. The luminance
 * formula is tested by itself first, then the outline colour derived from a fill, the scale the
 * widget draws at, the name given to screen readers, and last the pixels of a rendered letter.
 * Each test builds its own widgets, so none depends on another having run.
 */
#include "console/widgets/outlined_text.h"

#include <gtest/gtest.h>

#include <QImage>

namespace vantorel::console {
namespace {

TEST(RelativeLuminance, MatchesTheSrgbFormula)
{
    struct Case {
        QRgb color;
        double luminance;
    };
    // Pure red lights one channel, so its result is the red weight, 0.2126. For 0xFF00F000, green
    // is 240/255 = 0.941, which linearises to about 0.871, and times the weight 0.7152 gives
    // 0.6232.
    const Case cases[] = {
        {0xFF000000, 0.0},    {0xFFFFFFFF, 1.0}, {0xFFFF0000, 0.2126}, {0xFF00F000, 0.6232},  // green chip fill
        {0xFFFFFF00, 0.9278},                                                                 // yellow
        {0xFF2196F3, 0.2861},                                                                 // blue
        {0xFF0A0A0A, 0.0030},                                                                 // below the linear knee
        {0xFF808080, 0.2159},
    };
    // The expected values are rounded to four decimals, hence a tolerance instead of equality.
    for (const Case& c : cases)
        EXPECT_NEAR(relativeLuminance(QColor::fromRgba(c.color)), c.luminance, 5e-4) << std::hex << c.color;
}

TEST(OutlinedText, OutlineContrastsWithTheFill)
{
    struct Case {
        std::optional<QColor> fill;
        QColor outline;
    };
    // By the luminances above, yellow (0.9278) gets black and blue (0.2861) gets white; the rows
    // leave open where between them the choice flips.
    const Case cases[] = {
        {QColor(Qt::white), Qt::black},
        {QColor(Qt::black), Qt::white},
        {std::nullopt, Qt::white},  // no colour set: black text
        {QColor(0xFFFF00), Qt::black},
        {QColor(0x2196F3), Qt::white},
        {QColor(255, 255, 255, 40), Qt::black},  // translucent text still gets an opaque outline
    };
    for (const Case& c : cases) {
        TextStyle style;
        style.color = c.fill;
        OutlinedText text(QStringLiteral("GO"), style);
        EXPECT_EQ(text.outlineColor(), c.outline) << (c.fill ? c.fill->name().toStdString() : "none");
        EXPECT_EQ(text.outlineColor().alpha(), 255);
    }
}

TEST(OutlinedText, ScalesDownButNeverUp)
{
    TextStyle style;
    style.size = 52;
    OutlinedText text(QStringLiteral("A VERY LONG SHOW TITLE INDEED"), style, Qt::AlignLeft | Qt::AlignVCenter,
                      OutlinedText::Fit::ScaleDown);
    const QSizeF natural = text.naturalSize();
    // The cast drops any fraction, so the scale below is compared with the real width, not with
    // 0.5. The height of 200 must stay roomy enough for the width alone to decide.
    text.resize(int(natural.width() / 2), 200);
    EXPECT_NEAR(text.drawScale(), text.width() / natural.width(), 1e-9);
    text.resize(int(natural.width() * 3), 200);
    EXPECT_DOUBLE_EQ(text.drawScale(), 1.0);

    text.setFit(OutlinedText::Fit::None);
    text.resize(10, 10);
    EXPECT_DOUBLE_EQ(text.drawScale(), 1.0);
}

TEST(OutlinedText, ScreenReadersGetTheTextOnce)
{
    OutlinedText text(QStringLiteral("SHOW STOPS"), TextStyle{});
    EXPECT_EQ(text.accessibleName(), QStringLiteral("SHOW STOPS"));
    // A child widget holding the text could be announced a second time.
    EXPECT_TRUE(text.findChildren<QWidget*>().isEmpty());
    text.setText(QStringLiteral("SHOW DELAYS"));
    EXPECT_EQ(text.accessibleName(), QStringLiteral("SHOW DELAYS"));
}

TEST(OutlinedText, PaintsTheOutlineAroundTheFill)
{
    TextStyle style;
    style.size = 60;
    style.weight = 700;
    style.color = QColor(Qt::white);
    OutlinedText text(QStringLiteral("I"), style);
    text.resize(text.sizeHint() + QSize(10, 10));
    QImage image(text.size(), QImage::Format_ARGB32);
    image.fill(QColor(0x80, 0x80, 0x80));
    // Passing only DrawChildren leaves out the window background, which the default flags would
    // paint over the grey.
    text.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);

    // Along the middle row: grey background, then black outline, then white fill.
    const int y = image.height() / 2;
    // White counts only once black has been seen, so a fill without an outline before it fails.
    // The grey has lightness 128 and trips neither threshold.
    bool sawBlack = false, sawWhiteAfterBlack = false;
    for (int x = 0; x < image.width(); ++x) {
        const QColor c = image.pixelColor(x, y);
        if (c.lightness() < 30)
            sawBlack = true;
        else if (sawBlack && c.lightness() > 240)
            sawWhiteAfterBlack = true;
    }
    EXPECT_TRUE(sawBlack);
    EXPECT_TRUE(sawWhiteAfterBlack);
}

}  // namespace
}  // namespace vantorel::console
