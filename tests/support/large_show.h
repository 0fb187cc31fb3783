#pragma once

// A large show as an operator builds it: 2,000 buttons over 40 categories, 91 faders and a
// 200 KB logo. The benchmarks time it and the output-identity test pins its bytes, so both
// use the same content; a benchmark may ask for more buttons.
#include "console/workspace/configuration_bridge.h"
#include "console/workspace/workspace_model.h"

#include <QByteArray>
#include <QRandomGenerator>

#include <string>

namespace vtest {

using vantorel::console::Json;

inline Json largeShowSettings(int buttonCount = 2000)
{
    using vantorel::console::compactJson;
    Json buttons = Json::array();
    Json categories = Json::array();
    Json transport = Json::object();
    for (int c = 0; c < 40; ++c) {
        const std::string name = "CATEGORY " + std::to_string(c + 1);
        categories.push_back(name);
        transport[name] = Json::array({"go", "pause", "resume", "fadeAndStop", "hardStop"});
    }
    for (int i = 0; i < buttonCount; ++i) {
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

// The same random bytes on every run.
inline QByteArray largeShowLogo()
{
    // Uninitialized memory is fine here because the loop below overwrites each byte.
    QByteArray logo(200 * 1024, Qt::Uninitialized);
    QRandomGenerator random(7);
    for (auto& byte : logo)
        byte = static_cast<char>(random.bounded(256));
    return logo;
}

inline vantorel::console::VtlWorkspace largeShowWorkspace(int buttonCount = 2000)
{
    using vantorel::console::WorkspaceConfigurationBridge;
    auto workspace = WorkspaceConfigurationBridge::workspaceFromSettings(largeShowSettings(buttonCount),
                                                                         QStringLiteral("Benchmark Show"));
    workspace.assets["logoBase64"] = largeShowLogo().toBase64().toStdString();
    return workspace;
}

}  // namespace vtest
