/*
 * Converts a show document between its in-memory form and JSON, and supplies the timestamps and
 * compact text used with it. Parsed JSON enters through fromJson(), which validates it, lifts the
 * name out of the workspace object and keeps the remaining keys as configuration; toJson() and
 * toJsonString() put the name back. The JSON tree and the hand-written text describe the same
 * layout in two places, so a key added to one has to be added to the other. contentSnapshot() is a
 * separate, compact form without format, version or metadata.
 */
#include "console/workspace/workspace_model.h"

#include <nlohmann/detail/output/output_adapters.hpp>
#include <nlohmann/detail/output/serializer.hpp>

#include <ctime>

namespace vantorel::console {

// what() returns the message with the path in brackets, or the bare message when the path is
// empty; the two fields keep the parts separate.
WorkspaceFileSystemError::WorkspaceFileSystemError(const QString& msg, const QString& p)
    : std::runtime_error(p.isEmpty() ? msg.toStdString()
                                     : (msg + QStringLiteral(" (") + p + QLatin1Char(')')).toStdString())
    , message(msg)
    , path(p)
{
}

namespace {

// Appends JSON text to a string exactly as the library's dump() would write it if the pieces
// were first gathered into one value: documents and snapshots are written straight from the
// document's own maps, without copying them into a composite first.
class JsonTextWriter {
public:
    // Raw text and serialized values are appended to the same string, so the order of calls is the
    // order of the output. The string is held by reference and must outlive the writer. Invalid
    // UTF-8 is replaced instead of making the serializer throw.
    explicit JsonTextWriter(std::string& out)
        : _out(out)
        , _serializer(nlohmann::detail::output_adapter<char, std::string>(out), ' ', Json::error_handler_t::replace)
    {
    }

