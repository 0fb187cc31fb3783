// Shows the home screen on a real display, fed by the real QLab bridge talking to a running
// QLab stand-in, fires a few cues of its demo show and saves screenshots of the screen:
//   screens_live_preview <stand-in port> <out-dir> [WxH ...]
// The console's own launch screen is skipped: the home screen is shown directly. With
// VANTOREL_PREVIEW_FREEZE_PID set to the stand-in's pid, it is last stopped (SIGSTOP) and the QLab
// page shot again while its data is old (qlab-frozen-amber) and once QLab is lost (qlab-frozen-red).
#include "console/main/vantorel_home_state.h"
#include "console/qlab/qlab_control.h"
#include "console/screens/home_screen.h"
#include "shell/app_delegate.h"
#include "shell/qlab/qlab_direct_bridge.h"
#include "support/controller_fixture.h"

#include <QApplication>
#include <QDir>
#include <QScreen>
#include <QStandardPaths>

#include <signal.h>

using namespace vantorel;
using namespace vantorel::console;

namespace {
const QString kEvening = QStringLiteral("8C1F3A52-6D1E-4B8A-9E27-0F5D2C9B7A11");

// Must run after the fixture has started the controller and before any cue is fired: the firing
// loop in main looks its cues up among the buttons set here.
void setUpShow(VantorelHomeState& s)
{
    s.setDisplayTitle(QStringLiteral("EVENING PERFORMANCE"));
    s.setQLabWorkspaceID(kEvening);
    // The callback gets its MainCueLists by value and returns nothing, so an edit lasts only
    // because the members of l refer to lists shared with the controller.
    s.editMainCueLists([&](MainCueLists l) {
        l.categories = {QStringLiteral("MAIN SHOW"), QStringLiteral("PRESHOW"), QStringLiteral("INTERVAL")};
    });
    s.selectCategory(QStringLiteral("MAIN SHOW"));
    s.editMainCueLists(
        [&](MainCueLists l) { l.transport[QStringLiteral("MAIN SHOW")] = configuration::fullTransportSet(); });
    // PRESHOW gets two transport commands against MAIN SHOW's full set; INTERVAL gets no entry
    // here and is given an empty one later in main.
    s.editMainCueLists([&](MainCueLists l) {
        l.transport[QStringLiteral("PRESHOW")] = {QStringLiteral("go"), QStringLiteral("hardStop")};
    });
    const auto b = [](const char* label, const char* cue, std::optional<QString> color, const char* category) {
        return MainCueButton{QString::fromUtf8(label), QString::fromUtf8(cue), std::move(color),
                             QString::fromUtf8(category), std::nullopt};
    };
    // Eight of the nine buttons are in MAIN SHOW: qlabGridShape makes that 3 columns by 3 rows, or
    // 2 by 4 when compact. INTERVAL keeps a single button. A button without a colour takes one
    // from the cycle by its position.
    s.editMainCueLists([&](MainCueLists l) {
        l.buttons = {
            b("HOUSE TO HALF", "1", std::nullopt, "MAIN SHOW"),
            b("START PRESHOW", "2", std::nullopt, "MAIN SHOW"),
            b("OVERTURE", "3", std::nullopt, "MAIN SHOW"),
            b("CURTAIN UP", "3.5", QStringLiteral("0xFF2196F3"), "MAIN SHOW"),
            b("STORM RUMBLE", "4", QStringLiteral("0xFFE58A28"), "MAIN SHOW"),
            b("STORM OUT", "5", std::nullopt, "MAIN SHOW"),
            b("SKYLINE PROJECTION", "6", QStringLiteral("0xFF7B1FA2"), "MAIN SHOW"),
            b("INTERVAL MUSIC", "A_7-b", std::nullopt, "INTERVAL"),
            b("BOWS", "8", QStringLiteral("0xFFE00000"), "MAIN SHOW"),
        };
    });
    // Shared lists are refilled in place: the by-category map holds the same ones.
    s.editAnnouncementLists([&](AnnouncementLists l) {
        *l.buttonsFor(configuration::kShowStops)
            = {{QStringLiteral("WEATHER"), QStringLiteral("S1"), QString()},
               {QStringLiteral("TECHNICAL"), QStringLiteral("S2"), QString()},
               {QStringLiteral("MEDICAL EMERGENCY"), QStringLiteral("S3"), QString()},
               {QStringLiteral("RESUME SHOW"), QStringLiteral("S4"), QString()}};
    });
    s.editAnnouncementLists([&](AnnouncementLists l) {
        *l.buttonsFor(configuration::kShowDelays) = {{QStringLiteral("FIVE MINUTES"), QStringLiteral("D1"), QString()},
                                                     {QStringLiteral("LATE START"), QStringLiteral("D2"), QString()}};
    });
}

// Keeps the event loop turning for the given time, so timers, replies and repaints go on; a plain
// sleep would hold them all up. processEvents returns as soon as nothing is pending, hence the
// loop up to the deadline.
void pump(int ms)
{
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired())
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}
}  // namespace

