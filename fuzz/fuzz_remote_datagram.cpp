// libFuzzer target: one datagram through the message loop's decisions: the reader, the passcode
// check with its guessing budget, and the validation of commands.
#include "shell/remote/remote_command_dispatcher.h"
#include "shell/remote/remote_datagram_handler.h"
#include "shell/remote/remote_passcode_guard.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace vantorel::shell;
    static std::int64_t now = 0;
    static RemotePasscodeGuard guard([] { return now; });
    now += 1000;
    const QByteArray datagram(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    // Half the inputs run without a passcode, so commands get past the check.
    const QString passcode = size % 2 ? QStringLiteral("1234") : QString();
    const auto verdict = RemoteDatagramHandler::classify(datagram, guard, passcode, QStringLiteral("127.0.0.1"));
    if (verdict.outcome == RemoteDatagramHandler::Outcome::command) {
        const auto plan = RemoteCommandDispatcher::plan(verdict.message);
        if (plan.route == RemoteCommandDispatcher::Route::qlabQueue)
            (void)RemoteCommandDispatcher::fieldsError(verdict.message);
        if (plan.route == RemoteCommandDispatcher::Route::answerNow && !plan.answer.is_object())
            __builtin_trap();
    }
    return 0;
}
