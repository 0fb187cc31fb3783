// The bytes the console writes (documents, layouts, recovery files, snapshots) must not change
// when the work behind them gets cheaper. The digests below were taken from the code before it
// was made faster; a mismatch means a file an operator keeps would now read differently.
#include "console/workspace/show_layout.h"
#include "console/workspace/workspace_manager.h"
#include "console/workspace/workspace_recovery_service.h"
#include "support/large_show.h"

#include <QCryptographicHash>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using namespace vantorel::console;
using vantorel::channels::Value;

namespace {

// Fixed dates make the generated show the same on every run. The value has the form that
// withoutStamps replaces, so it stays visible just in outputs compared without that step.
const QString kFixedTime = QStringLiteral("2026-03-14T19:30:00.000Z");

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Stamps written at the moment of writing are the one part allowed to differ.
QByteArray withoutStamps(QByteArray text)
{
    // Accepts three to six fraction digits. A stamp such as 2026-03-14T19:30:00.000Z shrinks from
    // 24 characters to the 6 of "<time>", so the size no longer depends on the number of fraction
    // digits.
    static const QRegularExpression stamp(QStringLiteral("\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3,6}Z"));
    return QString::fromUtf8(text).replace(stamp, QStringLiteral("<time>")).toUtf8();
}

// Passes the length explicitly, so a null byte inside the text does not cut it short.
QByteArray bytes(const std::string& text) { return QByteArray(text.data(), static_cast<qsizetype>(text.size())); }

std::string digest(const QByteArray& text)
{
    return QCryptographicHash::hash(text, QCryptographicHash::Sha256).toHex().left(16).toStdString();
}

// Unusual content a hand-edited or older document may hold: a duplicate key, a "name" inside
// the workspace, escapes, extreme numbers, empty containers, text outside ASCII.
const char* const kOddDocument = R"({"format":"vantorel-workspace","schemaVersion":1,"workspace":{
  "name":"Gala \u00e9\u20ac\ud83c\udfa4","qlab":{"b":1,"a":[1,2.5,-0.0,1e-7,1.0,18446744073709551615,-9223372036854775808],
  "b":"again"},"empty":{},"list":[[],{},null,true,false],"esc":"\"\\\/\b\f\n\r\t\u001f\u0000","zz":{"name":"inner"}},
  "assets":{"logoBase64":""},"metadata":{"createdAt":"2026-01-01T00:00:00.000Z","modifiedAt":"x","extra":[1]}})";

// Replaces the whole metadata object, so the digests do not depend on any dates the generated show
// came with.
VtlWorkspace fixedLargeShow()
{
    VtlWorkspace w = vtest::largeShowWorkspace();
    w.metadata = Json::object({{"createdAt", kFixedTime.toStdString()}, {"modifiedAt", kFixedTime.toStdString()}});
    return w;
}

VtlWorkspace oddShow() { return VtlWorkspace::fromJson(Json::parse(kOddDocument)); }

// One row of the table: produce receives an empty folder and returns the text to compare, next to
// its expected size and digest.
struct Output {
    const char* name;
    std::function<QByteArray(const QString& dir)> produce;
    qsizetype size;
    std::string sha256;  // first 16 hex digits
};

}  // namespace

