/*
 * Runs a helper program whose standard input and output are both one end of a Unix socket pair,
 * and talks to it request by reply. The start() function spawns the program with a reset signal
 * state. exchange() streams the request from ByteSources in pieces of at most 1 MiB, while reading
 * the reply into one array until the caller's framing function says it is complete or refused.
 * Cancellation and the deadline are checked at least every 50 ms. On cancellation, timeout,
 * refusal, an unreadable source or a poll failure, the child is killed and reaped. A child that
 * exits on its own is reported with its exit code or signal.
 */
#include "ClientsLive/Helpers/ChildProcess.h"

#include <QFile>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// This is the process environment, which is passed unchanged to posix_spawn.
extern char **environ;

namespace quorin {

namespace {

using Result = ChildProcess::Result;
using End = Result::End;

// How often a waiting exchange looks at its token and its deadline.
constexpr int tokenPollMs = 50;
// This is the most that one send() or recv() call moves.
constexpr qsizetype chunkBytes = 64 * 1024;
// A request's bytes are read a piece of this size at a time: each read of a
// stored value walks its pages from the start.
constexpr qint64 readBytes = 1024 * 1024;

QString errorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

Result failure(End end, const QString &error)
{
    Result result;
    result.end = end;
    result.error = error;
    return result;
}

// A status of -1 leaves the result's end at its default value and only sets the error text.
Result finished(int status, QByteArray output)
{
    Result result;
    result.output = std::move(output);
    if (status == -1) {
        result.error = QStringLiteral("its exit status was lost");
    } else if (WIFEXITED(status)) {
        result.end = End::exited;
        result.exitCode = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.end = End::killedBySignal;
        result.signal = WTERMSIG(status);
    }
    return result;
}

// Starts the program with `socket` as its standard input and output.
int spawn(pid_t &pid, const QString &program, const QStringList &arguments, int socket)
{
    const QByteArray path = QFile::encodeName(program);
    std::vector<QByteArray> words{path};
    for (const QString &argument : arguments)
        words.push_back(argument.toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The same socket becomes both stdin and stdout. Stderr is inherited, and every other
    // descriptor above it is closed in the child.
    posix_spawn_file_actions_adddup2(&actions, socket, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, socket, STDOUT_FILENO);
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    sigset_t all;
    sigfillset(&all);
    // The child starts with no blocked signals and every signal at its default action, whatever
    // this process had set.
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    // posix_spawn returns its error number instead of setting errno.
    const int error = ::posix_spawn(&pid, path.constData(), &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return error;
}

} // namespace

ChildProcess::Started ChildProcess::start(const QString &program, const QStringList &arguments)
{
    // One socket for both directions: writes to it never raise SIGPIPE.
    int sockets[2];
    // CLOEXEC keeps our end of the pair out of every spawned child. The child's copies made by
    // dup2 do not carry the flag.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0)
        return {nullptr, errorText(errno)};
    FileDescriptor ours(sockets[0]);
    const FileDescriptor theirs(sockets[1]);
    // Non-blocking I/O keeps send() and recv() in exchange() from stalling the poll loop.
    if (::fcntl(ours.get(), F_SETFL, O_NONBLOCK) != 0)
        return {nullptr, errorText(errno)};
    pid_t pid = -1;
    if (const int error = spawn(pid, program, arguments, theirs.get()); error != 0)
        return {nullptr, errorText(error)};
    return {std::unique_ptr<ChildProcess>(new ChildProcess(pid, std::move(ours))), {}};
}

ChildProcess::ChildProcess(pid_t pid, FileDescriptor socket) : m_pid(pid), m_socket(std::move(socket))
{}

ChildProcess::~ChildProcess()
{
    kill();
}

std::optional<int> ChildProcess::ended()
{
    // A process that is not running reports -1, the lost-status value, so callers treat it as
    // ended.
    if (m_pid <= 0)
        return -1;
    int status = 0;
    pid_t reaped;
    do {
        reaped = ::waitpid(m_pid, &status, WNOHANG);
    } while (reaped < 0 && errno == EINTR);
    // A return of 0 from waitpid with WNOHANG means the child is still running.
    if (reaped == 0)
        return std::nullopt;
    m_pid = -1;
    // A child reaped by someone else (ECHILD): its status is lost.
    return reaped < 0 ? -1 : status;
}

void ChildProcess::kill()
{
    if (m_pid <= 0)
        return;
    ::kill(m_pid, SIGKILL);
    // The wait after SIGKILL reaps the child, so no zombie stays behind. The loop retries when a
    // signal interrupts the wait.
    while (::waitpid(m_pid, nullptr, 0) < 0 && errno == EINTR) {}
    m_pid = -1;
}

bool ChildProcess::idle()
{
    if (ended())
        return false;
    // Readable means output out of turn, or its end.
    pollfd watch{.fd = m_socket.get(), .events = POLLIN, .revents = 0};
    // A zero timeout makes this a check without waiting. A return of 0 means there is nothing to
    // read.
    return ::poll(&watch, 1, 0) == 0;
}

Result ChildProcess::exchange(const QList<ByteSource> &request, const ReplyFraming &framing,
                              const CancellationToken &cancel, const std::optional<Deadline> &deadline)
{
    if (m_pid <= 0)
        return failure(End::failed, QStringLiteral("it is not running"));
    // The request goes out through one piece read at a time.
    qsizetype piece = 0;
    qint64 offset = 0; // of the next byte read from request[piece]
    QByteArray chunk;
    qsizetype chunkSent = 0;
    const auto requestSent = [&] { return piece == request.size() && chunkSent == chunk.size(); };
    // Reads on when the chunk has gone out; false when a source fails.
    const auto refill = [&] {
        // Reads the next piece only once the current chunk has gone out completely, and skips
        // sources that are exhausted or empty. For example, sources of 2.5 MiB, 0 and 10 bytes are
        // read as 1 MiB, 1 MiB, 0.5 MiB, then 10 bytes.
        while (chunkSent == chunk.size()) {
            while (piece < request.size() && offset == request[piece].size) {
                ++piece;
                offset = 0;
            }
            if (piece == request.size())
                return true;
            const qint64 count = qMin(request[piece].size - offset, readBytes);
            chunk.resize(qsizetype(count));
            chunkSent = 0;
            if (!request[piece].read(offset, chunk.data(), count))
                return false;
            offset += count;
        }
        return true;
    };
    const auto unreadable = [&] {
        kill();
        return failure(End::failed, QStringLiteral("its request could not be read"));
    };
    // The first chunk is loaded before the loop. An empty request leaves requestOpen false from
    // the start.
    if (!refill())
        return unreadable();
    bool requestOpen = !requestSent();
    bool outputOpen = true;
    QByteArray output;
    std::vector<char> buffer(chunkBytes);
    // Takes what was received: a result once the reply is whole or refused.
    const auto heard = [&](ssize_t received) -> std::optional<Result> {
        output.append(buffer.data(), received);
        // Framing is shown all the output gathered so far, not just the newest bytes.
        const Framing framed = framing(output);
        if (framed == Framing::more)
            return std::nullopt;
        Result result;
        if (framed == Framing::refused) {
            kill();
            result.end = End::refused;
        } else {
            result.end = End::replied;
            // This records whether the whole request had gone out by the time the reply was
            // complete.
            result.requestTaken = requestSent();
        }
        result.output = std::move(output);
        return result;
    };

    for (;;) {
        // Cancellation and the deadline are checked every turn, and a turn never lasts longer than
        // tokenPollMs.
        if (cancel.isCancelled()) {
            kill();
            return failure(End::cancelled, {});
        }
        if (deadline && deadline->clock->uptime() >= deadline->uptime) {
            kill();
            return failure(End::timedOut, {});
        }
        pollfd watch{.fd = m_socket.get(),
                     .events = short((requestOpen ? POLLOUT : 0) | (outputOpen ? POLLIN : 0)),
                     .revents = 0};
        // With both directions closed, zero descriptors are polled, so the call only sleeps for
        // the timeout before the exit check.
        const int ready = ::poll(&watch, watch.events ? 1 : 0, tokenPollMs);
        // On EINTR, revents stays 0, so the turn passes without I/O.
        if (ready < 0 && errno != EINTR) {
            const int error = errno;
            kill();
            return failure(End::failed, errorText(error));
        }
        // POLLERR and POLLHUP also lead to a send, so a broken socket shows up as a send error.
        if (requestOpen && (watch.revents & (POLLOUT | POLLERR | POLLHUP))) {
            const ssize_t sent = ::send(m_socket.get(), chunk.constData() + chunkSent,
                                        size_t(qMin(chunk.size() - chunkSent, chunkBytes)), MSG_NOSIGNAL);
            // errno is saved before refill() runs, because its reads may change errno.
            const int error = errno;
            if (sent > 0) {
                chunkSent += sent;
                if (!refill())
                    return unreadable();
            }
            // A program that stops reading early may still reply.
            if (requestSent() || (sent < 0 && error != EAGAIN && error != EINTR))
                requestOpen = false;
        }
        if (outputOpen && (watch.revents & (POLLIN | POLLERR | POLLHUP))) {
            const ssize_t received = ::recv(m_socket.get(), buffer.data(), buffer.size(), 0);
            if (received > 0) {
                if (std::optional<Result> result = heard(received))
                    return std::move(*result);
            } else if (received == 0 || (errno != EAGAIN && errno != EINTR)) {
                outputOpen = false;
            }
        }
        // Ended? Asked once its output is closed, and at every quiet turn (a
        // program it started may hold the socket open after it exited).
        if (!outputOpen || ready == 0) {
            if (const std::optional<int> status = ended()) {
                // Output still buffered in the socket after the child exits is drained. This lets
                // a complete reply be reported as replied, not as exited.
                while (outputOpen) {
                    const ssize_t received = ::recv(m_socket.get(), buffer.data(), buffer.size(), 0);
                    if (received <= 0)
                        break;
                    if (std::optional<Result> result = heard(received))
                        return std::move(*result);
                }
                // No complete reply arrived, so the result carries the exit status together with
                // whatever output was gathered.
                return finished(*status, std::move(output));
            }
        }
    }
}

} // namespace quorin
