// Renders the home screen with a demo show into PNG files, for looking at the layout without a
// display: screens_preview <out-dir> [WxH ...]
#include "console/main/vantorel_home_state.h"
#include "console/qlab/qlab_control.h"
#include "console/screens/home_screen.h"
#include "support/controller_fixture.h"

#include <QApplication>
#include <QDir>
#include <QStandardPaths>

using namespace vantorel::console;

namespace {
// Writes straight into the QLab control's fields, with no bridge involved. It runs before
// HomeScreen is built, so that the first showing already draws the demo data.
void fillDemo(VantorelHomeState& s)
{
    s.setDisplayTitle(QStringLiteral("WINTER GALA 2026"));
    // Plain text, not derived from the list below: change the count here along with the number of
    // active cues.
    s.qlab->qlabStatus = QStringLiteral("Connected • 3 active cues");
    // The three differ where the layout has to cope: the second has no number, the third is
    // paused, has a long name and no percent, and its 3725 seconds come to 1 h 2 min 5 s.
    s.qlab->activeCues = {
        Json{{"number", "12"},
             {"name", "Walk-in music"},
             {"type", "Audio"},
             {"elapsed", 75.9},
             {"percent", 0.426},
             {"paused", false},
             {"uniqueID", "A"},
             {"listName", ""}},
        Json{{"number", ""},
             {"name", "House lights to half"},
             {"type", "Light"},
             {"elapsed", 3.2},
             {"percent", 0.8},
             {"paused", false},
             {"uniqueID", "B"},
             {"listName", ""}},
        Json{{"number", "40"},
             {"name", "Wait for the stage manager's call before the preshow"},
             {"type", "Group"},
             {"elapsed", 3725},
             {"paused", true},
             {"uniqueID", "C"},
             {"listName", ""}},
    };
    s.qlab->selectedCue
        = Json{{"selected", true},
               {"number", "7"},
               {"name", "Preshow announcement"},
               {"type", "Memo"},
               {"notes", "Wait for front of house clearance.\nThen fire cue 8 on the stage manager's call."},
               {"uniqueID", "D"},
               {"displayName", "Preshow announcement"}};
    s.editMainCueLists(
        [&](MainCueLists l) { l.transport[QStringLiteral("MAIN SHOW")] = configuration::fullTransportSet(); });
    s.editMainCueLists([&](MainCueLists l) {
        l.categories = {QStringLiteral("MAIN SHOW"), QStringLiteral("PRESHOW"), QStringLiteral("EFFECTS")};
    });
    // The first three have no colour and so take one from the cycle, which gives green, cyan and
    // yellow at positions 0 to 2; the last two bring their own.
    s.editMainCueLists([&](MainCueLists l) {
        l.buttons = {
            {QStringLiteral("START PRESHOW"), QStringLiteral("1"), std::nullopt, QStringLiteral("MAIN SHOW"),
             std::nullopt},
            {QStringLiteral("HOUSE TO HALF"), QStringLiteral("2"), std::nullopt, QStringLiteral("MAIN SHOW"),
             std::nullopt},
            {QStringLiteral("ACT ONE"), QStringLiteral("3"), std::nullopt, QStringLiteral("MAIN SHOW"), std::nullopt},
            {QStringLiteral("INTERVAL"), QStringLiteral("4"), QStringLiteral("0xFF2196F3"), QStringLiteral("MAIN SHOW"),
             std::nullopt},
            {QStringLiteral("BOWS"), QStringLiteral("5"), QStringLiteral("0xFFE00000"), QStringLiteral("MAIN SHOW"),
             std::nullopt},
        };
    });
}
}  // namespace

int main(int argc, char** argv)
{
    // Qt picks its platform plugin while QApplication is being built, so this has to come first. A
    // value already set wins, which lets the same program run on a real display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    QDir().mkpath(out);
    QStringList sizes;
    // Sizes start at the second argument, so giving one means giving the output directory too.
    for (int i = 2; i < argc; ++i)
        sizes << QString::fromLocal8Bit(argv[i]);
    if (sizes.isEmpty())
        sizes = {QStringLiteral("1920x1080"), QStringLiteral("1280x800"), QStringLiteral("700x900")};

    vtest::ControllerFixture fixture;
    VantorelHomeState& state = fixture.start(false);
    fillDemo(state);
    HomeScreen screen(state);
    // One screen is resized through all sizes, so each layout after the first is reached by a
    // resize and not by a fresh start. Every size yields three pictures.
    for (const QString& size : sizes) {
        const QStringList wh = size.split(QLatin1Char('x'));
        screen.resize(wh[0].toInt(), wh[1].toInt());
        screen.show();
        // Page 0 is selected again because the previous size left page 2 showing. Events are
        // processed before the grab so that updates queued by the selection are in the picture.
        for (int view : {0, 1}) {
            state.selectPage(0);
            state.selectCueMonitorView(view);
            QApplication::processEvents();
            screen.grab().save(out + QStringLiteral("/qlab-%1-view%2.png").arg(size).arg(view));
        }
        state.selectPage(2);
        QApplication::processEvents();
        screen.grab().save(out + QStringLiteral("/announcements-%1.png").arg(size));
    }
    return 0;
}
