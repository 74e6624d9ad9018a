/*
 * Test helpers for an X display, built around waitUntil, the polling loop that pumps Qt events and
 * that the menu, drag, tool, pointer and helper-output waits all run through. The X probes each
 * open an X11Connection of their own per call; only DragWatch keeps one, for its lifetime.
 * Command-line tools run to their end through runToolWithStatus, and runTool and searchWindows log
 * failures through reportFailure, which drops a message identical to the one before. readSelection
 * reads one selection target, INCR transfers included, and HelperProcess buffers a child's
 * standard output into whole lines.
 */
#include "support/X11TestSupport.h"

#include "Platform/X11/X11Connection.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <vector>

namespace quorin::testing {

Q_LOGGING_CATEGORY(lcTestTools, "org.quorin.Quorin.test-tools")

QString clipboardOwnerProgram()
{
    // The path comes from the QUORIN_CLIPBOARD_OWNER macro, which the build has to define; the two
    // functions below work the same way.
    return QStringLiteral(QUORIN_CLIPBOARD_OWNER);
}

QString textWindowProgram()
{
    return QStringLiteral(QUORIN_TEXT_WINDOW);
}

QString dropTargetProgram()
{
    return QStringLiteral(QUORIN_DROP_TARGET);
}

// The condition runs before the deadline is checked, so it is always evaluated at least once, and
// a condition that already holds returns true even with a zero timeout. Each round processes
// events for up to 10 ms and then sleeps 5 ms, so the condition is polled roughly every 5 to 15
// ms.
bool waitUntil(const std::function<bool()> &condition, std::chrono::milliseconds timeout)
{
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        if (condition())
            return true;
        if (timer.elapsed() > timeout.count())
            return false;
        // Processing events here lets this process go on serving its own selection while it waits,
        // and keeps QProcess state changes coming.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
}

// The probe window selects PropertyChange on itself. A window manager answers
// _NET_REQUEST_FRAME_EXTENTS by setting _NET_FRAME_EXTENTS on the window, and that shows up here
// as a PropertyNotify. All other events are read and dropped.
bool waitForWindowManager(std::chrono::milliseconds timeout)
{
    const auto connection = X11Connection::open();
    if (!connection)
        return false;
    xcb_connection_t *c = connection->get();
    const xcb_atom_t extents = connection->atom("_NET_FRAME_EXTENTS");
    const xcb_window_t probe = xcb_generate_id(c);
    const quint32 mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(c, XCB_COPY_FROM_PARENT, probe, connection->root(), 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
    xcb_client_message_event_t request{};
    request.response_type = XCB_CLIENT_MESSAGE;
    request.format = 32;
    request.window = probe;
    request.type = connection->atom("_NET_REQUEST_FRAME_EXTENTS");
    // The request goes to the root window with the substructure masks, where a window manager
    // listens for client messages.
    xcb_send_event(c, 0, connection->root(), XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char *>(&request));
    connection->flush();
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    bool answered = false;
    while (!answered) {
        const auto event = connection->waitForEvent(deadline);
        // An empty event means the deadline passed; answered stays false, and the probe is still
        // destroyed below.
        if (!event)
            break;
        if (eventType(event.get()) == XCB_PROPERTY_NOTIFY) {
            const auto *change = reinterpret_cast<const xcb_property_notify_event_t *>(event.get());
            answered = change->window == probe && change->atom == extents;
        }
    }
    xcb_destroy_window(c, probe);
    connection->flush();
    return answered;
}

int shownMenus()
{
    const auto connection = X11Connection::open();
    if (!connection)
        return 0;
    xcb_connection_t *c = connection->get();
    const xcb_atom_t windowType = connection->atom("_NET_WM_WINDOW_TYPE");
    const xcb_atom_t menuTypes[] = {connection->atom("_NET_WM_WINDOW_TYPE_POPUP_MENU"),
                                    connection->atom("_NET_WM_WINDOW_TYPE_DROPDOWN_MENU")};
    const xcb_atom_t otherPopups[] = {connection->atom("_NET_WM_WINDOW_TYPE_DND"),
                                      connection->atom("_NET_WM_WINDOW_TYPE_TOOLTIP"),
                                      connection->atom("_NET_WM_WINDOW_TYPE_NOTIFICATION")};
    // Menus bypass the window manager: they are the root's own children.
    const XcbPtr<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, connection->root()), nullptr));
    if (!tree)
        return 0;
    const xcb_window_t *windows = xcb_query_tree_children(tree.get());
    const int count = xcb_query_tree_children_length(tree.get());
    // Every request is sent for all the windows before any reply is read. The stored cookies let
    // the replies come back in one batch instead of one round trip per request.
    struct Asked {
        xcb_get_window_attributes_cookie_t state;
        xcb_get_geometry_cookie_t geometry;
        xcb_get_property_cookie_t type, name, wmClass;
    };
    std::vector<Asked> asked;
    for (int i = 0; i < count; ++i) {
        const xcb_window_t window = windows[i];
        // Lengths are in 32-bit units: 16 atoms for the window type, and 64 units (256 bytes) for
        // the name and the class.
        asked.push_back({xcb_get_window_attributes(c, window), xcb_get_geometry(c, window),
                         xcb_get_property(c, 0, window, windowType, XCB_ATOM_ATOM, 0, 16),
                         xcb_get_property(c, 0, window, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 64),
                         xcb_get_property(c, 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 64)});
    }
    const auto atomsOf = [](const XcbPtr<xcb_get_property_reply_t> &reply) {
        std::vector<xcb_atom_t> atoms;
        if (reply && reply->format == 32) {
            const auto *values = static_cast<const xcb_atom_t *>(xcb_get_property_value(reply.get()));
            // The value length is in bytes for format 32, so dividing by 4 gives the atom count: 8
            // bytes give 2 atoms. A reply of any other format, or no reply, gives no types.
            atoms.assign(values, values + xcb_get_property_value_length(reply.get()) / 4);
        }
        return atoms;
    };
    const auto isEmpty = [](const XcbPtr<xcb_get_property_reply_t> &reply) {
        // A missing reply counts as empty.
        return !reply || xcb_get_property_value_length(reply.get()) == 0;
    };
    const auto isAny = [](const std::vector<xcb_atom_t> &atoms, const auto &among) {
        return std::any_of(atoms.begin(), atoms.end(), [&](xcb_atom_t atom) {
            return std::find(std::begin(among), std::end(among), atom) != std::end(among);
        });
    };
    int menus = 0;
    for (const Asked &each : asked) {
        const XcbPtr<xcb_get_window_attributes_reply_t> state(xcb_get_window_attributes_reply(c, each.state, nullptr));
        const XcbPtr<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, each.geometry, nullptr));
        const std::vector<xcb_atom_t> types =
            atomsOf(XcbPtr<xcb_get_property_reply_t>(xcb_get_property_reply(c, each.type, nullptr)));
        const XcbPtr<xcb_get_property_reply_t> name(xcb_get_property_reply(c, each.name, nullptr));
        const XcbPtr<xcb_get_property_reply_t> wmClass(xcb_get_property_reply(c, each.wmClass, nullptr));
        // Only viewable, override-redirect windows larger than 1 pixel in both directions are
        // candidates. Each reply has already been taken above, even for a window that is skipped.
        if (!state || state->map_state != XCB_MAP_STATE_VIEWABLE || !state->override_redirect || !geometry
            || geometry->width <= 1 || geometry->height <= 1)
            continue;
        // Marked as a menu; or, as Qt leaves its menus, a popup of a program
        // with an empty title (WM_NAME; Qt puts its own name in _NET_WM_NAME).
        if (isAny(types, menuTypes) || (!isAny(types, otherPopups) && !isEmpty(wmClass) && isEmpty(name)))
            ++menus;
    }
    return menus;
}

