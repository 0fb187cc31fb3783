/*
 * Carries SIGTERM and SIGINT out of the signal handler into the Qt event loop. The handler writes
 * the signal number as one byte into a process-wide socket pair, and a notifier on the other end
 * reads it and emits terminationRequested().
 */
#include "shell/termination_signals.h"

#include <QByteArray>
#include <QSocketNotifier>
#include <QtGlobal>

#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vantorel::shell {

namespace {
int signalPipe[2] = {-1, -1};

void onSignal(int number)
{
    const unsigned char byte = static_cast<unsigned char>(number);
    // Only async-signal-safe work here.
    [[maybe_unused]] auto n = ::write(signalPipe[1], &byte, 1);
}
}  // namespace

TerminationSignals::TerminationSignals(QObject* parent)
    : QObject(parent)
{
    // The pair outlives the object, so a later instance reuses it; -1 means it is not made yet.
    if (signalPipe[0] < 0 && ::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0)
        return;
    ::fcntl(signalPipe[1], F_SETFL, O_NONBLOCK);
    _notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, this);
    connect(_notifier, &QSocketNotifier::activated, this, [this] {
        unsigned char byte = 0;
        if (::read(signalPipe[0], &byte, 1) == 1)
            emit terminationRequested(byte);
    });
    // Installed last, so that onSignal() has a descriptor to write to from the first signal on.
    struct sigaction action { };
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}

bool TerminationSignals::someoneCanAnswer(int signalNumber)
{
    if (signalNumber != SIGTERM)
        return false;
    // Either variable is enough: a session type of "tty" still counts when DESKTOP_SESSION is set.
    const QByteArray session = qgetenv("XDG_SESSION_TYPE");
    return session == "x11" || session == "wayland" || !qgetenv("DESKTOP_SESSION").isEmpty();
}

TerminationSignals::~TerminationSignals()
{
    ::signal(SIGTERM, SIG_DFL);
    ::signal(SIGINT, SIG_DFL);
}

}  // namespace vantorel::shell
