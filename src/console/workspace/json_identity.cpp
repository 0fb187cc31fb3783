#include "console/workspace/json_identity.h"

#include "console/workspace/workspace_model.h"

#include <cstdint>
#include <cstring>

namespace vantorel::console {

bool writesTheSame(const channels::Value& a, const channels::Value& b)
{
    using Type = channels::Value::value_t;
    // A file's 5 reads back unsigned, a built 5 is signed; both are written "5".
    if (a.is_number_integer() && b.is_number_integer()) {
        const bool negativeA = !a.is_number_unsigned() && a.get<std::int64_t>() < 0;
        const bool negativeB = !b.is_number_unsigned() && b.get<std::int64_t>() < 0;
        if (negativeA || negativeB)
            return negativeA && negativeB && a.get<std::int64_t>() == b.get<std::int64_t>();
        return a.get<std::uint64_t>() == b.get<std::uint64_t>();
    }
    if (a.type() != b.type())
        return false;
    switch (a.type()) {
    case Type::object: {
        const auto& x = a.get_ref<const channels::Value::object_t&>();
        const auto& y = b.get_ref<const channels::Value::object_t&>();
        if (x.size() != y.size())
            return false;
        for (auto i = x.begin(), j = y.begin(); i != x.end(); ++i, ++j)
            if (i->first != j->first || !writesTheSame(i->second, j->second))
                return false;
        return true;
    }
    case Type::array: {
        const auto& x = a.get_ref<const channels::Value::array_t&>();
        const auto& y = b.get_ref<const channels::Value::array_t&>();
        if (x.size() != y.size())
            return false;
        for (std::size_t i = 0; i < x.size(); ++i)
            if (!writesTheSame(x[i], y[i]))
                return false;
        return true;
    }
    case Type::string:
        return a.get_ref<const std::string&>() == b.get_ref<const std::string&>();
    case Type::number_float: {
        const double x = a.get<double>();
        const double y = b.get<double>();
        return std::memcmp(&x, &y, sizeof x) == 0;
    }
    case Type::null:
    case Type::discarded:
        return true;
    case Type::boolean:
    case Type::binary:
        return a == b;
    case Type::number_integer:
    case Type::number_unsigned:
        break;  // compared above
    }
    return false;
}

bool compactTextsEqual(const channels::Value& a, const channels::Value& b)
{
    using Type = channels::Value::value_t;
    if (a.is_structured() || b.is_structured()) {
        // A text's first character tells an object from an array from anything else, and the
        // same text holds the same number of members.
        if (a.type() != b.type())
            return false;
        if (a.type() == Type::object) {
            const auto& x = a.get_ref<const channels::Value::object_t&>();
            const auto& y = b.get_ref<const channels::Value::object_t&>();
            if (x.size() != y.size())
                return false;
            for (auto i = x.begin(), j = y.begin(); i != x.end(); ++i, ++j) {
                if (i->first != j->first && compactJson(Json(i->first)) != compactJson(Json(j->first)))
                    return false;
                if (!compactTextsEqual(i->second, j->second))
                    return false;
            }
            return true;
        }
        const auto& x = a.get_ref<const channels::Value::array_t&>();
        const auto& y = b.get_ref<const channels::Value::array_t&>();
        if (x.size() != y.size())
            return false;
        for (std::size_t i = 0; i < x.size(); ++i)
            if (!compactTextsEqual(x[i], y[i]))
                return false;
        return true;
    }
    return writesTheSame(a, b) || compactJson(a) == compactJson(b);
}

}  // namespace vantorel::console