bool waitForMenus(int count, std::chrono::milliseconds timeout)
{
    // The count is compared with ==, so 0 waits until no menu is shown, and a count above what
    // actually appears waits out the timeout.
    return waitUntil([count] { return shownMenus() == count; }, timeout);
}

// If the display cannot be opened, m_connection stays null and every method reports that no drag
// started.
DragWatch::DragWatch() : m_connection(X11Connection::open())
{
    if (!m_connection)
        return;
    xcb_connection_t *c = m_connection->get();
    m_selection = m_connection->atom("XdndSelection");
    m_window = xcb_generate_id(c);
    // A 1×1 input-only window that is never mapped; it exists only to own the selection.
    xcb_create_window(c, XCB_COPY_FROM_PARENT, m_window, m_connection->root(), 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_set_selection_owner(c, m_window, m_selection, XCB_CURRENT_TIME);
    // A round trip: the selection is this window's before the caller goes on.
    const XcbPtr<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, m_selection), nullptr));
}

// Destroying the window also drops its ownership of the selection, if it still holds it.
DragWatch::~DragWatch()
{
    if (!m_connection)
        return;
    xcb_destroy_window(m_connection->get(), m_window);
    m_connection->flush();
}

bool DragWatch::dragStarted() const
{
    if (!m_connection)
        return false;
    xcb_connection_t *c = m_connection->get();
    const XcbPtr<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, m_selection), nullptr));
    // No reply, no owner, or this watch's own window all mean that no drag has started. Any other
    // owner means another client has taken the selection.
    return owner && owner->owner != XCB_WINDOW_NONE && owner->owner != m_window;
}

