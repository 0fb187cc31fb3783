#pragma once

#include "channels/value.h"
#include "shell/remote/remote_passcode_guard.h"

#include <QByteArray>
#include <QString>

namespace vantorel::shell {

// What one datagram from a device asks for, after the reader and the passcode check: the
// decision part of the message loop, free of sockets so it can be tested and fuzzed alone.
class RemoteDatagramHandler {
public:
    enum class Outcome {
        endFlow,       // empty, not JSON, or not an object: the flow ends without an answer
        unauthorized,  // wrong passcode, or the address is backing off
        hello,
        command,
        unsupported,
    };
    struct Verdict {
        Outcome outcome;
        channels::Value message;  // the parsed object, for hello and command
        // A registered flow sent a wrong passcode: it leaves the registry and is checked as a
        // stranger from then on.
        bool leavesRegistry = false;
    };

    // `passcode` is the one in force now; `address` the sender's, for its guessing budget.
    // A flow that is `registered` proved the passcode: its datagrams are checked against the
    // passcode alone, so strangers guessing from the same address (another port) cannot make the
    // address back off under it. The guessing budget counts only what flows not registered send.
    static Verdict classify(const QByteArray& datagram, RemotePasscodeGuard& guard, const QString& passcode,
                            const QString& address, bool registered = false);
};

}  // namespace vantorel::shell
