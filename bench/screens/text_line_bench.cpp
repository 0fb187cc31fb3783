// One tick of a clock line: its text moves on a second and the line repaints. The subject is a
// TextLine (shaped once per text, painted from that shaping); its peer paints as drawText does
// (measuring with QFontMetricsF, then drawText shaping and laying the text out again). Both are
// rendered into the same image, offscreen, interleaved over repetitions; the ratio is printed
// at the end. The single line never shows a text twice (what a shared shaping costs when it is
// never found again); the three rows show one clock, as cues started together do.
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

#include <memory>
#include <vector>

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
        const QString shown = _advance <= width() ? _text : QFontMetricsF(_font).elidedText(_text, Qt::ElideRight, width());
        p.drawText(rect(), int(kAlignment) | Qt::TextSingleLine, shown);
    }

private:
    QFont _font = kStyle.font();
    QString _text;
    double _advance = 0;
    double _height = 0;
};

// Each tick shows the next second on every line; the seconds go on across runs, so no run sees
// a text an earlier one showed.
template <typename Line>
void runTicks(benchmark::State& state, const std::vector<std::unique_ptr<Line>>& lines, int& seconds)
{
    for (const auto& line : lines)
        line->resize(120, 24);
    QImage image(lines[0]->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        const QString text = clock(++seconds);
        for (const auto& line : lines) {
            line->setText(text);
            line->render(&image);
        }
    }
}

template <int N>
void tickTextLines(benchmark::State& state)
{
    static int seconds = 3600;
    std::vector<std::unique_ptr<TextLine>> lines;
    for (int i = 0; i < N; ++i) {
        lines.push_back(std::make_unique<TextLine>(kStyle, kAlignment));
        lines.back()->setBackground(kFill);
    }
    runTicks(state, lines, seconds);
}

template <int N>
void tickDrawTextLines(benchmark::State& state)
{
    static int seconds = 3600;
    std::vector<std::unique_ptr<DrawTextLine>> lines;
    for (int i = 0; i < N; ++i)
        lines.push_back(std::make_unique<DrawTextLine>());
    runTicks(state, lines, seconds);
}

void BM_ClockTick_TextLine(benchmark::State& state) { tickTextLines<1>(state); }
void BM_ClockTick_DrawText(benchmark::State& state) { tickDrawTextLines<1>(state); }
void BM_ClockTick3_TextLine(benchmark::State& state) { tickTextLines<3>(state); }
void BM_ClockTick3_DrawText(benchmark::State& state) { tickDrawTextLines<3>(state); }

BENCHMARK(BM_ClockTick_TextLine)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ClockTick_DrawText)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ClockTick3_TextLine)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ClockTick3_DrawText)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return vantorel::bench::runPaired(argc, argv, {{"BM_ClockTick_TextLine", "BM_ClockTick_DrawText", ""},
                                             {"BM_ClockTick3_TextLine", "BM_ClockTick3_DrawText", ""}});
}
