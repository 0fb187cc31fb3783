// Opening and saving a large show: 2,000 buttons over 40 categories, 91 faders and a 200 KB logo.
#include "console/workspace/configuration_bridge.h"
#include "console/workspace/workspace_manager.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace vantorel::console;

namespace {

Json largeShowSettings()
{
    Json buttons = Json::array();
    Json categories = Json::array();
    Json transport = Json::object();
    for (int c = 0; c < 40; ++c) {
        const std::string name = "CATEGORY " + std::to_string(c + 1);
        categories.push_back(name);
        transport[name] = Json::array({"go", "pause", "resume", "fadeAndStop", "hardStop"});
    }
    for (int i = 0; i < 2000; ++i) {
        Json b = Json::object();
        b["label"] = "CUE BUTTON " + std::to_string(i + 1);
        b["cue"] = std::to_string(100 + i);
        b["color"] = "0xFF00F000";
        b["categoryId"] = categories[static_cast<std::size_t>(i % 40)];
        b["action"] = "GO";
        buttons.push_back(std::move(b));
    }
    Json faders = Json::array();
    for (int i = 0; i < 91; ++i) {
        Json f = Json::object();
        f["id"] = "fader-" + std::to_string(i);
        f["label"] = "CH " + std::to_string(i + 1);
        f["kind"] = i < 64 ? "input" : "aux";
        f["index"] = i;
        f["busIndex"] = i % 8;
        faders.push_back(std::move(f));
    }
    Json s = Json::object();
    s["app_display_title"] = "BENCHMARK SHOW";
    s["main_cue_buttons"] = compactJson(buttons);
    s["main_cue_categories"] = compactJson(categories);
    s["category_transport_controls"] = compactJson(transport);
    s["mixer_faders"] = compactJson(faders);
    return s;
}

struct LargeShow {
    LargeShow()
    {
        workspace = WorkspaceConfigurationBridge::workspaceFromSettings(largeShowSettings(), QStringLiteral("Benchmark Show"));
        QByteArray logo(200 * 1024, Qt::Uninitialized);
        QRandomGenerator random(7);
        for (auto& byte : logo)
            byte = static_cast<char>(random.bounded(256));
        workspace.assets["logoBase64"] = logo.toBase64().toStdString();
        path = dir.filePath(QStringLiteral("large.vtl"));
        WorkspaceFileService().saveWorkspace(workspace, path);
    }
    QTemporaryDir dir;
    VtlWorkspace workspace;
    QString path;
};

LargeShow& show()
{
    static LargeShow s;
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

// Each save is durable: temporary file, fsync, rename, folder sync.
void BM_SaveLargeShow(benchmark::State& state)
{
    WorkspaceManager manager;
    manager.openWorkspace(show().path);
    for (auto _ : state)
        manager.save();
}
BENCHMARK(BM_SaveLargeShow)->Unit(benchmark::kMillisecond);

// What every focus loss and every save does first: settings to document, and the dirty check.
void BM_SynchroniseLargeShow(benchmark::State& state)
{
    WorkspaceManager manager;
    manager.openWorkspace(show().path);
    const Json settings = largeShowSettings();
    const Json assets = manager.workspace().assets;
    for (auto _ : state) {
        manager.synchroniseWorkspace(assets, WorkspaceConfigurationBridge::configurationFromSettings(settings));
        benchmark::DoNotOptimize(manager.isDirty);
    }
}
BENCHMARK(BM_SynchroniseLargeShow)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
