#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace vantorel::channels {

// Values crossing a channel keep their key order so a map that was built in a given order
// is seen in that order on the other side. Documents, layouts and settings use the same type.
using Value = nlohmann::ordered_json;

struct MethodCall {
    std::string method;
    Value arguments;
};

}  // namespace vantorel::channels