    void raw(std::string_view text) { _out.append(text); }
    // Pretty-printed values are indented by `indent` spaces after each of their line breaks.
    void value(const Json& v, bool pretty, unsigned indent = 0) { _serializer.dump(v, pretty, false, 2, indent); }
    // Going through a Json value adds the quotes and escapes: a"b comes out as "a\"b".
    void string(std::string text) { value(Json(std::move(text)), false); }

private:
    std::string& _out;
    nlohmann::detail::serializer<Json> _serializer;
};

const Json& objectOrEmpty(const Json& value)
{
    // Static, so that the returned reference stays valid after the call.
    static const Json empty = Json::object();
    return value.is_object() ? value : empty;
}

}  // namespace

QString isoTimestamp(std::chrono::system_clock::time_point time)
{
    using namespace std::chrono;
    const auto micros = duration_cast<microseconds>(time.time_since_epoch()).count();
    // Floor division so that times before the epoch still print a valid fraction.
    qint64 seconds = micros / 1000000;
    qint64 fraction = micros % 1000000;
    // One microsecond before the epoch divides to second 0 and fraction -1; this turns it into
    // second -1 and fraction 999999, printed as 23:59:59.999999.
    if (fraction < 0) {
        fraction += 1000000;
        seconds -= 1;
    }
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d.%03d", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(fraction / 1000));
    QString text = QString::fromLatin1(buffer);
    // Zero-padded to three digits so that the fraction reads on correctly: 123005 microseconds
    // print as .123 and then 005.
    if (fraction % 1000 != 0)
        text += QStringLiteral("%1").arg(static_cast<int>(fraction % 1000), 3, 10, QLatin1Char('0'));
    return text + QLatin1Char('Z');
}

QString isoTimestampNow() { return isoTimestamp(std::chrono::system_clock::now()); }

std::string compactJson(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

VtlWorkspace VtlWorkspace::create(const QString& name)
{
    VtlWorkspace w;
    w.name = name;
    for (const char* section : {"appearance", "qlab", "sound", "announcements", "operatorInterface"})
        w.configuration[section] = Json::object();
    const std::string now = isoTimestampNow().toStdString();
    w.metadata["createdAt"] = now;
    w.metadata["modifiedAt"] = now;
    return w;
}

VtlWorkspace VtlWorkspace::fromJson(const Json& object) { return fromJson(Json(object)); }

// Takes subtrees out of `object`, so the caller must not rely on its contents afterwards, even
// when this throws: the workspace part has already been moved when the name is checked.
VtlWorkspace VtlWorkspace::fromJson(Json&& object)
{
    if (!object.is_object())
        throw WorkspaceFormatError("This file is not a Vantorel workspace.");
    const auto format = object.find("format");
    if (format == object.end() || !format->is_string() || format->get<std::string>() != kFormat)
        throw WorkspaceFormatError("This file is not a Vantorel workspace.");
    const auto version = object.find("schemaVersion");
    // The parser stores non-negative integers as unsigned, while a value built from a C++ int is
    // signed, so the range checks below handle both kinds. A version such as 1.0 is a float and is
    // refused.
    if (version == object.end() || !version->is_number_integer())
        throw WorkspaceFormatError("The workspace schema version is missing or invalid.");
    // Compare without converting, so that a huge unsigned number is not read as a small one.
    const bool newer
        = version->is_number_unsigned() ? version->get<std::uint64_t>() > 1u : version->get<std::int64_t>() > 1;
    if (newer)
        throw WorkspaceFormatError("This workspace was created with a newer version of Vantorel (schema "
                                   + version->dump() + ").");
    if (!version->is_number_unsigned() && version->get<std::int64_t>() < 1)
        throw WorkspaceFormatError("This workspace version is not supported.");
    if (version->is_number_unsigned() && version->get<std::uint64_t>() < 1u)
        throw WorkspaceFormatError("This workspace version is not supported.");
    const auto workspace = object.find("workspace");
    if (workspace == object.end() || !workspace->is_object())
        throw WorkspaceFormatError("Workspace data is missing or invalid.");

    Json configuration = std::move(*workspace);
    const auto name = configuration.find("name");
    // A name of blanks alone is refused, but an accepted name is kept as written, surrounding
    // blanks included.
    if (name == configuration.end() || !name->is_string()
        || QString::fromStdString(name->get<std::string>()).trimmed().isEmpty())
        throw WorkspaceFormatError("The workspace name is missing.");
    VtlWorkspace w;
    // Copied before the erase, which destroys the value the iterator points at.
    w.name = QString::fromStdString(name->get<std::string>());
    configuration.erase("name");

    const auto assets = object.find("assets");
    const auto metadata = object.find("metadata");
    // Either key may be absent, which gives an empty object below; a key that is present with null
    // or another type is refused.
    if ((assets != object.end() && !assets->is_object()) || (metadata != object.end() && !metadata->is_object()))
        throw WorkspaceFormatError("Workspace assets or metadata are invalid.");
    w.configuration = std::move(configuration);
    w.assets = assets != object.end() ? std::move(*assets) : Json::object();
    w.metadata = metadata != object.end() ? std::move(*metadata) : Json::object();
    return w;
}

Json VtlWorkspace::toJson() const
{
    Json workspace = Json::object();
    workspace["name"] = name.toStdString();
    for (auto it = configuration.begin(); it != configuration.end(); ++it)
        if (it.key() != "name")  // the document's own name always wins and stays first
            workspace[it.key()] = it.value();
    Json out = Json::object();
    out["format"] = kFormat;
    out["schemaVersion"] = kSchemaVersion;
    out["workspace"] = std::move(workspace);
    out["assets"] = assets.is_object() ? assets : Json::object();
    out["metadata"] = metadata.is_object() ? metadata : Json::object();
    return out;
}

std::string VtlWorkspace::toJsonString() const
{
    // toJson() refuses a configuration that is neither an object nor null; so does its text.
    if (!configuration.is_object() && !configuration.is_null())
        return toJson().dump(2, ' ', false, Json::error_handler_t::replace);
    std::string text;
    JsonTextWriter out(text);
    out.raw("{\n  \"format\": \"");
    out.raw(kFormat);
    out.raw("\",\n  \"schemaVersion\": ");
    out.raw(std::to_string(kSchemaVersion));
    out.raw(",\n  \"workspace\": {\n    \"name\": ");
    out.string(name.toStdString());
    if (configuration.is_object()) {
        for (auto it = configuration.begin(); it != configuration.end(); ++it) {
            if (it.key() == "name")
                continue;
            out.raw(",\n    ");
            out.string(it.key());
            out.raw(": ");
            // With an indent of 4, a section's own keys land at 6 spaces and its closing brace at
            // 4, as in a full dump.
            out.value(it.value(), true, 4);
        }
    }
    out.raw("\n  },\n  \"assets\": ");
    out.value(objectOrEmpty(assets), true, 2);
    out.raw(",\n  \"metadata\": ");
    out.value(objectOrEmpty(metadata), true, 2);
    out.raw("\n}");
    return text;
}

void VtlWorkspace::markModified() { metadata["modifiedAt"] = isoTimestampNow().toStdString(); }

std::string VtlWorkspace::contentSnapshot() const { return contentSnapshot(name, configuration, assets); }

// The parts go in as they are: null assets are written as null here, where toJsonString() writes
// {}. A "name" key inside the configuration is kept too.
std::string VtlWorkspace::contentSnapshot(const QString& name, const Json& configuration, const Json& assets)
{
    std::string text;
    JsonTextWriter out(text);
    out.raw("{\"name\":");
    out.string(name.toStdString());
    out.raw(",\"configuration\":");
    out.value(configuration, false);
    out.raw(",\"assets\":");
    out.value(assets, false);
    out.raw("}");
    return text;
}

}  // namespace vantorel::console
