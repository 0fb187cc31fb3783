// The Soundcraft driver and stand-in checked from outside, against a public client library for
// Soundcraft Ui mixers written for real hardware (installed by scripts/install-deps under build/,
// never part of this repository; soundcraft_library_check.cjs runs it): the library drives our
// stand-in, reads the same state bytes as our driver, and decodes the real mixers' meter frames
// it ships, which our driver and our stand-in's frames must match.
#include "console/mixer/soundcraft_ui_websocket_driver.h"
#include "driver_test_support.h"
#include "standin_process.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QWebSocket>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace {

using namespace vantorel::console;
using vtest::awaitOrThrow;
using vtest::pumpUntil;
using vtest::mixer::fader;
using vtest::mixer::fastTiming;
using vtest::mixer::Recorder;

QString libraryDir()
{
    const QString fromEnvironment = qEnvironmentVariable("VANTOREL_SOUNDCRAFT_LIBRARY");
    return fromEnvironment.isEmpty() ? QStringLiteral(VANTOREL_SOUNDCRAFT_LIBRARY) : fromEnvironment;
}

// The script's JSON answer, or a failure that says what is missing.
QJsonObject library(QStringList arguments)
{
    const QString node = QStringLiteral(VANTOREL_NODE);
    if (node.isEmpty() || !QFileInfo(libraryDir() + QStringLiteral("/package.json")).exists()) {
        ADD_FAILURE() << "Node.js or the client library is missing (" << libraryDir().toStdString()
                      << "): run scripts/install-deps";
        return {};
    }
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(node, QStringList{QStringLiteral(VANTOREL_SOUNDCRAFT_CHECK_SCRIPT), libraryDir()} + arguments);
    if (!process.waitForFinished(30000) || process.exitCode() != 0) {
        ADD_FAILURE() << "the library check " << arguments.join(' ').toStdString() << " failed";
        return {};
    }
    return QJsonDocument::fromJson(process.readAllStandardOutput()).object();
}

// The last value each callback reported, by event kind and fader id.
struct Latest {
    std::map<QString, double> level, meter;
    std::map<QString, bool> mute, link;
    bool synced = false;
    MixerDriverCallbacks callbacks()
    {
        MixerDriverCallbacks c;
        c.onFaderLevel = [this](const QString& id, double v) { level[id] = v; };
        c.onMuteState = [this](const QString& id, bool m) { mute[id] = m; };
        c.onStereoLink = [this](const QString& id, bool l) { link[id] = l; };
        c.onMeterLevel = [this](const QString& id, double v) { meter[id] = v; };
        c.onSynced = [this] { synced = true; };
        return c;
    }
};

// A driver that never reached a mixer, for lines and frames handed to it directly.
void connectNowhere(SoundcraftUiWebSocketDriver& driver, MixerModel model, Latest& latest)
{
    try {
        awaitOrThrow(driver.connect({model, QStringLiteral("127.0.0.1"), QStringLiteral("/"), 1}, latest.callbacks()));
    } catch (const MixerError&) {
    }
}

TEST(SoundcraftLibraryCheck, TheLibraryDrivesOurStandIn)
{
    vtest::StandInProcess standIn(QStringLiteral("soundcraft-standin"), {"--port", "0", "--meter-ms", "100"});
    ASSERT_TRUE(standIn.running());
    // Set by one of the library's clients, read back by another: what the stand-in took.
    const QJsonObject read = library({QStringLiteral("drive"), QString::number(standIn.port)});
    EXPECT_EQ(read["model"].toString(), "ui24");
    EXPECT_EQ(read["input1"].toDouble(), 0.25);
    EXPECT_EQ(read["input2Mute"].toDouble(), 1);
    EXPECT_EQ(read["master"].toDouble(), 0.625);
    EXPECT_EQ(read["fxSend3to2"].toDouble(), 0.375);
    EXPECT_EQ(read["auxSend4to1"].toDouble(), 0.5);
    EXPECT_EQ(read["auxSend4to1Mute"].toDouble(), 1);

    // Our driver finds the same on the stand-in.
    SoundcraftUiWebSocketDriver driver(fastTiming());
    Latest latest;
    awaitOrThrow(
        driver.connect({MixerModel::soundcraftUi24R, QStringLiteral("127.0.0.1"), QStringLiteral("/"), standIn.port},
                       latest.callbacks()));
    for (const auto& f : {fader(MixerFaderKind::input, 1), fader(MixerFaderKind::input, 2),
                          fader(MixerFaderKind::main, 0), fader(MixerFaderKind::fxSend, 3, 2)})
        awaitOrThrow(driver.getFader(f));
    ASSERT_TRUE(pumpUntil([&] { return latest.synced; }));
    EXPECT_EQ(latest.level["input_1"], 0.25);
    EXPECT_TRUE(latest.mute["input_2"]);
    EXPECT_EQ(latest.level["main"], 0.625);
    EXPECT_EQ(latest.level["fx_send_3_2"], 0.375);
}

