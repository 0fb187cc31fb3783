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
    };

    // `passcode` is the one in force now; `address` the sender's, for its guessing budget.
    // A flow that is `registered` proved the passcode: its datagrams are checked against the
    // passcode alone, so strangers guessing from other ports of its address, which make that
    // address back off, do not lock it out. A wrong passcode from it is booked like anyone's.
    static Verdict classify(const QByteArray& datagram, RemotePasscodeGuard& guard, const QString& passcode,
                            const QString& address, bool registered = false);
};

}  // namespace vantorel::shell
