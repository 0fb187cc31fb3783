#include "console/workspace/json_identity.h"

#include "console/workspace/workspace_model.h"

#include <cstdint>
#include <cstring>

namespace vantorel::console {

namespace {

using Type = channels::Value::value_t;

// Two leaves (not objects or arrays) that are the same value of the same kind.
bool sameLeaf(const channels::Value& a, const channels::Value& b)
{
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
    default:
        return false;  // integers are compared above; containers never reach here
    }
}

// Walks two values side by side: containers must be of one kind and size with keys that pass
// `keysAgree`, and every pair of leaves must pass `leavesAgree`.
template <class KeysAgree, class LeavesAgree>
bool walkTogether(const channels::Value& a, const channels::Value& b, const KeysAgree& keysAgree,
                  const LeavesAgree& leavesAgree)
{
    if (!a.is_structured() && !b.is_structured())
        return leavesAgree(a, b);
    // A text's first character tells an object from an array from anything else, and the same
    // text holds the same number of members.
    if (a.type() != b.type())
        return false;
    if (a.type() == Type::object) {
        const auto& x = a.get_ref<const channels::Value::object_t&>();
        const auto& y = b.get_ref<const channels::Value::object_t&>();
        if (x.size() != y.size())
            return false;
        for (auto i = x.begin(), j = y.begin(); i != x.end(); ++i, ++j)
            if (!keysAgree(i->first, j->first) || !walkTogether(i->second, j->second, keysAgree, leavesAgree))
                return false;
        return true;
    }
    const auto& x = a.get_ref<const channels::Value::array_t&>();
    const auto& y = b.get_ref<const channels::Value::array_t&>();
    if (x.size() != y.size())
        return false;
    for (std::size_t i = 0; i < x.size(); ++i)
        if (!walkTogether(x[i], y[i], keysAgree, leavesAgree))
            return false;
    return true;
}

}  // namespace

bool writesTheSame(const channels::Value& a, const channels::Value& b)
{
    return walkTogether(
        a, b, [](const std::string& x, const std::string& y) { return x == y; }, sameLeaf);
}

bool compactTextsEqual(const channels::Value& a, const channels::Value& b)
{
    return walkTogether(
        a, b,
        [](const std::string& x, const std::string& y) {
            return x == y || compactJson(Json(x)) == compactJson(Json(y));
        },
        [](const channels::Value& x, const channels::Value& y) {
            return sameLeaf(x, y) || compactJson(x) == compactJson(y);
        });
}

}  // namespace vantorel::console