TEST(SoundcraftLibraryCheck, OurDriverReadsTheStateAsTheLibraryDoes)
{
    QTemporaryDir dir;
    QFile saved(dir.filePath("state"));
    ASSERT_TRUE(saved.open(QIODevice::WriteOnly));
    saved.write("i.0.mix 0.125\ni.1.mute 1\ni.5.mix 0.7529411764705882\ni.6.stereoIndex 0\ni.7.stereoIndex 1\n"
                "i.6.mix 0.3\ni.7.mute 1\nl.0.stereoIndex 0\nl.1.stereoIndex 1\nl.1.mix 0.9\na.2.mute 1\n"
                "a.9.mix 0.0625\nf.3.mix 0.2\nf.1.mute 1\ni.4.fx.2.value 0.44\ni.4.fx.2.mute 1\nm.mix 0.333\n");
    saved.close();
    vtest::StandInProcess standIn(QStringLiteral("soundcraft-standin"),
                                  {"--port", "0", "--link", "2", "--aux-link", "4", "--state", saved.fileName()});
    ASSERT_TRUE(standIn.running());
    const QJsonObject answer = library({QStringLiteral("state"), QString::number(standIn.port)});
    const QJsonArray lines = answer["lines"].toArray();
    const QJsonObject r = answer["readings"].toObject();
    ASSERT_GT(lines.size(), 900);
    ASSERT_EQ(r["model"].toString(), "ui24");
    // The main's parameters as the Ui24R has them: no mute among them.
    for (const auto& line : lines)
        EXPECT_FALSE(line.toString().startsWith(QStringLiteral("SETD^m.mute^")));

    SoundcraftUiWebSocketDriver driver(fastTiming());
    Latest latest;
    connectNowhere(driver, MixerModel::soundcraftUi24R, latest);
    for (const auto& f : availableMixerFaders(MixerModel::soundcraftUi24R))
        awaitOrThrow(driver.getFader(f));
    for (int n : {1, 2})
        awaitOrThrow(driver.getFader(fader(MixerFaderKind::auxInput, n)));
    // The same lines, several to a message as the mixer writes them.
    QStringList chunk;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        chunk << lines[i].toString();
        if (chunk.size() == 7 || i + 1 == lines.size())
            driver.handleMessage(QStringLiteral("3:::") + chunk.join('\n')), chunk.clear();
    }

    // A channel's level, mute and link as the library reads them, against ours.
    const auto compare = [&](const QJsonArray& channels, const QString& prefix, bool linkable) {
        for (qsizetype k = 0; k < channels.size(); ++k) {
            const QJsonObject c = channels[k].toObject();
            const QString id = prefix + QString::number(k + 1);
            SCOPED_TRACE(id.toStdString());
            EXPECT_EQ(latest.level[id], c["level"].toDouble());
            EXPECT_EQ(latest.mute[id], c["mute"].toDouble() >= 0.5);
            if (linkable) {
                const int s = c["stereoIndex"].toInt(-1);
                EXPECT_EQ(latest.link[id], s == 0 || s == 1);
            }
        }
    };
    compare(r["input"].toArray(), "input_", true);
    compare(r["aux"].toArray(), "bus_", true);
    compare(r["line"].toArray(), "aux_", true);
    compare(r["fxReturn"].toArray(), "fx_return_", false);
    EXPECT_EQ(latest.level["main"], r["master"].toDouble());
    const QJsonArray sends = r["fxSend"].toArray();
    for (qsizetype n = 0; n < sends.size(); ++n)
        compare(sends[n].toArray(), QStringLiteral("fx_send_%1_").arg(n + 1), false);
    // The state file's pairs and values did reach both readers.
    EXPECT_TRUE(latest.link["input_7"] && latest.link["bus_5"] && latest.link["aux_2"]);
    EXPECT_EQ(latest.level["input_6"], 0.7529411764705882);
}

// One frame from our stand-in, as a client receives it.
QByteArray standInFrame(const QStringList& arguments)
{
    vtest::StandInProcess standIn(QStringLiteral("soundcraft-standin"),
                                  QStringList{"--port", "0", "--meter-ms", "20"} + arguments);
    if (!standIn.running())
        return {};
    QWebSocket client;
    QByteArray frame;
    QObject::connect(&client, &QWebSocket::textMessageReceived, [&frame](const QString& m) {
        if (m.startsWith(QStringLiteral("3:::VU2^")))
            frame = QByteArray::fromBase64(m.mid(8).toLatin1());
    });
    client.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/").arg(standIn.port)));
    pumpUntil([&] { return !frame.isEmpty(); }, 3000);
    return frame;
}

