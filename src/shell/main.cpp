#include "channels/log.h"
#include "channels/number_locale.h"
#include "shell/app_delegate.h"
#include "shell/document_handoff.h"
#include "shell/main_kestrow_window.h"
#include "shell/termination_signals.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QFileOpenEvent>

namespace {
// Files opened from the macOS Finder arrive as events; on Linux they come as arguments.
class FileOpenFilter : public QObject {
public:
    explicit FileOpenFilter(vantorel::shell::AppDelegate& delegate)
        : _delegate(delegate)
    {
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::FileOpen) {
            _delegate.openFiles({static_cast<QFileOpenEvent*>(event)->file()});
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    vantorel::shell::AppDelegate& _delegate;
};

void describeCommandLine(QCommandLineParser& parser)
{
    parser.setApplicationDescription(QStringLiteral("Full-screen operator console for live shows."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("files"), QStringLiteral("Show files (.vtl) to open."),
                                 QStringLiteral("[files...]"));
}

// --help and --version answer without a display: a user asking over SSH, or a package test,
// has none, and the window system is only asked for one once the console is to be shown.
// Anything else (Qt's own options such as -platform) is left for QApplication to read.
void answerWithoutWindow(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    QCommandLineParser parser;
    describeCommandLine(parser);
    if (!parser.parse(arguments))
        return;
    if (parser.isSet(QStringLiteral("version")) || parser.isSet(QStringLiteral("help"))) {
        // A core application names the program in the help text; both answers exit.
        QCoreApplication core(argc, argv);
        parser.process(core);
    }
}
}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication::setApplicationName(QStringLiteral("Vantorel"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VANTOREL_VERSION));
    answerWithoutWindow(argc, argv);
    // For as long as a show runs the console repaints a few small lines a second. Handed to an X
    // server through shared memory, each of those paints first waits for the server to confirm
    // it has read the last one: a round trip that puts this program to sleep and wakes it again,
    // every second. Sent over the connection, the same few kilobytes need no answer; a repaint
    // of a whole 1920×1080 screen costs about 1.7 ms more that way. A setting of the variable in
    // the environment, even an empty one (shared memory on), is left as it is.
    if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM"))
        qputenv("QT_XCB_NO_MITSHM", "1");
    QApplication app(argc, argv);
    vantorel::channels::useLocaleIndependentNumbers();
    QApplication::setApplicationName(QStringLiteral("Vantorel"));
    QApplication::setOrganizationName(QString());
    QApplication::setApplicationDisplayName(QStringLiteral("Vantorel"));
    QApplication::setDesktopFileName(QStringLiteral("vantorel"));
    QApplication::setQuitOnLastWindowClosed(true);

    // What QApplication left after taking its own options: an unknown option is an error here.
    QCommandLineParser parser;
    describeCommandLine(parser);
    parser.process(app);
    const QStringList paths = parser.positionalArguments();

    vantorel::shell::DocumentHandoff handoff;
    if (handoff.handToRunningInstance(paths, 1000)) {
        vantorel::log::native(QStringLiteral("Vantorel: Handed %1 file(s) to the running program.").arg(paths.size()));
        return 0;
    }
    handoff.listen();

    vantorel::shell::AppDelegate delegate;
    FileOpenFilter fileOpen(delegate);
    app.installEventFilter(&fileOpen);

    auto* window = new vantorel::shell::MainKestrowWindow(&delegate);
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    delegate.setMainWindow(window);
    window->awakeFromNib();
    window->show();
    delegate.applicationDidFinishLaunching();
    delegate.openFiles(paths);

    QObject::connect(&handoff, &vantorel::shell::DocumentHandoff::pathsReceived, &delegate,
                     [&delegate, window](const QStringList& received) {
                         delegate.openFiles(received);
                         window->raise();
                         window->activateWindow();
                     });

    vantorel::shell::TerminationSignals termination;
    QObject::connect(
        &termination, &vantorel::shell::TerminationSignals::terminationRequested, window, [window](int signalNumber) {
            vantorel::log::native(QStringLiteral("Vantorel: Termination requested; closing."));
            window->terminationRequested(vantorel::shell::TerminationSignals::someoneCanAnswer(signalNumber));
        });

    const int code = app.exec();
    // Longer than the sound server's request time-out, so a volume poll under way can answer.
    window->finishCallsInFlight(std::chrono::milliseconds(2000));
    delete window;
    return code;
}