bool DragWatch::waitForDrag(std::chrono::milliseconds timeout) const
{
    return waitUntil([this] { return dragStarted(); }, timeout);
}

// Starting and running each get the full `timeout`, so a run can take up to about twice that.
// While starting blocks, the run polls through waitUntil so events keep being processed. exitCode
// stays -1 whenever problem is set.
ToolRun runToolWithStatus(const QString &program, const QStringList &arguments, std::chrono::milliseconds timeout)
{
    ToolRun run;
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted(int(timeout.count()))) {
        run.problem = QStringLiteral("could not start: ") + process.errorString();
        return run;
    }
    const bool finished = waitUntil([&process] { return process.state() == QProcess::NotRunning; }, timeout);
    if (!finished) {
        process.kill();
        // Waiting after the kill reaps the process, so the output it wrote before it was killed
        // can still be read below.
        process.waitForFinished();
        run.problem = QStringLiteral("did not end within %1 ms").arg(timeout.count());
    } else if (process.exitStatus() != QProcess::NormalExit) {
        run.problem = QStringLiteral("crashed");
    } else {
        run.exitCode = process.exitCode();
    }
    run.output = process.readAllStandardOutput();
    run.errors = process.readAllStandardError();
    return run;
}

namespace {

// Logs a failed run, unless it ended with a status and said nothing. The
// same message is logged once in a row: a test that polls a failing tool
// says so once.
void reportFailure(const QString &program, const QStringList &arguments, const ToolRun &run)
{
    // Success is skipped, and so is a plain exit status with blank standard error. For example,
    // "exit 3" after writing "oops" to standard error logs "sh -c echo oops >&2; exit 3: exit
    // status 3" followed by "oops" on the next line.
    if (run.succeeded() || (run.problem.isEmpty() && run.errors.trimmed().isEmpty()))
        return;
    const QString message =
        QStringLiteral("%1 %2: %3%4")
            .arg(program, arguments.join(u' '),
                 run.problem.isEmpty() ? QStringLiteral("exit status %1").arg(run.exitCode) : run.problem,
                 run.errors.trimmed().isEmpty() ? QString()
                                                : QStringLiteral("\n") + QString::fromLocal8Bit(run.errors.trimmed()));
    // The mutex and the last message are static, shared by every caller on every thread. Only
    // consecutive repeats are dropped: the messages A, B, A are all logged.
    static std::mutex mutex;
    static QString last;
    const std::lock_guard lock(mutex);
    if (message == last)
        return;
    last = message;
    qCWarning(lcTestTools).noquote() << message;
}

} // namespace

std::optional<QByteArray> runTool(const QString &program, const QStringList &arguments,
                                  std::chrono::milliseconds timeout)
{
    const ToolRun run = runToolWithStatus(program, arguments, timeout);
    if (!run.succeeded()) {
        reportFailure(program, arguments, run);
        return std::nullopt;
    }
    return run.output;
}

