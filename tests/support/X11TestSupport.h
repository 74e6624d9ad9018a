#pragma once

#include <QLoggingCategory>
#include <QPoint>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <atomic>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quorin {
class X11Connection;
}

// Support for end-to-end tests that run on an X display of their own.
namespace quorin::testing {

using namespace std::chrono_literals;

// The failures of the command-line tools the tests run.
Q_DECLARE_LOGGING_CATEGORY(lcTestTools)

QString clipboardOwnerProgram();
QString textWindowProgram();
QString dropTargetProgram();

// Processes events until `condition` holds; false when `timeout` passes
// first. Deadlines are generous: they only end a test that would hang.
bool waitUntil(const std::function<bool()> &condition, std::chrono::milliseconds timeout = 30s);

// Waits until the window manager has handled every event and request sent
// to it so far: asks it for the frame extents of a fresh window and waits for
// its answer. On a loaded machine the window manager can lag far behind, and
// focus changes it has still to make would otherwise land in the middle of a
// test. False when it did not answer in time.
bool waitForWindowManager(std::chrono::milliseconds timeout = 30s);

// The popup menus shown on the display now: mapped windows that bypass the
// window manager and are marked as menus (_NET_WM_WINDOW_TYPE_POPUP_MENU or
// _DROPDOWN_MENU), or that a program named (WM_CLASS) and left untitled, as
// Qt leaves its menus; a titled popup (a popover, say), a tooltip or a
// drag's picture is none.
int shownMenus();

// Waits until `count` menus are shown (0: until every menu has gone). A menu
// that is shown takes the keys pressed from then on.
bool waitForMenus(int count, std::chrono::milliseconds timeout = 30s);

// Tells when a program begins a drag: takes the drag-and-drop selection
// (XdndSelection) for a window of its own, as another program's drag would,
// so that the next program to begin a drag takes it over. Make one before
// pressing the button that starts the drag.
class DragWatch {
public:
    DragWatch();
    ~DragWatch();
    DragWatch(const DragWatch &) = delete;
    DragWatch &operator=(const DragWatch &) = delete;

    // Whether a program has taken the selection since.
    bool dragStarted() const;
    bool waitForDrag(std::chrono::milliseconds timeout = 30s) const;

private:
    std::unique_ptr<X11Connection> m_connection;
    quint32 m_window = 0;
    quint32 m_selection = 0;
};

// How a command-line tool ran.
struct ToolRun {
    // Why it did not run to its end: it could not start, did not end in
    // time or crashed. Empty when it ended by itself.
    QString problem;
    int exitCode = -1;
    QByteArray output;
    QByteArray errors;

    bool succeeded() const { return problem.isEmpty() && exitCode == 0; }
};

// Runs a command-line tool (xdotool, xclip, setxkbmap, ...) to its end while
// processing events, so that this process can keep serving its own selection.
ToolRun runToolWithStatus(const QString &program, const QStringList &arguments,
                          std::chrono::milliseconds timeout = 30s);

// The same; its standard output, or nothing when it failed or did not finish
// in time. A failure is logged (lcTestTools) with what the tool wrote on its
// standard error, unless it ended with a status and wrote nothing there (the
// way xdotool says it found no window).
std::optional<QByteArray> runTool(const QString &program, const QStringList &arguments,
                                  std::chrono::milliseconds timeout = 30s);

// The windows `xdotool search` finds with `criteria` (e.g. "--onlyvisible",
// "--name", "^Title$"), by id; none when none matches. xdotool gives up on an
// X error, as when a window it is looking at goes away: the search runs again
// then, until `timeout` passes.
QStringList searchWindows(const QStringList &criteria, std::chrono::milliseconds timeout = 30s);

// Where the pointer is on the screen; nothing without a display.
std::optional<QPoint> pointerPosition();

// Moves the pointer to `to` on the screen as a mouse does (XTEST) and waits
// until it is there. False when it was not there before `timeout` passed.
bool movePointer(QPoint to, std::chrono::milliseconds timeout = 30s);
// The same, with `to` relative to the top left of `window` (an id as xdotool
// gives it).
bool movePointer(const QString &window, QPoint to, std::chrono::milliseconds timeout = 30s);

// What a reader of one selection target received, property by property.
struct SelectionRead {
    // The owner answered, and with None: the request was refused.
    bool answered = false;
    bool refused = false;
    // The type of the answer's property (INCR for a transfer in chunks),
    // and of the bytes (of the chunks, for INCR).
    QByteArray answerType;
    QByteArray type;
    // The chunks' sizes, when the answer was INCR.
    std::vector<qsizetype> chunks;
    QByteArray bytes;
    // Every byte arrived, to the empty chunk that ends a transfer.
    bool complete = false;
};

// Reads `target` of `selection` as an application of its own does, on a
// connection of its own, INCR by the book, asking at `time` (0: the
// current time). Any thread: `answered` is set once the owner has answered
// the request, and `received`, when given, to the bytes received so far
// after each chunk. Each wait ends after 10 s: a stalled read fails a test,
// it does not hang it.
SelectionRead readSelection(const QByteArray &target, std::atomic<bool> &answered,
                            const QByteArray &selection = "CLIPBOARD", quint32 time = 0,
                            std::atomic<qsizetype> *received = nullptr);

// This process's resident memory, in bytes.
qint64 residentBytes();

// A helper program started for one test and killed with it.
class HelperProcess {
public:
    HelperProcess(const QString &program, const QStringList &arguments);
    ~HelperProcess();
    HelperProcess(const HelperProcess &) = delete;
    HelperProcess &operator=(const HelperProcess &) = delete;

    // Waits for an output line that starts with `prefix`; returns the rest of it.
    std::optional<QString> waitForLine(const QString &prefix, std::chrono::milliseconds timeout = 30s);
    // Every line printed so far.
    QStringList lines();
    bool isRunning() const;
    qint64 processId() const;
    QString errorOutput();

private:
    void readLines();

    std::unique_ptr<QProcess> m_process;
    QByteArray m_pending;
    QStringList m_lines;
};

} // namespace quorin::testing
