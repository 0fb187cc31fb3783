#pragma once

#include "console/workspace/workspace_model.h"

#include <QString>

#include <map>
#include <string>

namespace vtest {

// A document of about a megabyte whose content follows from its generation alone, so a reader
// can tell a whole document from a torn one.
inline vantorel::console::VtlWorkspace crasherDocument(int generation)
{
    using vantorel::console::Json;
    auto w = vantorel::console::VtlWorkspace::create(QStringLiteral("generation %1").arg(generation));
    Json buttons = Json::array();
    for (int i = 0; i < 5000; ++i) {
        Json b = Json::object();
        b["label"] = "BUTTON " + std::to_string(i) + " OF GENERATION " + std::to_string(generation);
        // 64-bit: generations grow by 100 a round, and an int overflows past round 213.
        b["cue"] = std::to_string(static_cast<long long>(generation) * 100000 + i);
        b["color"] = "0xFF00F000";
        b["categoryId"] = "CATEGORY " + std::to_string(i % 40);
        b["action"] = "GO";
        buttons.push_back(std::move(b));
    }
    w.configuration["qlab"]["buttons"] = std::move(buttons);
    w.configuration["qlab"]["generation"] = generation;
    return w;
}

// True when `w` is exactly the document of its generation.
inline bool isWholeCrasherDocument(const vantorel::console::VtlWorkspace& w, int* generation)
{
    static std::map<int, std::string> expected;
    const auto g = w.configuration["qlab"].find("generation");
    if (g == w.configuration["qlab"].end() || !g->is_number_integer())
        return false;
    *generation = g->get<int>();
    auto it = expected.find(*generation);
    if (it == expected.end())
        it = expected.emplace(*generation, crasherDocument(*generation).contentSnapshot()).first;
    return w.contentSnapshot() == it->second;
}

}  // namespace vtest
