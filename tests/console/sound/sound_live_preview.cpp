// Not a test: the Sound page on a real display, fed by the real shell (system audio through
// PulseAudio, so run it with PULSE_SERVER pointing at a private daemon) and a console connected to
// the X Air stand-in, which then moves faders and mutes as another client would. Saves one
// screenshot per size:   sound_live_preview [--soundcraft] <out-dir> [WxH ...]
// The X Air stand-in's /meters/1 batches light the input, bus and main meters; with --soundcraft
// the mixer is the Soundcraft Ui stand-in instead, whose meter frames light them. Last, the X Air
// stand-in is frozen (SIGSTOP) and one more screenshot shows the strips offline.
#include "console/audio/system_audio_state.h"
#include "console/main/vantorel_home_state.h"
#include "console/mixer/mixer_connection.h"
#include "console/mixer/standin_process.h"
#include "console/screens/home_screen.h"
#include "shell/app_delegate.h"
#include "support/controller_fixture.h"

#include <QApplication>
#include <QDir>
#include <QScreen>
#include <QStandardPaths>

using namespace vantorel;
using namespace vantorel::console;

namespace {
void pump(int ms)
{
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired())
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

MixerFaderDefinition fader(const char* id, const char* label, MixerFaderKind kind, int index,
                           std::optional<QString> customName = std::nullopt)
{
    return {QString::fromUtf8(id), QString::fromUtf8(label), kind, index, 0, std::move(customName)};
}
}  // namespace

int main(int argc, char** argv)
{
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    const bool soundcraft = args.removeAll(QStringLiteral("--soundcraft")) > 0;
    const QString out = args.isEmpty() ? QStringLiteral(".") : args.takeFirst();
    QDir().mkpath(out);
    QStringList sizes = args;
    if (sizes.isEmpty())
        sizes = {QStringLiteral("1920x1080"), QStringLiteral("1280x800")};

    vtest::StandInProcess xair(soundcraft ? QStringLiteral("soundcraft-standin") : QStringLiteral("xair-standin"),
                               {QStringLiteral("--port"), QStringLiteral("0")});
    if (!xair.running()) {
        fprintf(stderr, "sound_live_preview: the mixer stand-in did not start\n");
        return 1;
    }
    vtest::ControllerFixture fixture;
    const MixerFaderList faders = {
        fader("main", "Main L/R", MixerFaderKind::main, 0),
        fader("input_1", "Channel 1", MixerFaderKind::input, 1, QStringLiteral("Lead vocal")),
        fader("input_2", "Channel 2", MixerFaderKind::input, 2, QStringLiteral("Piano")),
        fader("input_3", "Channel 3", MixerFaderKind::input, 3),
        fader("input_4", "Channel 4", MixerFaderKind::input, 4, QStringLiteral("Playback from QLab & video")),
        fader("bus_1", "Bus 1", MixerFaderKind::bus, 1),
        fader("fx_return_1", "FX Return 1", MixerFaderKind::fxReturn, 1),
    };
    fixture.settings->setString(QStringLiteral("mixer_model"),
                                soundcraft ? QStringLiteral("soundcraftUi24R") : QStringLiteral("behringerXr18"));
    fixture.settings->setString(QStringLiteral("mixer_host"), QStringLiteral("127.0.0.1"));
    fixture.settings->setInt(QStringLiteral("mixer_port"), xair.port);
    fixture.settings->setString(QStringLiteral("mixer_faders"), encodeMixerFaders(faders));

    shell::AppDelegate delegate;
    delegate.registerSystemAudioChannel(&fixture.messenger);
    VantorelHomeState& state = fixture.start(true);
    state.setDisplayTitle(QStringLiteral("EVENING PERFORMANCE"));
    state.selectPage(1);
    HomeScreen screen(state);
    screen.setWindowFlag(Qt::FramelessWindowHint);
    screen.move(0, 0);

    // Another client at the desk: levels and a mute arrive as pushes to the subscribed console.
    const QStringList moves = {
        QStringLiteral("set /lr/mix/fader 0.82"),    QStringLiteral("set /ch/01/mix/fader 0.68"),
        QStringLiteral("set /ch/02/mix/fader 0.55"), QStringLiteral("set /ch/03/mix/fader 0.0"),
        QStringLiteral("set /ch/03/mix/on 0"),       QStringLiteral("set /ch/04/mix/fader 0.91"),
        QStringLiteral("set /bus/1/mix/fader 0.35"), QStringLiteral("set /rtn/1/mix/fader 0.5"),
    };
    for (const QString& size : sizes) {
        const QStringList wh = size.split(QLatin1Char('x'));
        const int w = wh[0].toInt(), h = wh[1].toInt();
        screen.resize(w, h);
        screen.show();
        pump(1500);
        if (!soundcraft)
            for (const QString& move : moves)
                xair.command(move);
        state.systemAudio->refreshSystemAudio();
        pump(1500);
        QGuiApplication::primaryScreen()
            ->grabWindow(0, 0, 0, w, h)
            .save(out + (soundcraft ? QStringLiteral("/sound-soundcraft-") : QStringLiteral("/sound-")) + size
                  + QStringLiteral(".png"));
        fprintf(stderr, "sound_live_preview: %s connected=%d device=%s message=%s\n", qPrintable(size),
                int(state.mixer->mixerConnected), qPrintable(state.systemAudio->systemAudioDeviceName),
                qPrintable(state.systemAudio->systemAudioMessage));
    }
    if (!soundcraft) {
        xair.pause();
        pump(3500);
        const QStringList wh = sizes.last().split(QLatin1Char('x'));
        QGuiApplication::primaryScreen()
            ->grabWindow(0, 0, 0, wh[0].toInt(), wh[1].toInt())
            .save(out + QStringLiteral("/sound-offline-") + sizes.last() + QStringLiteral(".png"));
        fprintf(stderr, "sound_live_preview: frozen mixer connected=%d message=%s\n", int(state.mixer->mixerConnected),
                qPrintable(state.mixer->mixerStatusMessage));
    }
    return 0;
}
