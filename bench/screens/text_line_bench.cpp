// One tick of a clock line: its text moves on a second and the line repaints. The subject is a
// TextLine (shaped once per text, painted from that shaping); its peer paints as drawText does
// (measuring with QFontMetricsF, then drawText shaping and laying the text out again). Both are
// rendered into the same image, offscreen, interleaved over repetitions; the ratio is printed
// at the end.
//
//   build/bin/text_line_bench [--benchmark_repetitions=N]
#include "common/paired_reporter.h"

#include "console/screens/screen_painting.h"
#include "console/screens/text_line.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

using namespace vantorel::console;

namespace {

const TextStyle kStyle = whiteText(16);
constexpr Qt::Alignment kAlignment = Qt::AlignRight | Qt::AlignVCenter;
const QColor kFill(23, 31, 44);

QString clock(int seconds)
{
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// The line as painted before it kept its layout.
class DrawTextLine : public QWidget {
public:
    void setText(const QString& text)
    {
        _text = text;
        const QFontMetricsF fm(_font);
        _advance = fm.horizontalAdvance(text);
        _height = fm.height();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), kFill);
        p.setFont(_font);
        p.setPen(Qt::white);
        const QString shown
            = _advance <= width() ? _text : QFontMetricsF(_font).elidedText(_text, Qt::ElideRight, width());
        p.drawText(rect(), int(kAlignment) | Qt::TextSingleLine, shown);
    }

private:
    QFont _font = kStyle.font();
    QString _text;
    double _advance = 0;
    double _height = 0;
};

template <typename Line> void runTicks(benchmark::State& state, Line& line)
{
    line.resize(120, 24);
    QImage image(line.size(), QImage::Format_ARGB32_Premultiplied);
    int seconds = 3600;
    for (auto _ : state) {
        line.setText(clock(++seconds));
        line.render(&image);
    }
}

void BM_ClockTick_TextLine(benchmark::State& state)
{
    TextLine line(kStyle, kAlignment);
    line.setBackground(kFill);
    runTicks(state, line);
}

void BM_ClockTick_DrawText(benchmark::State& state)
{
    DrawTextLine line;
    runTicks(state, line);
}

BENCHMARK(BM_ClockTick_TextLine)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ClockTick_DrawText)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return vantorel::bench::runPaired(argc, argv, {{"BM_ClockTick_TextLine", "BM_ClockTick_DrawText", ""}});
}
