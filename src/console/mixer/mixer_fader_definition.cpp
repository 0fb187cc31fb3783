/*
 * Turns mixer fader definitions into JSON text and back, lists the faders a mixer model offers and
 * formats a fader position as a dB label. Reading runs from decodeMixerFaders through fromJson for
 * each element, which checks the types first and the number ranges last; a MixerFaderFormatError
 * thrown on the way ends in an empty list. That range check spans all models together, so a
 * decoded fader can still be absent from the current mixer, which is what isMixerFaderAvailable
 * answers. The functions share no mutable state.
 */
#include "console/mixer/mixer_fader_definition.h"

#include "channels/limited_json_reader.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vantorel::console {

namespace {

using channels::Value;

// A missing key and a value of another type are refused alike, with the same message. An empty
// string passes.
QString requireString(const Value& object, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        throw MixerFaderFormatError(std::string("Mixer fader \"") + key + "\" must be a string");
    return QString::fromStdString(it->get<std::string>());
}

// Numbers are truncated toward zero; a value no int can hold is refused rather than wrapped.
int truncatedInt(const Value& value, const char* key)
{
    if (value.is_number_integer()) {
        // Unsigned values are compared in their own type: read as signed 64-bit,
        // 18446744073709551615 would turn into -1 and pass the range test below.
        if (value.is_number_unsigned()) {
            const auto u = value.get<std::uint64_t>();
            if (u <= static_cast<std::uint64_t>(std::numeric_limits<int>::max()))
                return static_cast<int>(u);
        } else {
            const auto i = value.get<std::int64_t>();
            if (i >= std::numeric_limits<int>::min() && i <= std::numeric_limits<int>::max())
                return static_cast<int>(i);
        }
    } else {
        // Truncating before the range test lets 2147483647.9 through as 2147483647, and -0.5
        // becomes 0. NaN and infinity survive trunc and are stopped by isfinite, since casting
        // them to int is undefined.
        const double d = std::trunc(value.get<double>());
        if (std::isfinite(d) && d >= std::numeric_limits<int>::min() && d <= std::numeric_limits<int>::max())
            return static_cast<int>(d);
    }
    throw MixerFaderFormatError(std::string("Mixer fader \"") + key + "\" is out of range");
}

// Refuses a number that names no channel, bus or FX of any model: it would only reach the
// drivers' arithmetic (and overflow it at the ends of int). Kinds whose number the drivers read
// count from 1 up to the largest count any model has; main and the aux input carry 0.
void requireInRange(const MixerFaderDefinition& d)
{
    // Each maximum is taken on its own, so the limits may come from different models. A definition
    // can therefore pass here although no single model has both its channel and its FX.
    int inputs = 0, buses = 0, returns = 0, fx = 0;
    for (MixerModel model : MixerModelInfo::all()) {
        const auto& info = MixerModelInfo::of(model);
        inputs = std::max(inputs, info.inputCount);
        buses = std::max(buses, info.busCount);
        returns = std::max(returns, info.fxReturnCount);
        fx = std::max(fx, info.fxCount);
    }
    // The defaults fit input and fxSend, whose index is the channel number. Main and aux input
    // change only the lower bound, so for them 0 up to the largest input count is accepted.
    int lowest = 1, highest = inputs;
    switch (d.kind) {
    case MixerFaderKind::input:
    case MixerFaderKind::fxSend:
        break;
    case MixerFaderKind::bus:
        highest = buses;
        break;
    case MixerFaderKind::fxReturn:
        highest = returns;
        break;
    case MixerFaderKind::main:
    case MixerFaderKind::auxInput:
        lowest = 0;
        break;
    }
    if (d.index < lowest || d.index > highest)
        throw MixerFaderFormatError("Mixer fader \"index\" is outside every mixer's range");
    // Only an FX send has its busIndex checked; for the other kinds any int is kept as read.
    if (d.kind == MixerFaderKind::fxSend && (d.busIndex < 1 || d.busIndex > fx))
        throw MixerFaderFormatError("Mixer fader \"busIndex\" is outside every mixer's range");
}

MixerFaderDefinition make(QString id, QString label, MixerFaderKind kind, int index, int busIndex = 0)
{
    return MixerFaderDefinition{std::move(id), std::move(label), kind, index, busIndex, std::nullopt};
}

}  // namespace

