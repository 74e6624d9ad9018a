#pragma once

#include "Core/ByteSource.h"
#include "Core/CancellationToken.h"
#include "Core/Clock.h"
#include "Core/FileDescriptor.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <sys/types.h>

namespace quorin {

// A program running in a child process that answers requests on its standard
// input with replies on its standard output, one at a time, and that its
// owner can end at any moment. Standard error is the caller's. No other
// descriptor is inherited, signal handling and the signal mask start from
// their defaults.
//
// The program is started by its path, never looked up in PATH. A cancelled
// token, a reply the caller refuses or a broken connection ends the program
// with SIGKILL, and so does the object's destruction; every child is reaped
// (no zombie), and so does a passed deadline. The token and the deadline are
// looked at every 50 ms. Blocking, one thread at a time: keep it off the GUI
// thread.
class ChildProcess {
public:
    struct Started {
        std::unique_ptr<ChildProcess> child; // nothing when it could not start
        QString error;                       // why not (e.g. no such program)
    };
    static Started start(const QString &program, const QStringList &arguments);

    ~ChildProcess();
    ChildProcess(const ChildProcess &) = delete;
    ChildProcess &operator=(const ChildProcess &) = delete;

    pid_t pid() const { return m_pid; }

    // Whether the program still runs and has written nothing since its last
    // reply: one that ended, closed its output or wrote out of turn is not
    // fit for another request. Never blocks.
    bool idle();

    // Given all the program has written for a request so far, whether it is a
    // whole reply yet.
    enum class Framing { more, whole, refused };
    using ReplyFraming = std::function<Framing(const QByteArray &output)>;

    struct Result {
        enum class End {
            replied,        // `output` is a whole reply; the program goes on
            exited,         // it ended before a whole reply; `exitCode` holds its status
            killedBySignal, // it ended by `signal` before a whole reply (a crash)
            cancelled,      // the token was cancelled: killed
            timedOut,       // the deadline passed first: killed
            refused,        // `output` was refused by the framing: killed
            failed,         // the connection to the program failed; `error` says how
        };
        End end = End::failed;
        int exitCode = -1;
        int signal = 0;
        QByteArray output;
        QString error;
        // Whether the program read the whole request before it replied; one
        // that did not is out of step with its requests.
        bool requestTaken = false;
    };

    // The instant of `clock`'s uptime by which an exchange must be over.
    struct Deadline {
        std::shared_ptr<Clock> clock;
        Clock::Duration uptime;
    };

    // Writes the request (its pieces one after the other, each read a part
    // at a time) while reading the reply until `framing` calls it whole or
    // refuses it, the program ends, `cancel` is cancelled or the deadline
    // passes. A piece that cannot be read ends the program (`failed`). After
    // anything but `replied`, the program is no longer running.
    Result exchange(const QList<ByteSource> &request, const ReplyFraming &framing, const CancellationToken &cancel,
                    const std::optional<Deadline> &deadline = std::nullopt);

private:
    ChildProcess(pid_t pid, FileDescriptor socket);

    std::optional<int> ended();
    void kill();

    pid_t m_pid;
    FileDescriptor m_socket;
};

} // namespace quorin