QStringList searchWindows(const QStringList &criteria, std::chrono::milliseconds timeout)
{
    const QString program = QStringLiteral("xdotool");
    const QStringList arguments = QStringList{QStringLiteral("search")} + criteria;
    // Retries only a run that ended by itself with a nonzero status and "X Error" on standard
    // error. A success, a silent status 1 for no match, or a crash ends the loop. Each attempt
    // gets the full timeout, and `run` keeps the last attempt.
    ToolRun run;
    waitUntil(
        [&] {
            run = runToolWithStatus(program, arguments, timeout);
            // Xlib ends xdotool on an X error ("X Error of failed request:
            // BadWindow ...") and what it found so far is lost.
            return !(run.problem.isEmpty() && run.exitCode != 0 && run.errors.contains("X Error"));
        },
        timeout);
    if (!run.succeeded()) {
        reportFailure(program, arguments, run);
        return {};
    }
    // xdotool prints one decimal window id per line.
    return QString::fromLatin1(run.output).split(u'\n', Qt::SkipEmptyParts);
}

namespace {

// Takes a connection that is already open, so movePointer can poll the position without opening a
// connection each round.
std::optional<QPoint> pointerPosition(X11Connection &connection)
{
    xcb_connection_t *c = connection.get();
    const XcbPtr<xcb_query_pointer_reply_t> pointer(
        xcb_query_pointer_reply(c, xcb_query_pointer(c, connection.root()), nullptr));
    if (!pointer)
        return std::nullopt;
    return QPoint(pointer->root_x, pointer->root_y);
}

} // namespace

std::optional<QPoint> pointerPosition()
{
    const auto connection = X11Connection::open();
    return connection ? pointerPosition(*connection) : std::nullopt;
}

bool movePointer(QPoint to, std::chrono::milliseconds timeout)
{
    // xdotool's own --sync waits until the pointer has left where it was,
    // 15 s when it was there already.
    const auto connection = X11Connection::open();
    // The connection is opened first, so without a display xdotool never runs. The position is
    // then polled until it equals `to`, which is true at once when the pointer was already there.
    return connection
           && runTool(QStringLiteral("xdotool"),
                      {QStringLiteral("mousemove"), QString::number(to.x()), QString::number(to.y())}, timeout)
           && waitUntil([&] { return pointerPosition(*connection) == to; }, timeout);
}

bool movePointer(const QString &window, QPoint to, std::chrono::milliseconds timeout)
{
    const auto connection = X11Connection::open();
    bool isNumber = false;
    // Base 0 accepts decimal as xdotool prints it, and also 0x hexadecimal. Text that is not a
    // number, such as "not a window", returns false.
    const xcb_window_t id = window.toUInt(&isNumber, 0);
    if (!connection || !isNumber)
        return false;
    xcb_connection_t *c = connection->get();
    const XcbPtr<xcb_translate_coordinates_reply_t> onScreen(xcb_translate_coordinates_reply(
        c, xcb_translate_coordinates(c, id, connection->root(), qint16(to.x()), qint16(to.y())), nullptr));
    return onScreen && movePointer(QPoint(onScreen->dst_x, onScreen->dst_y), timeout);
}

