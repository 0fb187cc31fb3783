#include "console/mixer/mixer_status_cache.h"

#include "console/mixer/mixer_meter_notifier.h"

#include <algorithm>

namespace vantorel::console {

namespace {

using channels::Value;

// The members' places in the status object, in the order they are published.
enum Member : std::size_t {
    connected,
    connecting,
    message,
    endpoint,
    faders,
    values,
    meters,
    muted,
    linked,
    memberCount
};
constexpr const char* kMemberNames[memberCount]
    = {"connected", "connecting", "message", "endpoint", "faders", "values", "meters", "muted", "linked"};

// The object's own operator[] looks a key up; the members' places are fixed here.
Value& at(Value::object_t& members, Member member)
{
    return std::next(members.begin(), static_cast<std::ptrdiff_t>(member))->second;
}

Value fadersJson(const MixerFaderList& list)
{
    Value array = Value::array();
    auto& items = array.get_ref<Value::array_t&>();
    items.reserve(static_cast<std::size_t>(list.size()));
    for (const auto& f : list)
        items.push_back(f.toJson());
    return array;
}

// A section as a JSON object in the map's order. The map's keys are distinct, so they are
// appended without the lookup per key that made a 91-fader status quadratic, unless an id is
// not valid UTF-16: two such ids can become the same UTF-8 key, which the lookup then merges.
template <typename Map, typename ValueOf> Value buildSection(const Map& map, ValueOf valueOf, bool positional)
{
    Value section = Value::object();
    if (!positional) {
        for (const auto& [id, v] : map)
            section[id.toStdString()] = valueOf(v);
        return section;
    }
    auto& members = section.template get_ref<Value::object_t&>();
    members.reserve(map.size());
    for (const auto& [id, v] : map)
        members.emplace_back(id.toStdString(), Value(valueOf(v)));
    return section;
}

// Brings `section` up to `map`: values rewritten in place while the ids are those it was built
// from, rebuilt otherwise.
template <typename Ids, typename Map, typename ValueOf>
void refreshSection(Value& section, Ids& built, const Map& map, ValueOf valueOf)
{
    if (built.positional && built.ids.size() == map.size()) {
        auto& members = section.template get_ref<Value::object_t&>();
        auto id = built.ids.begin();
        auto member = members.begin();
        bool same = true;
        for (const auto& [key, v] : map) {
            if (*id != key) {
                same = false;
                break;
            }
            member->second = valueOf(v);
            ++id;
            ++member;
        }
        if (same)
            return;
    }
    built.positional
        = std::all_of(map.begin(), map.end(), [](const auto& entry) { return entry.first.isValidUtf16(); });
    built.ids.clear();
    if (built.positional) {
        built.ids.reserve(map.size());
        for (const auto& entry : map)
            built.ids.push_back(entry.first);
    }
    section = buildSection(map, valueOf, built.positional);
}

}  // namespace

const Value& MixerStatusCache::refresh(const MixerStatusSource& source)
{
    if (_status.is_null()) {
        _status = Value::object();
        auto& members = _status.get_ref<Value::object_t&>();
        for (const char* name : kMemberNames)
            members.emplace_back(name, Value());
        at(members, faders) = fadersJson(source.faders);
        _fadersSource = source.faders;
    }
    auto& members = _status.get_ref<Value::object_t&>();
    at(members, connected) = source.connected;
    at(members, connecting) = source.connecting;
    at(members, message) = source.message.toStdString();
    at(members, endpoint) = source.endpoint.toStdString();
    if (!_fadersSource.isSharedWith(source.faders)) {
        at(members, faders) = fadersJson(source.faders);
        _fadersSource = source.faders;
    }
    refreshSection(at(members, values), _values, source.values, [](double v) { return v; });
    refreshSection(at(members, meters), _meters, source.meters,
                   [](const MixerMeterNotifier* n) { return n ? n->value() : 0.0; });
    refreshSection(at(members, muted), _muted, source.muted, [](bool m) { return m; });
    refreshSection(at(members, linked), _linked, source.linked, [](bool l) { return l; });
    return _status;
}

}  // namespace vantorel::console