int main(int argc, char** argv)
{
    // Comes before anything looks up a standard path, so settings land in Qt's test locations and
    // not among the user's own.
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    // Counted after QApplication is built, because that removes the options Qt knows, such as
    // -platform, from argc and argv.
    if (argc < 3) {
        fprintf(stderr, "usage: screens_live_preview <stand-in port> <out-dir> [WxH ...]\n");
        return 2;
    }
    const int port = QString::fromLocal8Bit(argv[1]).toInt();
    const QString out = QString::fromLocal8Bit(argv[2]);
    QDir().mkpath(out);
    QStringList sizes;
    for (int i = 3; i < argc; ++i)
        sizes << QString::fromLocal8Bit(argv[i]);
    if (sizes.isEmpty())
        sizes = {QStringLiteral("1920x1080"), QStringLiteral("1280x800"), QStringLiteral("700x900")};

    vtest::ControllerFixture fixture;
    shell::AppDelegate delegate;
    // The port is stored and the channel registered before start, so both are in place when the
    // controller comes up.
    fixture.settings->setInt(QStringLiteral("qlab_port"), port);
    delegate.registerQLabDirectChannel(&fixture.messenger);
    VantorelHomeState& state = fixture.start(true);
    setUpShow(state);

    // Picked by cue number, not by label or place in the list. Each trigger is awaited before the
    // next, so the cues start in list order: 2, 3, 4, 6.
    for (const MainCueButton& button : state.mainCueButtons())
        if (button.cue == QLatin1String("2") || button.cue == QLatin1String("3") || button.cue == QLatin1String("4")
            || button.cue == QLatin1String("6"))
            vtest::await(state.qlab->triggerMainCue(button));

    HomeScreen screen(state);
    // The pictures are cut from the display's top left corner, so a title bar or another position
    // would shift the screen out of them.
    screen.setWindowFlag(Qt::FramelessWindowHint);
    screen.move(0, 0);
    for (const QString& size : sizes) {
        // A size needs a lower-case x between two numbers: 1280x800 gives w 1280 and h 800. The
        // text itself also ends up in the file name.
        const QStringList wh = size.split(QLatin1Char('x'));
        const int w = wh[0].toInt(), h = wh[1].toInt();
        screen.resize(w, h);
        screen.show();
        const auto shot = [&](const QString& name) {
            pump(2500);  // two or three monitor polls
            QGuiApplication::primaryScreen()
                ->grabWindow(0, 0, 0, w, h)
                .save(out + QLatin1Char('/') + name + QLatin1Char('-') + size + QStringLiteral(".png"));
        };
        // The page and view are chosen afresh for each size, since the previous pass ended on page
        // 2 with view 1.
        state.selectPage(0);
        state.selectCueMonitorView(0);
        state.qlab->refreshActiveCues();
        shot(QStringLiteral("qlab-active"));
        state.selectCueMonitorView(1);
        shot(QStringLiteral("qlab-selected"));
        state.selectPage(2);
        shot(QStringLiteral("announcements"));
    }
    // Taken at the last size of the list, which the window still has. With an empty transport list
    // and one button, the page is seen at its barest.
    state.selectPage(0);
    state.selectCategory(QStringLiteral("INTERVAL"));
    state.editMainCueLists([&](MainCueLists l) { l.transport[QStringLiteral("INTERVAL")] = {}; });
    state.selectCueMonitorView(0);
    pump(1500);
    QGuiApplication::primaryScreen()
        ->grabWindow(0, 0, 0, screen.width(), screen.height())
        .save(out + QStringLiteral("/qlab-interval-no-transport.png"));

    // Set to true only when the variable exists and reads as a number. The test for a positive pid
    // matters as well: kill takes 0 or a negative number as a whole group of processes.
    bool frozen = false;
    const int freezePid = qEnvironmentVariableIntValue("VANTOREL_PREVIEW_FREEZE_PID", &frozen);
    if (frozen && freezePid > 0) {
        state.selectCategory(QStringLiteral("MAIN SHOW"));
        pump(1500);
        ::kill(freezePid, SIGSTOP);
        // Unlike the shot above, this one does not wait: the age of the data at each picture is
        // set by the pump calls between them.
        const auto shot = [&](const QString& name) {
            QGuiApplication::primaryScreen()
                ->grabWindow(0, 0, 0, screen.width(), screen.height())
                .save(out + QLatin1Char('/') + name + QStringLiteral(".png"));
            fprintf(stderr, "screens_live_preview: %s: %s\n", qPrintable(name), qPrintable(state.qlab->qlabStatus));
        };
        pump(3000);  // past two polls, before QLab counts as lost
        shot(QStringLiteral("qlab-frozen-amber"));
        // Adds to the 3 seconds already passed, so the red picture is taken about 8 seconds after
        // the stop.
        pump(5000);
        shot(QStringLiteral("qlab-frozen-red"));
        ::kill(freezePid, SIGCONT);
    }
    return 0;
}