SelectionRead readSelection(const QByteArray &target, std::atomic<bool> &answered, const QByteArray &selection,
                            quint32 time, std::atomic<qsizetype> *received)
{
    SelectionRead read;
    const auto connection = X11Connection::open();
    if (!connection)
        return read;
    xcb_connection_t *c = connection->get();
    const xcb_window_t window = xcb_generate_id(c);
    const quint32 events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    // A never-mapped input-only window that selects PropertyChange, so that each INCR chunk stored
    // on it is reported.
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, connection->root(), -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
    const xcb_atom_t property = connection->atom("QUORIN_TEST_READ");
    xcb_convert_selection(c, window, connection->atom(selection), connection->atom(target), property, time);
    connection->flush();
    // Each call starts its own 10 s deadline and skips other event types. For PropertyNotify only
    // a new value of the read property counts; the Delete notices caused by this reader's own
    // deletions are ignored.
    const auto waitFor = [&](quint8 type) -> XcbPtr<xcb_generic_event_t> {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (auto event = connection->waitForEvent(deadline)) {
            if (eventType(event.get()) != type)
                continue;
            const auto *notify = reinterpret_cast<const xcb_property_notify_event_t *>(event.get());
            if (type == XCB_PROPERTY_NOTIFY && (notify->atom != property || notify->state != XCB_PROPERTY_NEW_VALUE))
                continue;
            return event;
        }
        return nullptr;
    };
    const auto notify = waitFor(XCB_SELECTION_NOTIFY);
    if (!notify)
        return read;
    read.answered = true;
    // An owner refuses a conversion by answering with the property None.
    read.refused = reinterpret_cast<const xcb_selection_notify_event_t *>(notify.get())->property == XCB_ATOM_NONE;
    // Read and deleted: an INCR transfer starts.
    const auto answer = read.refused ? std::nullopt : connection->property(window, property, 1u << 26, true);
    // Set only after the first property has been read and deleted, so another thread sees it once
    // an INCR transfer has been started; it is set on a refusal too, and never if no
    // SelectionNotify arrives.
    answered = true;
    if (!answer)
        return read;
    read.answerType = connection->atomNames({answer->type}).front();
    // A value that is not INCR arrives whole in this one property: its type is the answer's type,
    // and chunks stays empty.
    if (answer->type != connection->atom("INCR")) {
        read.type = read.answerType;
        read.bytes = answer->bytes;
        read.complete = true;
        return read;
    }
    // Every new value is one chunk, and reading it with delete asks the owner for the next one. If
    // 10 s pass with no chunk, the result returns with complete still false.
    while (waitFor(XCB_PROPERTY_NOTIFY)) {
        const auto chunk = connection->property(window, property, 1u << 26, true);
        if (!chunk)
            return read;
        // The zero-length chunk ends the transfer and is not counted in chunks.
        if (chunk->bytes.isEmpty()) {
            read.complete = true;
            return read;
        }
        if (read.chunks.empty())
            read.type = connection->atomNames({chunk->type}).front();
        read.chunks.push_back(chunk->bytes.size());
        read.bytes += chunk->bytes;
        if (received)
            *received = read.bytes.size();
    }
    return read;
}

qint64 residentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    // The second field of statm is the resident size in pages: "5000 1200 ..." with 4096-byte
    // pages gives 4915200. An unreadable file gives 0.
    return statm.readAll().split(' ').value(1).toLongLong() * sysconf(_SC_PAGESIZE);
}

HelperProcess::HelperProcess(const QString &program, const QStringList &arguments)
    : m_process(std::make_unique<QProcess>())
{
    m_process->start(program, arguments);
    // A failure to start is not reported here; isRunning shows it.
    m_process->waitForStarted();
}

HelperProcess::~HelperProcess()
{
    // The process is killed only while it still runs, and it is reaped before m_process is
    // destroyed.
    if (m_process->state() != QProcess::NotRunning) {
        m_process->kill();
        m_process->waitForFinished();
    }
}

// A partial line stays in m_pending until its newline arrives: "ab\ncd" adds "ab" and keeps "cd".
// A final line with no newline never reaches m_lines.
void HelperProcess::readLines()
{
    m_pending.append(m_process->readAllStandardOutput());
    qsizetype newline;
    while ((newline = m_pending.indexOf('\n')) >= 0) {
        m_lines.append(QString::fromUtf8(m_pending.left(newline)));
        m_pending.remove(0, newline + 1);
    }
}

// Searches every line collected so far, earlier ones included, and returns the first match, so a
// line that matched once matches again on a later call. The wait ends early with nothing when the
// process has exited without a matching line.
std::optional<QString> HelperProcess::waitForLine(const QString &prefix, std::chrono::milliseconds timeout)
{
    std::optional<QString> found;
    waitUntil(
        [&] {
            readLines();
            for (const QString &line : std::as_const(m_lines)) {
                if (line.startsWith(prefix)) {
                    found = line.mid(prefix.size());
                    return true;
                }
            }
            return m_process->state() == QProcess::NotRunning;
        },
        timeout);
    return found;
}

QStringList HelperProcess::lines()
{
    readLines();
    return m_lines;
}

bool HelperProcess::isRunning() const
{
    return m_process->state() != QProcess::NotRunning;
}

qint64 HelperProcess::processId() const
{
    return m_process->processId();
}

// Reading consumes the buffered standard error, so a second call returns only what was written
// since the first.
QString HelperProcess::errorOutput()
{
    return QString::fromLocal8Bit(m_process->readAllStandardError());
}

} // namespace quorin::testing