TEST(SoundcraftLibraryCheck, MetersOfTheRealFramesAsTheLibraryReadsThem)
{
    const QJsonArray frames = library({QStringLiteral("frames")})["frames"].toArray();
    ASSERT_GE(frames.size(), 3);
    const auto postFader = [](const QJsonValue& v) { return std::min(1.0, v.toObject()["vuPostFader"].toDouble()); };
    const auto louder = [](const QJsonValue& v) {
        return std::min(1.0,
                        std::max(v.toObject()["vuPostFaderL"].toDouble(), v.toObject()["vuPostFaderR"].toDouble()));
    };
    for (const auto& value : frames) {
        const QJsonObject frame = value.toObject();
        SCOPED_TRACE(frame["name"].toString().toStdString());
        const QJsonArray header = frame["header"].toArray();
        const MixerModel model = header[0].toInt() == 24 ? MixerModel::soundcraftUi24R : MixerModel::soundcraftUi12;
        const auto& info = MixerModelInfo::of(model);
        // The model tables count what the real frame counts.
        EXPECT_EQ(header[0].toInt(), info.inputCount);
        EXPECT_EQ(header[1].toInt(), info.playerCount);
        EXPECT_EQ(header[3].toInt(), info.fxCount);
        EXPECT_EQ(header[4].toInt(), info.busCount);
        EXPECT_EQ(header[6].toInt(), info.lineInputCount);

        SoundcraftUiWebSocketDriver driver(fastTiming());
        Latest latest;
        connectNowhere(driver, model, latest);
        for (const auto& f : availableMixerFaders(model))
            awaitOrThrow(driver.getFader(f));
        for (int n = 1; n <= info.lineInputCount; ++n)
            awaitOrThrow(driver.getFader(fader(MixerFaderKind::auxInput, n)));
        driver.handleMeterFrame(frame["base64"].toString());

        const auto each = [&](const char* kind, const QString& prefix, auto level) {
            const QJsonArray channels = frame[QLatin1String(kind)].toArray();
            for (qsizetype k = 0; k < channels.size(); ++k) {
                const QString id = prefix + QString::number(k + 1);
                ASSERT_TRUE(latest.meter.count(id)) << id.toStdString();
                EXPECT_DOUBLE_EQ(latest.meter[id], level(channels[k])) << id.toStdString();
            }
        };
        each("input", "input_", postFader);
        each("aux", "bus_", postFader);
        each("line", "aux_", postFader);
        each("fx", "fx_return_", louder);
        EXPECT_DOUBLE_EQ(latest.meter["main"], louder(frame["master"]));
    }

    // Our stand-in's frames are laid out like the real ones: the same header and length, and each
    // block, at the place the header's counts and block sizes give it, ends with a flag byte as
    // the mixers' blocks do (0xF7 mostly, 0x77 or 0x76 at times; bits 4 to 6 always set). In the
    // quiet frames chosen here every other byte is a level near zero.
    const int blockSizes[7] = {6, 6, 7, 7, 5, 5, 6};
    const auto blockEnds = [&](const QByteArray& f) {
        QList<qsizetype> ends;
        qsizetype at = 8;
        for (int s = 0; s < 7; ++s)
            for (int k = 0; k < static_cast<unsigned char>(f[s]); ++k)
                ends << (at += blockSizes[s]) - 1;
        return ends;
    };
    for (const auto& frame :
         std::vector<std::pair<QString, QStringList>>{{"vuMsg24_1", {}}, {"vuMsg12_1", {"--model", "ui12"}}}) {
        // Plain references: clang 14, which the lint runs on, cannot capture a structured binding.
        const QString& name = frame.first;
        const QStringList& arguments = frame.second;
        SCOPED_TRACE(name.toStdString());
        const auto real = std::find_if(frames.begin(), frames.end(),
                                       [&](const QJsonValue& f) { return f.toObject()["name"].toString() == name; });
        ASSERT_NE(real, frames.end());
        const QByteArray expected = QByteArray::fromBase64(real->toObject()["base64"].toString().toLatin1());
        const QByteArray ours = standInFrame(arguments);
        ASSERT_EQ(ours.size(), expected.size());
        EXPECT_EQ(ours.first(8), expected.first(8));
        const auto ends = blockEnds(expected);
        ASSERT_EQ(ends.last(), expected.size() - 1);
        for (qsizetype end : ends) {
            EXPECT_EQ(expected[end] & 0x70, 0x70) << "real, byte " << end;
            EXPECT_EQ(ours[end] & 0x70, 0x70) << "ours, byte " << end;
        }
    }
}

}  // namespace
