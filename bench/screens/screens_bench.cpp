// One tick of the active-cue poll while three cues run: the controller asks the shell for the
// active and the selected cue, one cue's elapsed time moved on, and the screen follows. The
// subject is the home screen showing the large show (2,000 buttons over 40 categories) on its
// QLab page; the floor is the same poll with only one monitor row on screen, updated from the
// cue that changed; beside both, the poll with nothing on screen (the channel work alone). The
// variants run interleaved over repetitions, offscreen, and the ratios are printed at the end.
// Apart from the ticks, the time to open a show of 10,000 buttons with the home screen up.
//
//   build/bin/screens_bench [--benchmark_repetitions=N]
#include "common/paired_reporter.h"
#include "support/controller_fixture.h"
#include "support/large_show.h"

#include "console/qlab/qlab_control.h"
#include "console/screens/active_cue_row.h"
#include "console/screens/home_screen.h"
#include "console/workspace/document_lifecycle.h"
#include "console/workspace/workspace_file_service.h"

#include <QApplication>
#include <QImage>

#include <benchmark/benchmark.h>

#include <memory>

using namespace vantorel;
using namespace vantorel::console;
using channels::End;
using channels::MethodCall;
using channels::MethodResult;
using channels::Value;

namespace {

enum class View { HomeScreen, OneRow, Nothing };

Value cue(const std::string& number, double duration, double elapsed)
{
    return Value{{"number", number},           {"name", "Cue " + number},       {"type", "Audio"},
                 {"elapsed", elapsed},         {"percent", elapsed / duration}, {"paused", false},
                 {"uniqueID", "ID-" + number}, {"listName", "Main Cue List"}};
}

// A controller on fake stores with the large show loaded, the shell's QLab and remote ends played
// here (answering at once), and what the variant puts on screen.
struct Console {
    explicit Console(View view)
        : qlabShell(fixture.messenger, End::Shell, "vantorel/qlab_direct")
        , remoteShell(fixture.messenger, End::Shell, "vantorel/remote_discovery")
    {
        const Json settings = vtest::largeShowSettings();
        for (const auto& [key, value] : settings.items())
            fixture.settings->setString(QString::fromStdString(key), QString::fromStdString(value.get<std::string>()));
        QImage logo(310, 110, QImage::Format_ARGB32);
        logo.fill(Qt::darkBlue);
        const QString logoPath = fixture.dir.filePath(QStringLiteral("logo.png"));
        logo.save(logoPath);
        fixture.settings->setString(QStringLiteral("custom_logo_path"), logoPath);
        auto& state = fixture.start(false);
        settle(state.loadCustomisationSettings());
        state.setQLabWorkspaceID(QStringLiteral("W1"));

        cues = Value::array({cue("1", 185, 10), cue("2", 300, 20), cue("3", 1200, 30)});
        selected
            = Value{{"selected", true}, {"number", "4"}, {"name", "Storm"}, {"type", "Audio"}, {"notes", "Page 12."}};
        qlabShell.setMethodCallHandler([this](MethodCall c) { return answer(this, std::move(c)); });
        remoteShell.setMethodCallHandler([](MethodCall) { return succeed(); });

        if (view == View::HomeScreen) {
            home = std::make_unique<HomeScreen>(state);
            home->resize(1920, 1080);
            home->show();
        } else if (view == View::OneRow) {
            row = std::make_unique<ActiveCueRow>();
            row->resize(1800, 70);
            row->show();
            QObject::connect(state.qlab, &QLabControl::monitorChanged, row.get(), [this] {
                const auto& active = fixture.state->qlab->activeCues;
                if (!active.empty())
                    row->setCue(active.front());
            });
        }
        tick();  // the first poll fills the monitor
        tick();
    }

    static QCoro::Task<MethodResult> answer(Console* self, MethodCall call)
    {
        MethodResult r = MethodResult::success(call.method == "getActiveCues" ? self->cues : self->selected);
        co_return r;
    }
    static QCoro::Task<MethodResult> succeed() { co_return MethodResult::success(); }

    // Runs a task to its end on the event loop, without sleeping in between.
    static void settle(QCoro::Task<> task)
    {
        bool done = false;
        QObject context;
        QCoro::connect(std::move(task), &context, [&done] { done = true; });
        while (!done)
            QCoreApplication::processEvents();
        QCoreApplication::processEvents();  // the repaints the redraw asked for
    }

    // One second later: the first cue's elapsed time moved on, and the poll runs.
    void tick()
    {
        elapsed += 1;
        cues[0]["elapsed"] = elapsed;
        cues[0]["percent"] = elapsed / 185;
        settle(fixture.state->qlab->refreshActiveCues());
    }

    vtest::ControllerFixture fixture;
    channels::MethodChannel qlabShell;
    channels::MethodChannel remoteShell;
    Value cues;
    Value selected;
    double elapsed = 10;
    std::unique_ptr<HomeScreen> home;
    std::unique_ptr<ActiveCueRow> row;
};

void runTicks(benchmark::State& state, View view)
{
    Console console(view);
    for (auto _ : state)
        console.tick();
    if (view == View::HomeScreen)
        state.counters["buttons"] = double(console.fixture.state->mainCueButtons().size());
}

void BM_Tick_HomeScreenLargeShow(benchmark::State& state) { runTicks(state, View::HomeScreen); }
void BM_Tick_OneMonitorRow(benchmark::State& state) { runTicks(state, View::OneRow); }
void BM_Tick_NothingOnScreen(benchmark::State& state) { runTicks(state, View::Nothing); }
BENCHMARK(BM_Tick_HomeScreenLargeShow)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Tick_OneMonitorRow)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Tick_NothingOnScreen)->Unit(benchmark::kMicrosecond);

// Opening a show of 10,000 buttons as the operator does, with the home screen up: read and
// checked on a worker, then stored as settings, read back as the configuration and redrawn.
void BM_OpenTenThousandButtonShowOnScreen(benchmark::State& state)
{
    Console console(View::HomeScreen);
    const QString path = console.fixture.dir.filePath(QStringLiteral("ten-thousand.vtl"));
    VtlWorkspace workspace = vtest::largeShowWorkspace(10000);
    WorkspaceFileService().saveWorkspace(workspace, path);
    for (auto _ : state)
        Console::settle(console.fixture.state->documents->_openNativeWorkspaceDocument(path));
    state.counters["buttons"] = double(console.fixture.state->mainCueButtons().size());
}
BENCHMARK(BM_OpenTenThousandButtonShowOnScreen)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    vtest::LogCapture quiet;  // the publication log lines stay out of the table
    return vantorel::bench::runPaired(argc, argv,
                                      {{"BM_Tick_HomeScreenLargeShow", "BM_Tick_OneMonitorRow", ""},
                                       {"BM_Tick_OneMonitorRow", "BM_Tick_NothingOnScreen", ""}});
}
