#pragma once

#include "channels/value.h"
#include "console/main/ordered_map.h"
#include "console/mixer/mixer_fader_definition.h"

#include <QString>

#include <vector>

namespace vantorel::console {

class MixerMeterNotifier;

// What the status map is built from; the references are read during refresh() only.
struct MixerStatusSource {
    bool connected;
    bool connecting;
    const QString& message;
    const QString& endpoint;
    const MixerFaderList& faders;
    const OrderedMap<QString, double>& values;
    const OrderedMap<QString, MixerMeterNotifier*>& meters;
    const OrderedMap<QString, bool>& muted;
    const OrderedMap<QString, bool>& linked;
};

// The published mixer status kept from one publication to the next. A desk message changes one
// entry, so a refresh rewrites the entries' values in place and rebuilds a section only when its
// ids changed (added, removed, reordered), and the fader list only when the list was edited.
class MixerStatusCache {
public:
    // The status for `source`, valid until the next refresh.
    const channels::Value& refresh(const MixerStatusSource& source);

private:
    // The ids a section was last built from, in order; `positional` is false when an id is not
    // valid UTF-16 (two such ids can become one UTF-8 key, so members no longer follow the ids).
    struct SectionIds {
        std::vector<QString> ids;
        bool positional = false;
    };

    channels::Value _status;
    // A copy of a QList shares its storage until either side is modified, so any edit of the
    // fader list shows as no longer shared.
    MixerFaderList _fadersSource;
    SectionIds _values;
    SectionIds _meters;
    SectionIds _muted;
    SectionIds _linked;
};

}  // namespace vantorel::console
