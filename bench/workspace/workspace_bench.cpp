// Opening and saving a large show (2,000 buttons over 40 categories, 91 faders, a 200 KB logo),
// and opening one of 10,000 buttons, each beside its floor in the same run: open beside the
// bare parse of the file with the library's ordered type and with ours, save beside dumping the
// document and writing it durably. The variants run interleaved over repetitions and the ratios
// are printed at the end.
//
//   build/bin/workspace_bench [--benchmark_filter=...] [--benchmark_repetitions=N]
#include "common/paired_reporter.h"
#include "support/large_show.h"

#include "console/platform/atomic_file.h"
#include "console/workspace/configuration_bridge.h"
#include "console/workspace/workspace_manager.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace vantorel::console;

namespace {

struct LargeShow {
    explicit LargeShow(int buttonCount = 2000)
    {
        workspace = vtest::largeShowWorkspace(buttonCount);
        path = dir.filePath(QStringLiteral("large.vtl"));
        WorkspaceFileService().saveWorkspace(workspace, path);
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        bytes = file.readAll();
    }
    QTemporaryDir dir;
    VtlWorkspace workspace;
    QString path;
    QByteArray bytes;
};

LargeShow& show()
{
    static LargeShow s;
    return s;
}

// The most buttons a show is expected to hold.
LargeShow& tenThousandButtonShow()
{
    static LargeShow s(10000);
    return s;
}

void BM_OpenLargeShow(benchmark::State& state)
{
    WorkspaceManager manager;
    for (auto _ : state)
        benchmark::DoNotOptimize(manager.openWorkspace(show().path));
    state.counters["bytes"] = static_cast<double>(QFileInfo(show().path).size());
}
BENCHMARK(BM_OpenLargeShow)->Unit(benchmark::kMillisecond);

// The document opened, then what the console makes of it before it draws: the settings it
// stores and the configuration it reads back from them.
void BM_OpenTenThousandButtonShow(benchmark::State& state)
{
    WorkspaceManager manager;
    for (auto _ : state) {
        const VtlWorkspace& opened = manager.openWorkspace(tenThousandButtonShow().path);
        const Json settings = WorkspaceConfigurationBridge::settingsFromWorkspace(opened, Json::object());
        benchmark::DoNotOptimize(WorkspaceConfigurationBridge::configurationFromSettings(settings));
    }
    state.counters["bytes"] = static_cast<double>(QFileInfo(tenThousandButtonShow().path).size());
}
BENCHMARK(BM_OpenTenThousandButtonShow)->Unit(benchmark::kMillisecond);

// The floor of an open: the file's bytes parsed, nothing checked or converted.
template <class J> void parseFile(benchmark::State& state)
{
    for (auto _ : state) {
        QFile file(show().path);
        file.open(QIODevice::ReadOnly);
        const QByteArray bytes = file.readAll();
        benchmark::DoNotOptimize(J::parse(bytes.constBegin(), bytes.constEnd()));
    }
}
void BM_ParseFile_LibraryOrderedJson(benchmark::State& state) { parseFile<nlohmann::ordered_json>(state); }
void BM_ParseFile_Value(benchmark::State& state) { parseFile<Json>(state); }
BENCHMARK(BM_ParseFile_LibraryOrderedJson)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseFile_Value)->Unit(benchmark::kMillisecond);

// Each save is durable: temporary file, fsync, rename, folder sync.
void BM_SaveLargeShow(benchmark::State& state)
{
    WorkspaceManager manager;
    manager.openWorkspace(show().path);
    for (auto _ : state)
        manager.save();
}
BENCHMARK(BM_SaveLargeShow)->Unit(benchmark::kMillisecond);

// The part of a save the console's own thread does: stamp, take the text, record the outcome.
// The write and its two syncs run on the writer thread.
void BM_SaveLargeShowOnTheUiThread(benchmark::State& state)
{
    WorkspaceManager manager;
    manager.openWorkspace(show().path);
    for (auto _ : state) {
        const WorkspaceManager::PreparedSave prepared = manager.prepareSave();
        manager.finishSave(prepared, QString());
    }
}
BENCHMARK(BM_SaveLargeShowOnTheUiThread)->Unit(benchmark::kMillisecond);

// The floor of a save: the document dumped and written the same durable way.
void BM_DumpAndDurableWrite(benchmark::State& state)
{
    const VtlWorkspace& workspace = show().workspace;
    const QString path = show().dir.filePath(QStringLiteral("floor.vtl"));
    for (auto _ : state) {
        const std::string text = workspace.toJsonString();
        writeFileAtomically(path, QByteArray(text.data(), static_cast<qsizetype>(text.size())));
    }
}
BENCHMARK(BM_DumpAndDurableWrite)->Unit(benchmark::kMillisecond);

// What every focus loss and every save does first: settings to document, and the dirty check,
// with the decoded settings the console keeps between synchronisations.
void BM_SynchroniseLargeShow(benchmark::State& state)
{
    WorkspaceManager manager;
    manager.openWorkspace(show().path);
    WorkspaceConfigurationBridge::DecodedSettings decoded;
    const Json settings = vtest::largeShowSettings();
    const Json assets = manager.workspace().assets;
    for (auto _ : state) {
        manager.synchroniseWorkspace(assets,
                                     WorkspaceConfigurationBridge::configurationFromSettings(settings, &decoded));
        benchmark::DoNotOptimize(manager.isDirty);
    }
}
BENCHMARK(BM_SynchroniseLargeShow)->Unit(benchmark::kMillisecond);

// The same when a button changed since the last one: the list is parsed and the snapshot written.
void BM_SynchroniseLargeShowAfterAnEdit(benchmark::State& state)
{
    WorkspaceManager manager;
    manager.openWorkspace(show().path);
    WorkspaceConfigurationBridge::DecodedSettings decoded;
    Json settings[2] = {vtest::largeShowSettings(), vtest::largeShowSettings()};
    std::string& buttons = settings[1]["main_cue_buttons"].get_ref<std::string&>();
    buttons.replace(buttons.find("CUE BUTTON 1\""), 12, "CUE BUTTON X");
    const Json assets = manager.workspace().assets;
    int round = 0;
    for (auto _ : state) {
        manager.synchroniseWorkspace(
            assets, WorkspaceConfigurationBridge::configurationFromSettings(settings[++round % 2], &decoded));
        benchmark::DoNotOptimize(manager.isDirty);
    }
}
BENCHMARK(BM_SynchroniseLargeShowAfterAnEdit)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    return vantorel::bench::runPaired(argc, argv,
                                      {{"BM_OpenLargeShow", "BM_ParseFile_LibraryOrderedJson", ""},
                                       {"BM_OpenLargeShow", "BM_ParseFile_Value", ""},
                                       {"BM_ParseFile_Value", "BM_ParseFile_LibraryOrderedJson", ""},
                                       {"BM_SaveLargeShow", "BM_DumpAndDurableWrite", ""}});
}
