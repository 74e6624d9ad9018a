#include "ClientsLive/ChildProcess.h"

#include "Core/FileDescriptor.h"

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

extern char **environ;

namespace quorin {

namespace {

using Result = ChildProcess::Result;
using End = Result::End;

// How often a waiting run looks at its token.
constexpr int tokenPollMs = 50;
constexpr qsizetype chunkBytes = 64 * 1024;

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

// A started child: killed and reaped unless it was reaped already.
class Child {
public:
    explicit Child(pid_t pid) : m_pid(pid) {}
    ~Child() { kill(); }
    Child(const Child &) = delete;
    Child &operator=(const Child &) = delete;

    // The child's wait status once it has ended, reaping it; nothing while it
    // runs. Never blocks.
    std::optional<int> ended()
    {
        int status = 0;
        pid_t reaped;
        do {
            reaped = ::waitpid(m_pid, &status, WNOHANG);
        } while (reaped < 0 && errno == EINTR);
        if (reaped == 0)
            return std::nullopt;
        m_pid = -1;
        // A child reaped by someone else (ECHILD): its status is lost.
        return reaped < 0 ? -1 : status;
    }

    void kill()
    {
        if (m_pid <= 0)
            return;
        ::kill(m_pid, SIGKILL);
        while (::waitpid(m_pid, nullptr, 0) < 0 && errno == EINTR) {}
        m_pid = -1;
    }

private:
    pid_t m_pid;
};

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
    posix_spawn_file_actions_adddup2(&actions, socket, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, socket, STDOUT_FILENO);
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    sigset_t all;
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    const int error = ::posix_spawn(&pid, path.constData(), &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return error;
}

} // namespace

Result ChildProcess::run(const QString &program, const QStringList &arguments, const QByteArray &input,
                         qsizetype maxOutputBytes, const CancellationToken &cancel)
{
    if (cancel.isCancelled())
        return failure(End::cancelled, {});
    // One socket for both directions: writes to it never raise SIGPIPE, and
    // the end of the input is a shutdown of its writing side.
    int sockets[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0)
        return failure(End::failed, errorText(errno));
    const FileDescriptor ours(sockets[0]);
    FileDescriptor theirs(sockets[1]);
    if (::fcntl(ours.get(), F_SETFL, O_NONBLOCK) != 0)
        return failure(End::failed, errorText(errno));

    pid_t pid = -1;
    if (const int error = spawn(pid, program, arguments, theirs.get()); error != 0)
        return failure(End::notStarted, errorText(error));
    Child child(pid);
    theirs.reset();

    qsizetype written = 0;
    bool inputOpen = true;
    bool outputOpen = true;
    QByteArray output;
    std::vector<char> buffer(chunkBytes);
    const auto endInput = [&] {
        inputOpen = false;
        ::shutdown(ours.get(), SHUT_WR);
    };
    if (input.isEmpty())
        endInput();

    for (;;) {
        if (cancel.isCancelled()) {
            child.kill();
            return failure(End::cancelled, {});
        }
        pollfd watch{
            .fd = ours.get(), .events = short((inputOpen ? POLLOUT : 0) | (outputOpen ? POLLIN : 0)), .revents = 0};
        const int ready = ::poll(&watch, watch.events ? 1 : 0, tokenPollMs);
        if (ready < 0 && errno != EINTR) {
            const int error = errno;
            child.kill();
            return failure(End::failed, errorText(error));
        }
        if (inputOpen && (watch.revents & (POLLOUT | POLLERR | POLLHUP))) {
            const ssize_t sent = ::send(ours.get(), input.constData() + written,
                                        size_t(qMin(input.size() - written, chunkBytes)), MSG_NOSIGNAL);
            if (sent > 0)
                written += sent;
            // A child that stops reading early has all it wants.
            if (written == input.size() || (sent < 0 && errno != EAGAIN && errno != EINTR))
                endInput();
        }
        if (outputOpen && (watch.revents & (POLLIN | POLLERR | POLLHUP))) {
            const ssize_t received = ::recv(ours.get(), buffer.data(), buffer.size(), 0);
            if (received > 0)
                output.append(buffer.data(), received);
            else if (received == 0 || (errno != EAGAIN && errno != EINTR))
                outputOpen = false;
            if (output.size() > maxOutputBytes) {
                child.kill();
                return failure(End::tooMuchOutput, {});
            }
        }
        // Ended? Asked once its output is closed, and at every quiet turn (a
        // program it started may hold the socket open after it exited).
        if (!outputOpen || ready == 0) {
            if (const std::optional<int> status = child.ended()) {
                while (outputOpen) {
                    const ssize_t received = ::recv(ours.get(), buffer.data(), buffer.size(), 0);
                    if (received <= 0)
                        break;
                    output.append(buffer.data(), received);
                    if (output.size() > maxOutputBytes)
                        return failure(End::tooMuchOutput, {});
                }
                return finished(*status, std::move(output));
            }
        }
    }
}

} // namespace quorin
