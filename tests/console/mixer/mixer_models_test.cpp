/*
 * Pins down the plain-data side of the mixer code: model ids, the fader catalogue each model
 * yields, the level label, the JSON form of a fader list, and which host texts are accepted.
 * Catalogue entries feed the JSON tests, so ids and order checked in the first half are relied on
 * in the second. Most tests are tables of input and expected result, walked by one loop. No state
 * is shared between tests, so they can run in any order.
 */
#include "console/mixer/mixer_address.h"
#include "console/mixer/mixer_fader_definition.h"

#include <QSet>
#include <gtest/gtest.h>

#include <limits>

namespace {

using namespace vantorel::console;
using vantorel::channels::Value;

TEST(MixerModelsTest, FromIdFallsBackToTheXr18)
{
    EXPECT_EQ(MixerModelInfo::fromId(u"soundcraftUi24R"), MixerModel::soundcraftUi24R);
    EXPECT_EQ(MixerModelInfo::fromId(u"midasMr12"), MixerModel::midasMr12);
    // Matching is exact: a different case or a trailing space is not repaired but falls back like
    // an unknown id, so a stored id has to be written just as mixerModelId gives it.
    for (const QString id : {"behringerXr18", "", "BehringerXr18", "behringerxr18", "xr18", "behringerXr18 "})
        EXPECT_EQ(MixerModelInfo::fromId(id), MixerModel::behringerXr18) << id.toStdString();
    // The fallback would hide a model missing from fromId, except that its id would then come back
    // as behringerXr18 and fail here.
    for (MixerModel m : MixerModelInfo::all())
        EXPECT_EQ(MixerModelInfo::fromId(mixerModelId(m)), m);
}

TEST(MixerModelsTest, CataloguesFollowTheModelCounts)
{
    struct Case {
        MixerModel model;
        int count;
    };
    // Each count is main + inputs + buses + FX returns + one send per input and FX. For the XR18
    // that is 1 + 16 + 6 + 4 + 16 * 4 = 91, and for the Ui24R 1 + 24 + 10 + 4 + 24 * 4 = 135.
    for (const auto& c :
         {Case{MixerModel::behringerXr18, 91}, Case{MixerModel::soundcraftUi24R, 135},
          Case{MixerModel::soundcraftUi12, 1 + 8 + 4 + 4 + 32}, Case{MixerModel::behringerXr16, 1 + 16 + 4 + 4 + 64}}) {
        const auto faders = availableMixerFaders(c.model);
        EXPECT_EQ(faders.size(), c.count) << mixerModelId(c.model).toStdString();
        // The set drops duplicates, so a repeated id makes it smaller than the list.
        QSet<QString> ids;
        for (const auto& f : faders) {
            EXPECT_NE(f.kind, MixerFaderKind::auxInput);
            ids.insert(f.id);
        }
        EXPECT_EQ(ids.size(), faders.size()) << "ids are unique";
    }

    const auto xr18 = availableMixerFaders(MixerModel::behringerXr18);
    // Checks one catalogue position in full. Position matters as well as content, because the
    // blocks follow a fixed order: main, inputs, buses, FX returns, sends. The bus number stays 0
    // for everything but a send.
    const auto expectAt = [&](int i, const char* id, const char* label, MixerFaderKind kind, int index, int bus) {
        const auto& f = xr18.at(i);
        EXPECT_EQ(f.id, QString::fromUtf8(id));
        EXPECT_EQ(f.label, QString::fromUtf8(label));
        EXPECT_EQ(f.kind, kind) << id;
        EXPECT_EQ(f.index, index) << id;
        EXPECT_EQ(f.busIndex, bus) << id;
    };
    expectAt(0, "main", "Main L/R", MixerFaderKind::main, 0, 0);
    expectAt(1, "input_1", "Channel 1", MixerFaderKind::input, 1, 0);
    expectAt(16, "input_16", "Channel 16", MixerFaderKind::input, 16, 0);
    expectAt(17, "bus_1", "Bus 1", MixerFaderKind::bus, 1, 0);
    expectAt(23, "fx_return_1", "FX Return 1", MixerFaderKind::fxReturn, 1, 0);
    // Sends are grouped by channel, with the FX number running fastest: channel c to FX f sits at
    // 27 + (c - 1) * 4 + (f - 1). Channel 2 to FX 1 is therefore 31, and channel 16 to FX 4 is 27
    // + 60 + 3 = 90, the last entry.
    expectAt(27, "fx_send_1_1", "Channel 1 \u2192 FX 1 Send", MixerFaderKind::fxSend, 1, 1);
    expectAt(31, "fx_send_2_1", "Channel 2 \u2192 FX 1 Send", MixerFaderKind::fxSend, 2, 1);
    expectAt(90, "fx_send_16_4", "Channel 16 \u2192 FX 4 Send", MixerFaderKind::fxSend, 16, 4);
}

TEST(MixerModelsTest, DbLabelFollowsThePiecewiseLaw)
{
    // The expected labels lie on four straight segments: 40v - 30 from 0.5 up, 80v - 50 from 0.25,
    // 160v - 70 from 0.0625 and 480v - 90 below that. So 0.8 gives 2.0 and 0.1 gives -54.0. Zero,
    // negative and NaN positions read as minus infinity, and 3.0 is held at the top value.
    // 0.7499999 works out just under zero and must not print as "-0.0".
    const std::vector<std::pair<double, QString>> cases = {
        {0.0, "-\u221E dB"},   {-0.5, "-\u221E dB"}, {std::numeric_limits<double>::quiet_NaN(), "-\u221E dB"},
        {0.001, "-89.5 dB"},   {0.0625, "-60.0 dB"}, {0.25, "-30.0 dB"},
        {0.5, "-10.0 dB"},     {0.75, "0.0 dB"},     {0.7499999, "0.0 dB"},
        {1.0, "10.0 dB"},      {3.0, "10.0 dB"},     {0.8, "2.0 dB"},
        {0.03125, "-75.0 dB"}, {0.1, "-54.0 dB"},
    };
    for (const auto& [value, label] : cases)
        EXPECT_EQ(mixerDbLabel(value), label) << value;
}

TEST(MixerFaderDefinitionTest, JsonRoundTripAndDisplayLabel)
{
    MixerFaderDefinition d{"fx_send_3_2", "Channel 3 \u2192 FX 2 Send", MixerFaderKind::fxSend, 3, 2, std::nullopt};
    // Compared as text, so key order counts, and an absent custom name is written as null rather
    // than left out.
    EXPECT_EQ(
        d.toJson().dump(),
        R"({"id":"fx_send_3_2","label":"Channel 3 → FX 2 Send","kind":"fxSend","index":3,"busIndex":2,"customName":null})");
    EXPECT_EQ(MixerFaderDefinition::fromJson(d.toJson()), d);

    EXPECT_EQ(d.displayLabel(), d.label);
    // A custom name of nothing but spaces counts as none, so the label shows through; otherwise
    // the surrounding spaces are dropped.
    EXPECT_EQ(d.withCustomName(QStringLiteral("   ")).displayLabel(), d.label);
    EXPECT_EQ(d.withCustomName(QStringLiteral("  Reverb  ")).displayLabel(), QStringLiteral("Reverb"));

    // The entries are taken against catalogue order, input 3 before main, so a codec that sorted
    // the list would fail the comparison.
    const MixerFaderList list = {availableMixerFaders(MixerModel::behringerXr12).at(3).withCustomName("Vox"),
                                 availableMixerFaders(MixerModel::behringerXr12).at(0)};
    EXPECT_EQ(decodeMixerFaders(encodeMixerFaders(list)), list);
    EXPECT_TRUE(encodeMixerFaders(list).startsWith(R"([{"id":"input_3","label":"Channel 3","kind":"input")"));
}

TEST(MixerFaderDefinitionTest, DecodesAllOrNothing)
{
    const QString good = R"({"id":"input_3","label":"Channel 3","kind":"input","index":3})";
    // busIndex and customName may be missing, and then read as 0 and no name. The other four keys
    // are required, as the refused entries further down show.
    const auto one = decodeMixerFaders("[" + good + "]");
    ASSERT_EQ(one.size(), 1);
    EXPECT_EQ(one[0].busIndex, 0);
    EXPECT_FALSE(one[0].customName);

    // Fractions are cut towards zero, not rounded: 3.9 becomes 3. A null busIndex is accepted like
    // a missing one.
    const auto truncated
        = decodeMixerFaders(R"([{"id":"a","label":"A","kind":"bus","index":3.9,"busIndex":null,"customName":"x"}])");
    ASSERT_EQ(truncated.size(), 1);
    EXPECT_EQ(truncated[0].index, 3);
    EXPECT_EQ(truncated[0].customName, QStringLiteral("x"));
    EXPECT_EQ(decodeMixerFaders(R"([{"id":"a","label":"A","kind":"bus","index":2.7,"busIndex":1.5}])").at(0).index, 2);
    // The largest numbers any model has are accepted.
    EXPECT_EQ(decodeMixerFaders(
                  R"([{"id":"a","label":"A","kind":"fxSend","index":24,"busIndex":4},)"
                  R"({"id":"b","label":"B","kind":"bus","index":10},{"id":"m","label":"M","kind":"main","index":0}])")
                  .size(),
              3);

    // Nearly every list here opens with a valid fader, so an empty result proves that one bad
    // entry discards the whole list instead of just being skipped. Kinds are case-sensitive,
    // numbers must be JSON numbers (neither "1" nor true will do), and index limits depend on the
    // kind: 24 for inputs, 10 for buses, 4 for FX returns. A send also needs a busIndex from 1 to
    // 4.
    const std::vector<std::optional<QString>> empty = {
        std::nullopt,
        QString(),
        QStringLiteral("not json"),
        QStringLiteral(R"({"id":"a"})"),
        "[" + good + R"(,{"id":"x","label":"X","kind":"aux","index":1}])",
        "[" + good + ",1]",
        "[" + good + R"(,{"label":"X","kind":"bus","index":1}])",
        "[" + good + R"(,{"id":7,"label":"X","kind":"bus","index":1}])",
        "[" + good + R"(,{"id":"x","label":"X","kind":"bus","index":"1"}])",
        "[" + good + R"(,{"id":"x","label":"X","kind":"bus"}])",
        "[" + good + R"(,{"id":"x","label":"X","kind":"bus","index":1,"busIndex":"2"}])",
        "[" + good + R"(,{"id":"x","label":"X","kind":"bus","index":1,"customName":5}])",
        "[" + good + R"(,{"id":"x","label":"X","kind":"Bus","index":1}])",
        "[" + good + R"(,{"id":"x","label":"X","kind":"bus","index":1e300}])",
        "[" + good + R"(,{"id":"x","label":"X","kind":"bus","index":true}])",
        // Numbers no model has (fault: they reached the drivers' index - 1 and overflowed).
        "[" + good + R"(,{"id":"x","label":"X","kind":"input","index":-2147483648}])",
        "[" + good + R"(,{"id":"x","label":"X","kind":"input","index":0}])",
        "[" + good + R"(,{"id":"x","label":"X","kind":"input","index":25}])",
        "[" + good + R"(,{"id":"x","label":"X","kind":"bus","index":-2.7}])",
        "[" + good + R"(,{"id":"x","label":"X","kind":"bus","index":11}])",
        "[" + good + R"(,{"id":"x","label":"X","kind":"fxReturn","index":5}])",
        "[" + good + R"(,{"id":"x","label":"X","kind":"fxSend","index":3,"busIndex":0}])",
        "[" + good + R"(,{"id":"x","label":"X","kind":"fxSend","index":3,"busIndex":5}])",
        "[" + good + R"(,{"id":"x","label":"X","kind":"fxSend","index":3,"busIndex":-2147483648}])",
    };
    for (const auto& text : empty)
        EXPECT_TRUE(decodeMixerFaders(text).isEmpty()) << (text ? text->toStdString() : "<absent>");
}

// Fault: the drivers read hosts with the socket library's parser, which takes short and octal
// forms, so a typo or a leading zero silently meant another host.
TEST(MixerAddressTest, ReadsAddressesAsTheyAreWritten)
{
    // Leading zeros are read as decimal, so 010 is 10 and not octal 8. Comparing the parsed
    // address's own text shows which host was really understood.
    const std::vector<std::pair<QString, QString>> accepted = {
        {"192.168.1.010", "192.168.1.10"},
        {" 10.0.0.1 ", "10.0.0.1"},
        {"127.0.0.1", "127.0.0.1"},
        {"000.000.000.000", "0.0.0.0"},
        {"::1", "::1"},
        {"fe80::1:2", "fe80::1:2"},
    };
    for (const auto& [text, address] : accepted) {
        const auto parsed = parseMixerAddress(text);
        // Has to stop the test here, since the next line dereferences the result.
        ASSERT_TRUE(parsed) << text.toStdString();
        EXPECT_EQ(parsed->toString(), address);
    }
    for (const QString text : {"1", "127.1", "10.1.1", "0x7f.0.0.1", "0177.0.0.1", "192.168.1.256", "1.2.3.4.5",
                               "1..2.3", "mixer.local", "", "  ", "::g", "1.2.3.-4", "+1.2.3.4", "１.2.3.4"}) {
        EXPECT_FALSE(parseMixerAddress(text)) << text.toStdString();
    }
    EXPECT_EQ(invalidMixerAddressMessage("1"), "Invalid mixer IP address: \"1\"");
}

// Host names are accepted, but never one the resolver would read as a short or octal number.
TEST(MixerAddressTest, HostNamesAreAcceptedButNeverANumberInDisguise)
{
    // A label may start with digits, as in 18mixer, as long as it is not a number as a whole. One
    // trailing dot and surrounding spaces are also allowed.
    for (const QString text :
         {"localhost", "mixer.local", "mixer.local.", "XR18-5E-91-5A", "18mixer", " desk ", "a.b-c.d"})
        EXPECT_TRUE(isAcceptableMixerHost(text)) << text.toStdString();
    // "mixer.0x1f" is refused for its numeric last label, although the first is an ordinary name.
    // The rest break the label rules: underscore, hyphen at an edge, empty label, inner space or
    // non-ASCII letter.
    for (const QString text : {"1", "127.1", "0x7f000001", "0177.0.0.1", "10.1.1", "192.168.1.256", "mixer.0x1f",
                               "mixer_1", "-mixer", "mixer-", "a..b", ".", "", "mix er", "m\u00efxer", "1.2.3.4.5"})
        EXPECT_FALSE(isAcceptableMixerHost(text)) << text.toStdString();
}

}  // namespace