// A custom name of nothing but spaces counts as none and gives the built-in label. Trimming
// affects only the returned text, not the stored name.
QString MixerFaderDefinition::displayLabel() const
{
    if (customName) {
        const QString trimmed = customName->trimmed();
        if (!trimmed.isEmpty())
            return trimmed;
    }
    return label;
}

// Passing nullopt removes the custom name, so displayLabel falls back to the label. The definition
// it is called on stays unchanged.
MixerFaderDefinition MixerFaderDefinition::withCustomName(std::optional<QString> name) const
{
    MixerFaderDefinition copy = *this;
    copy.customName = std::move(name);
    return copy;
}

Value MixerFaderDefinition::toJson() const
{
    Value object = Value::object();
    object["id"] = id.toStdString();
    object["label"] = label.toStdString();
    object["kind"] = mixerFaderKindName(kind).toStdString();
    object["index"] = index;
    object["busIndex"] = busIndex;
    // An absent name is written as null, which fromJson reads the same way as a missing key; an
    // empty name stays an empty string, so the two remain distinct.
    object["customName"] = customName ? Value(customName->toStdString()) : Value(nullptr);
    return object;
}

MixerFaderDefinition MixerFaderDefinition::fromJson(const Value& object)
{
    if (!object.is_object())
        throw MixerFaderFormatError("Mixer fader must be an object");
    MixerFaderDefinition d;
    d.id = requireString(object, "id");
    d.label = requireString(object, "label");
    const QString kindName = requireString(object, "kind");
    const auto kind = mixerFaderKindFromName(kindName);
    if (!kind)
        throw MixerFaderFormatError("Unknown mixer fader kind: " + kindName.toStdString());
    d.kind = *kind;

    const auto index = object.find("index");
    if (index == object.end() || !index->is_number())
        throw MixerFaderFormatError("Mixer fader \"index\" must be a number");
    d.index = truncatedInt(*index, "index");

    // Optional, unlike index: when missing or null, the default of the new definition stays.
    const auto busIndex = object.find("busIndex");
    if (busIndex != object.end() && !busIndex->is_null()) {
        if (!busIndex->is_number())
            throw MixerFaderFormatError("Mixer fader \"busIndex\" must be a number");
        d.busIndex = truncatedInt(*busIndex, "busIndex");
    }

    const auto customName = object.find("customName");
    if (customName != object.end() && !customName->is_null()) {
        if (!customName->is_string())
            throw MixerFaderFormatError("Mixer fader \"customName\" must be a string");
        d.customName = QString::fromStdString(customName->get<std::string>());
    }
    // Runs last because the allowed range of index depends on kind, and busIndex matters only
    // together with it.
    requireInRange(d);
    return d;
}

QString encodeMixerFaders(const MixerFaderList& faders)
{
    Value array = Value::array();
    for (const auto& fader : faders)
        array.push_back(fader.toJson());
    return QString::fromStdString(array.dump());
}

// All or nothing: one malformed element discards the faders already read. Callers cannot tell
// absent text, broken JSON and a stored empty list apart, as each gives an empty list. Duplicate
// ids are not filtered.
MixerFaderList decodeMixerFaders(const std::optional<QString>& text)
{
    if (!text || text->isEmpty())
        return {};
    const channels::JsonReadResult read = channels::readJsonLimited(text->toStdString(), channels::kSettingsJsonLimits);
    const Value& parsed = read.value;
    if (!read.ok() || !parsed.is_array())
        return {};
    MixerFaderList faders;
    try {
        for (const auto& element : parsed)
            faders << MixerFaderDefinition::fromJson(element);
    } catch (const MixerFaderFormatError&) {
        return {};
    }
    return faders;
}

