#pragma once

#include "channels/value.h"

#include <QString>

#include <nlohmann/json.hpp>

#include <chrono>
#include <stdexcept>
#include <string>

namespace vantorel::console {

using Json = channels::Value;

// A file that is not what it claims to be; the message is shown to the operator as it is.
class WorkspaceFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// An operation asked of a manager that is not in the state for it.
class WorkspaceStateError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class WorkspaceArgumentError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// A file that could not be found, read or written; `path` says which.
class WorkspaceFileSystemError : public std::runtime_error {
public:
    WorkspaceFileSystemError(const QString& message, const QString& path);
    QString message;
    QString path;
};

// ISO 8601 in UTC: milliseconds always, three more digits when the microseconds are not zero,
// then "Z". Documents, recovery files and layouts all carry this form.
QString isoTimestamp(std::chrono::system_clock::time_point time);
QString isoTimestampNow();

// Compact JSON text, as stored in settings and compared in content snapshots.
std::string compactJson(const Json& value);

// One show-control document in memory.
class VtlWorkspace {
public:
    static constexpr const char* kFormat = "vantorel-workspace";
    static constexpr int kSchemaVersion = 1;

    QString name;
    Json configuration = Json::object();  // section name → section, in stored order
    Json assets = Json::object();
    Json metadata = Json::object();

    // The five sections this console writes, each empty; created and modified now.
    static VtlWorkspace create(const QString& name);
    // Checks the document in a fixed order and throws WorkspaceFormatError on the first failure.
    static VtlWorkspace fromJson(const Json& object);
    // The same, taking the parsed file's subtrees instead of copying them.
    static VtlWorkspace fromJson(Json&& object);

    Json toJson() const;
    std::string toJsonString() const;  // two-space indentation
    void markModified();

    // name, configuration and assets as compact JSON: what decides whether a document changed.
    // Timestamps are left out so that a stamp alone never makes a document dirty.
    std::string contentSnapshot() const;
    // The same for content held apart from a document.
    static std::string contentSnapshot(const QString& name, const Json& configuration, const Json& assets);

    bool operator==(const VtlWorkspace&) const = default;
};

}  // namespace vantorel::console
