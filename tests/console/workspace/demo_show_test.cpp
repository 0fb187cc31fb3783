// The demo show that a first run opens is made for the QLab stand-in's demo workspace: every
// cue it names must exist there, or a new user's first presses end in errors.
#include "console/workspace/workspace_model.h"

#include "support/test_support.h"

#include <QFile>

#include <gtest/gtest.h>

#include <set>

using vantorel::console::VtlWorkspace;
using Json = nlohmann::ordered_json;

namespace {
// A failed EXPECT_TRUE does not leave the helper. If the file cannot be opened, readAll() returns
// nothing and parse() throws, which also fails the test.
Json readJson(const QString& relative)
{
    QFile f(vtest::sourcePath(relative));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << relative.toStdString();
    return Json::parse(f.readAll().toStdString());
}
}  // namespace

TEST(DemoShow, EveryCueItNamesIsInTheStandInsDemoWorkspace)
{
    const VtlWorkspace demo = VtlWorkspace::fromJson(readJson(QStringLiteral("resources/demo/demo-show.vtl")));
    const Json& qlab = demo.configuration["qlab"];
    const Json standIn = readJson(QStringLiteral("tools/qlab-standin/demo-show.json"));
    // Points into standIn, which therefore has to stay alive and unchanged until the cues are
    // collected.
    const Json* workspace = nullptr;
    for (const Json& w : standIn["workspaces"])
        if (w["uniqueID"] == qlab["workspaceID"])
            workspace = &w;
    ASSERT_NE(workspace, nullptr) << "the demo drives a workspace the stand-in plays";
    // Cues from all lists of the workspace go into one set, because a button gives only a cue
    // number and not its list. Numbers are compared as text, so "1" and "1.0" would be different
    // cues.
    std::set<std::string> cues;
    for (const Json& list : (*workspace)["cueLists"])
        for (const Json& cue : list["cues"])
            cues.insert(cue["number"].get<std::string>());

    std::set<std::string> named;
    for (const Json& button : qlab["buttons"])
        named.insert(button["cue"].get<std::string>());
    for (const auto& [key, cue] : qlab["cueMappings"].items())
        named.insert(cue.get<std::string>());
    for (const auto& [category, buttons] : demo.configuration["announcements"]["buttonsByCategory"].items())
        for (const auto& button : buttons) {
            const std::string cue = button.value("cue", "");
            const std::string key = button.value("mappingKey", "");
            // An announcement button may give its cue directly or through a mappingKey found in
            // cueMappings. In the second case the cue is already in the set from the loop over the
            // mappings, so only a direct cue is added below.
            EXPECT_TRUE(!cue.empty() || qlab["cueMappings"].contains(key)) << category << " " << button.dump();
            if (!cue.empty())
                named.insert(cue);
        }
    for (const std::string& cue : named)
        EXPECT_TRUE(cues.count(cue)) << "cue " << cue << " is not in the stand-in's demo workspace";
    EXPECT_EQ(qlab["buttons"][0]["label"], "HOUSE TO HALF");
}