// The order is fixed: main, inputs, buses, FX returns, then the sends grouped by channel, so
// fx_send_1_2 comes before fx_send_2_1. Aux inputs are not listed.
MixerFaderList availableMixerFaders(MixerModel model)
{
    const auto& info = MixerModelInfo::of(model);
    MixerFaderList faders;
    // The sum matches what is appended, so the list does not regrow: 2 inputs, 1 bus, 1 return and
    // 2 FX give 1 + 2 + 1 + 1 + 4 = 9.
    faders.reserve(1 + info.inputCount + info.busCount + info.fxReturnCount + info.inputCount * info.fxCount);
    faders << make(QStringLiteral("main"), QStringLiteral("Main L/R"), MixerFaderKind::main, 0);
    for (int i = 1; i <= info.inputCount; ++i)
        faders << make(QStringLiteral("input_%1").arg(i), QStringLiteral("Channel %1").arg(i), MixerFaderKind::input,
                       i);
    for (int i = 1; i <= info.busCount; ++i)
        faders << make(QStringLiteral("bus_%1").arg(i), QStringLiteral("Bus %1").arg(i), MixerFaderKind::bus, i);
    for (int i = 1; i <= info.fxReturnCount; ++i)
        faders << make(QStringLiteral("fx_return_%1").arg(i), QStringLiteral("FX Return %1").arg(i),
                       MixerFaderKind::fxReturn, i);
    for (int i = 1; i <= info.inputCount; ++i)
        for (int j = 1; j <= info.fxCount; ++j)
            faders << make(QStringLiteral("fx_send_%1_%2").arg(i).arg(j),
                           QStringLiteral("Channel %1 \u2192 FX %2 Send").arg(i).arg(j), MixerFaderKind::fxSend, i, j);
    return faders;
}

// Judges by kind and numbers against this one model; id and label play no part.
bool isMixerFaderAvailable(MixerModel model, const MixerFaderDefinition& fader)
{
    const auto& info = MixerModelInfo::of(model);
    const auto within = [](int n, int count) { return n >= 1 && n <= count; };
    switch (fader.kind) {
    case MixerFaderKind::main:
        return true;
    case MixerFaderKind::input:
        return within(fader.index, info.inputCount);
    case MixerFaderKind::bus:
        return within(fader.index, info.busCount);
    case MixerFaderKind::fxReturn:
        return within(fader.index, info.fxReturnCount);
    case MixerFaderKind::fxSend:
        return within(fader.index, info.inputCount) && within(fader.busIndex, info.fxCount);
    case MixerFaderKind::auxInput:
        // X Air's one aux return has no number; a Soundcraft line input is counted from 1.
        return info.family == MixerFamily::xAir || within(fader.index, info.lineInputCount);
    }
    // Reached only if kind holds a value outside the enumerators.
    return false;
}

QString mixerDbLabel(double value)
{
    // NaN has no position on the fader; show it as the bottom rather than "nan dB".
    const double v = std::isnan(value) ? 0.0 : std::clamp(value, 0.0, 1.0);
    // The bottom needs its own case, because the lowest segment below would give -90 dB at 0
    // instead of minus infinity.
    if (v <= 0.0)
        return QStringLiteral("-\u221E dB");
    // Four straight segments that meet at their borders: 0.5 gives -10 dB, 0.25 gives -30 dB and
    // 0.0625 gives -60 dB from either side. Changing one slope or offset alone would make the
    // label jump there. Unity, 0 dB, lies at 0.75.
    double db;
    if (v >= 1.0)
        db = 10.0;
    else if (v >= 0.5)
        db = 40.0 * v - 30.0;
    else if (v >= 0.25)
        db = 80.0 * v - 50.0;
    else if (v >= 0.0625)
        db = 160.0 * v - 70.0;
    else
        db = 480.0 * v - 90.0;
    // Round half away from zero at one decimal; never print "-0.0".
    double rounded = std::round(db * 10.0) / 10.0;
    // Negative zero compares equal to 0.0, so the assignment drops its sign: 0.7499 gives -0.004
    // dB, which rounds to -0.0 and is shown as "0.0 dB".
    if (rounded == 0.0)
        rounded = 0.0;
    return QString::number(rounded, 'f', 1) + QStringLiteral(" dB");
}

}  // namespace vantorel::console