TEST(OutputIdentity, DocumentsLayoutsAndRecoveryFilesAreByteForByteAsBefore)
{
    // Saves, reopens and saves again, so the result covers reading as well as writing. The lambda
    // is mutable because saveWorkspace is given its own copy of the workspace as a modifiable
    // object.
    const auto savedBy = [](VtlWorkspace w) {
        return [w](const QString& dir) mutable {
            const QString path = dir + QStringLiteral("/show.vtl");
            WorkspaceFileService().saveWorkspace(w, path);
            WorkspaceManager manager;
            manager.openWorkspace(path);
            manager.save();
            return withoutStamps(readFile(path));
        };
    };
    const auto recoveredBy = [](VtlWorkspace w) {
        return [w](const QString& dir) {
            const WorkspaceRecoveryService service(dir);
            service.saveRecoverySnapshot(w);
            return withoutStamps(readFile(service.recoveryFilePath()));
        };
    };
    // The sizes can be checked against each other. The large document has two stamps, each 18
    // characters shorter once replaced: 653568 - 36 = 653532. In the odd document createdAt loses
    // 18 and modifiedAt grows from "x" to "<time>", gaining 5: 631 - 13 = 618.
    const std::vector<Output> outputs = {
        {"large show document text", [](const QString&) { return bytes(fixedLargeShow().toJsonString()); }, 653568,
         "a868a10894cd3539"},
        {"large show content snapshot", [](const QString&) { return bytes(fixedLargeShow().contentSnapshot()); },
         486705, "5607fdf9a19b3fcf"},
        {"large show saved, reopened and saved", savedBy(fixedLargeShow()), 653532, "f2b1b74c0ebf5810"},
        {"large show after synchronising",
         [](const QString& dir) {
             const QString path = dir + QStringLiteral("/show.vtl");
             VtlWorkspace w = fixedLargeShow();
             WorkspaceFileService().saveWorkspace(w, path);
             WorkspaceManager manager;
             manager.openWorkspace(path);
             Json settings = vtest::largeShowSettings();
             settings["app_display_title"] = "RENAMED SHOW";
             // The assets are passed back unchanged, so the renamed title in the configuration is
             // the intended difference.
             manager.synchroniseWorkspace(manager.workspace().assets,
                                          WorkspaceConfigurationBridge::configurationFromSettings(settings));
             manager.save();
             // Both words have five letters, so a wrong dirty flag leaves the size alone and shows
             // up in the digest.
             return withoutStamps(readFile(path)) + (manager.isDirty ? "dirty" : "clean");
         },
         653535, "6b42638b0424a5c2"},
        {"large show recovery file", recoveredBy(fixedLargeShow()), 683653, "3e55e051fda546d9"},
        {"large show recovery object",
         [](const QString&) {
             // The time is an argument here, so no stamps need replacing. The recovery file above
             // is 54 characters shorter, which is three replaced stamps.
             return bytes(WorkspaceRecoveryService::recoveryObject(fixedLargeShow(), kFixedTime)
                              .dump(2, ' ', false, Json::error_handler_t::replace));
         },
         683707, "e3f49d184ea94222"},
        {"large show layout",
         [](const QString&) {
             // The capture stamps its own createdAt, so the text must go through withoutStamps.
             return withoutStamps(bytes(
                 ShowLayout::capture(QStringLiteral("Evening"), vtest::largeShowSettings(), vtest::largeShowLogo())
                     .dump(2, ' ', false, Json::error_handler_t::replace)));
         },
         528562, "ad4431eddfde3d14"},
        {"odd document text", [](const QString&) { return bytes(oddShow().toJsonString()); }, 631, "6ade2670519ee079"},
        {"odd document saved, reopened and saved", savedBy(oddShow()), 618, "5f679b3af2f17f79"},
        {"odd document recovery file", recoveredBy(oddShow()), 804, "85a46719f4ede43c"},
    };
    for (const auto& output : outputs) {
        // A fresh folder per row keeps one row's show.vtl away from the next.
        QTemporaryDir dir;
        const QByteArray text = output.produce(dir.path());
        EXPECT_EQ(text.size(), output.size) << output.name;
        EXPECT_EQ(digest(text), output.sha256) << output.name;
    }
}

