// Opening a 10,000-button show (250 categories of 40, 91 faders, a 200 KB logo) until the home
// screen has painted it: the show file read and checked, its settings stored, the controller
// reloaded and the screen drawn. The settings go to the real settings file, durably, as on the
// console; beside it the same open with the settings kept in memory only, the floor that no
// file write can beat. The variants run interleaved over repetitions, offscreen.
//
//   build/bin/open_show_bench [--benchmark_repetitions=N]
//   build/bin/open_show_bench --open-once    one open, its time printed (for strace)
#include "common/paired_reporter.h"
#include "support/controller_fixture.h"
#include "support/large_show.h"

#include "console/platform/json_file_settings_store.h"
#include "console/screens/home_screen.h"
#include "console/workspace/document_lifecycle.h"
#include "console/workspace/workspace_file_service.h"

#include <QApplication>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>

using namespace vantorel;
using namespace vantorel::console;

namespace {

constexpr int kButtons = 10'000;

VtlWorkspace tenThousandButtonShow()
{
    Json settings = vtest::largeShowSettings();
    Json buttons = Json::array();
    Json categories = Json::array();
    Json transport = Json::object();
    for (int c = 0; c < kButtons / 40; ++c) {
        const std::string name = "CATEGORY " + std::to_string(c + 1);
        categories.push_back(name);
        transport[name] = Json::array({"go", "pause", "resume", "fadeAndStop", "hardStop"});
    }
    for (int i = 0; i < kButtons; ++i)
        buttons.push_back(Json{{"label", "CUE BUTTON " + std::to_string(i + 1)},
                               {"cue", std::to_string(100 + i)},
                               {"color", "0xFF00F000"},
                               {"categoryId", categories[static_cast<std::size_t>(i % categories.size())]},
                               {"action", "GO"}});
    settings["main_cue_buttons"] = compactJson(buttons);
    settings["main_cue_categories"] = compactJson(categories);
    settings["category_transport_controls"] = compactJson(transport);
    auto workspace = WorkspaceConfigurationBridge::workspaceFromSettings(settings, QStringLiteral("Ten Thousand"));
    workspace.assets["logoBase64"] = vtest::largeShowLogo().toBase64().toStdString();
    return workspace;
}

QCoro::Task<channels::MethodResult> succeed() { co_return channels::MethodResult::success(); }
QCoro::Task<UnsavedChangesChoice> discard(QString) { co_return UnsavedChangesChoice::Discard; }

// The console with its home screen on a 1920×1080 offscreen window, the shell's ends answering
// at once.
struct Console {
    explicit Console(bool settingsFile)
        : qlabShell(fixture.messenger, channels::End::Shell, "vantorel/qlab_direct")
        , remoteShell(fixture.messenger, channels::End::Shell, "vantorel/remote_discovery")
        , documentsShell(fixture.messenger, channels::End::Shell, "vantorel/documents")
    {
        if (settingsFile)
            fixture.settings
                = std::make_shared<JsonFileSettingsStore>(fixture.dir.filePath(QStringLiteral("settings.json")));
        path = fixture.dir.filePath(QStringLiteral("ten-thousand.vtl"));
        VtlWorkspace show = tenThousandButtonShow();
        WorkspaceFileService().saveWorkspace(show, path);
        for (auto* channel : {&qlabShell, &remoteShell, &documentsShell})
            channel->setMethodCallHandler([](channels::MethodCall) { return succeed(); });
        auto& state = fixture.start(false);
        state.documents->askUnsavedChanges = discard;
        home = std::make_unique<HomeScreen>(state);
        home->resize(1920, 1080);
        home->show();
        QCoreApplication::processEvents();
    }

    // One open, until the screen has painted what it opened; answers the milliseconds taken.
    double open()
    {
        QElapsedTimer timer;
        timer.start();
        bool done = false;
        QObject context;
        QCoro::connect(fixture.state->documents->_openVtlDocument(path), &context, [&done] { done = true; });
        while (!done)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        // The repaint the rebuild asked for, drawn now rather than at the next frame.
        home->repaint();
        return timer.nsecsElapsed() / 1e6;
    }

    vtest::ControllerFixture fixture;
    channels::MethodChannel qlabShell;
    channels::MethodChannel remoteShell;
    channels::MethodChannel documentsShell;
    QString path;
    std::unique_ptr<HomeScreen> home;
};

void runOpens(benchmark::State& state, bool settingsFile)
{
    Console console(settingsFile);
    for (auto _ : state) {
        const double ms = console.open();
        state.SetIterationTime(ms / 1000.0);
    }
    state.counters["buttons"] = double(console.fixture.state->mainCueButtons().size());
}

void BM_OpenTenThousandButtonShow_SettingsFile(benchmark::State& state) { runOpens(state, true); }
void BM_OpenTenThousandButtonShow_SettingsInMemory(benchmark::State& state) { runOpens(state, false); }
BENCHMARK(BM_OpenTenThousandButtonShow_SettingsFile)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenTenThousandButtonShow_SettingsInMemory)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    vtest::LogCapture quiet;  // the publication log lines stay out of the table
    if (argc > 1 && std::strcmp(argv[1], "--open-once") == 0) {
        Console console(true);
        std::fprintf(stderr, "OPEN START\n");
        const double ms = console.open();
        std::fprintf(stderr, "OPEN END\n");
        std::printf("opened and painted %zu buttons in %.1f ms\n", console.fixture.state->mainCueButtons().size(), ms);
        return 0;
    }
    return vantorel::bench::runPaired(
        argc, argv,
        {{"BM_OpenTenThousandButtonShow_SettingsFile", "BM_OpenTenThousandButtonShow_SettingsInMemory", ""}});
}
