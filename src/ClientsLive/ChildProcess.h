#pragma once

#include "Core/CancellationToken.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace quorin {

// One run of a program in a child process that its caller can end at any
// moment: `input` goes to the program's standard input (then end of file),
// its standard output is read back, and the run ends when the program has
// exited. Standard error is the caller's. No other descriptor is inherited,
// signal handling and the signal mask start from their defaults.
//
// The program is started by its path, never looked up in PATH. A cancelled
// token, or more output than the caller takes, ends the program with SIGKILL;
// every child is reaped before run() returns. The token is looked at every
// 50 ms. Blocking, any thread: keep it off the GUI thread.
class ChildProcess {
public:
    struct Result {
        enum class End {
            exited,         // `exitCode` holds its status
            killedBySignal, // `signal` holds the signal (a crash)
            cancelled,      // the token was cancelled: killed, or never started
            tooMuchOutput,  // killed after writing more than the caller takes
            notStarted,     // `error` says why (e.g. no such program)
            failed,         // the connection to the child failed; `error` says how
        };
        End end = End::failed;
        int exitCode = -1;
        int signal = 0;
        QByteArray output;
        QString error;
    };

    static Result run(const QString &program, const QStringList &arguments, const QByteArray &input,
                      qsizetype maxOutputBytes, const CancellationToken &cancel);
};

} // namespace quorin