namespace {

// Parses and dumps with the given JSON type. An indent of -1 gives the compact form, and invalid
// UTF-8 is replaced where the default handler would throw.
template <class J> std::string dumpAs(const std::string& text, int indent)
{
    return J::parse(text).dump(indent, ' ', false, J::error_handler_t::replace);
}

// Every kind of edit the console makes to an object, applied the same way to either type; the
// text after each step is what a document written at that moment would hold.
template <class J> std::vector<std::string> editSteps()
{
    std::vector<std::string> steps;
    J j = J::parse(kOddDocument);
    // Captures j by reference and dumps the whole document, so a step also shows damage outside
    // the edited object.
    const auto step = [&] { steps.push_back(j.dump(2, ' ', false, J::error_handler_t::replace)); };
    step();
    J& workspace = j["workspace"];
    workspace["after"] = J::array({1, 2});  // a key added behind a large section
    step();
    workspace["qlab"] = "replaced in place";
    step();
    workspace.erase("empty");  // a middle key
    step();
    workspace.erase("name");  // the first key
    // Assigning after the erase must append the key, not revive its old place at the front.
    workspace["name"] = "back at the end";
    step();
    workspace.emplace("qlab", "emplace keeps the existing value");
    workspace.emplace("new", nullptr);
    step();
    // An existing key keeps its place and takes the new value, as "list" does; "added" goes to the
    // end.
    workspace.update(J::object({{"list", 0}, {"added", J::object({{"x", 1}})}}));
    step();
    J copy = workspace;
    // Erases through iterators, first and middle, on a copy. The first key is "qlab" by now, and
    // the original must keep it.
    copy.erase(copy.begin());
    copy.erase(copy.find("new"));
    workspace["copy"] = std::move(copy);
    step();
    for (int i = 0; i < 100; ++i)
        workspace["k" + std::to_string(i)] = i;
    // Removes k0, k3 and so on up to k99, which is 34 keys, and leaves 66 with gaps between them.
    for (int i = 0; i < 100; i += 3)
        workspace.erase("k" + std::to_string(i));
    step();
    j["bad"] = "\xFF\xC3";  // invalid UTF-8 is written replaced, not refused
    step();
    // Looks "workspace" up again, because adding "bad" to j may have moved its members and left
    // the earlier reference dangling. The object holds 9 other keys and the 66 numbered ones, so
    // the entry reads "75+10": size 75, "bad" present, k1 found once, k0 gone.
    steps.push_back(std::to_string(j["workspace"].size()) + (j.contains("bad") ? "+" : "-")
                    + std::to_string(j["workspace"].count("k1")) + std::to_string(j["workspace"].count("k0")));
    return steps;
}

}  // namespace

// Text written by the console is parsed by the library's ordered type and must dump back to the
// same characters. This shows that key order, number format and escapes match the library's in
// real documents.
TEST(JsonObjectType, RealDocumentsDumpAsTheLibraryOrderedTypeDumpsThem)
{
    const VtlWorkspace large = fixedLargeShow();
    const std::vector<std::pair<const char*, std::string>> documents = {
        {"large show document", large.toJsonString()},
        {"large show recovery object",
         WorkspaceRecoveryService::recoveryObject(large, kFixedTime)
             .dump(2, ' ', false, Json::error_handler_t::replace)},
        {"large show layout",
         ShowLayout::capture(QStringLiteral("Evening"), vtest::largeShowSettings(), vtest::largeShowLogo())
             .dump(2, ' ', false, Json::error_handler_t::replace)},
        {"odd document", oddShow().toJsonString()},
    };
    for (const auto& [name, text] : documents) {
        EXPECT_EQ(dumpAs<nlohmann::ordered_json>(text, 2), text) << name;
        EXPECT_EQ(dumpAs<Value>(text, 2), text) << name;
        EXPECT_EQ(dumpAs<Value>(text, -1), dumpAs<nlohmann::ordered_json>(text, -1)) << name;
    }
    // Parsing keeps a duplicate key where it first appeared, with its last value, in both.
    EXPECT_EQ(dumpAs<Value>(kOddDocument, 4), dumpAs<nlohmann::ordered_json>(kOddDocument, 4));
}

TEST(JsonObjectType, EditsLeaveTheSameOrderAsTheLibraryOrderedType)
{
    const auto ours = editSteps<Value>();
    const auto library = editSteps<nlohmann::ordered_json>();
    // Stops the test on a mismatch, since the loop indexes both lists by the length of the first.
    ASSERT_EQ(ours.size(), library.size());
    for (std::size_t i = 0; i < ours.size(); ++i)
        EXPECT_EQ(ours[i], library[i]) << "step " << i;
}
