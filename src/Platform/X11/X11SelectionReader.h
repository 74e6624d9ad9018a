#pragma once

#include "Core/CancellationToken.h"
#include "Platform/X11/X11Connection.h"

#include <QByteArray>

#include <chrono>
#include <optional>
#include <vector>

namespace quorin {

// Reads one selection (CLIPBOARD by default) from whichever client owns it,
// over a connection of its own: the list of targets and the bytes of single
// targets, with INCR transfers. Meant for a worker thread; every wait is
// bounded, so a stalled, dripping or vanished owner never blocks for long.
// One reader serves one capture: its deadline covers all its reads together.
class X11SelectionReader {
public:
    struct Options {
        // A transfer that makes no progress for this long ends the read.
        std::chrono::milliseconds stallTimeout{2000};
        // Targets larger than this are skipped as if empty.
        qint64 sizeLimit = 50 * 1024 * 1024;
        // All reads together end this long after the reader was made, however
        // steadily the owner sends. 50 MiB by INCR took 12 s in 4 KiB chunks
        // (the smallest in use) and 3 s in 256 KiB chunks on a machine loaded
        // five times over: a healthy owner stays well inside it.
        std::chrono::milliseconds deadline{30000};
        // At most this many targets are considered, the first ones the owner
        // lists; applications offer tens.
        int maxTargets = 4096;
    };

    enum class Status {
        ok,        // `data` holds the target's bytes (possibly empty)
        refused,   // the owner could not convert to that target
        tooLarge,  // announced or transferred size above the limit
        stalled,   // no progress within the stall timeout, or the display is gone
        timedOut,  // the reader's deadline passed
        cancelled, // the token was cancelled
    };

    struct Result {
        Status status = Status::refused;
        QByteArray data;
        // The property type the owner answered with (e.g. ATOM, UTF8_STRING).
        xcb_atom_t type = XCB_ATOM_NONE;
    };

    // Cancelling `cancel` ends a read under way within a tenth of a second.
    X11SelectionReader(X11Connection &connection, const QByteArray &selection, Options options,
                       CancellationToken cancel = {});
    X11SelectionReader(X11Connection &connection, const QByteArray &selection = "CLIPBOARD");

    // The window that owns the selection now; XCB_WINDOW_NONE when nobody does.
    xcb_window_t owner();

    // The names of the first `maxTargets` targets the owner offers, in its
    // order; nothing when it does not answer TARGETS.
    std::optional<std::vector<QByteArray>> targets();

    // The bytes of one target.
    Result read(const QByteArray &target);

    // True once a read stalled, passed the deadline or was cancelled: every
    // later read answers the same at once.
    bool isOver() const { return m_end.has_value(); }

private:
    // `keepAtMost`: the answer is cut to that many bytes instead of being
    // refused as too large.
    Result convert(xcb_atom_t target, std::optional<qint64> keepAtMost);
    Result receive(xcb_window_t window, xcb_atom_t property, std::optional<qint64> keepAtMost);
    Result receiveIncremental(xcb_window_t window, xcb_atom_t property, quint32 announced,
                              std::optional<qint64> keepAtMost);
    // The awaited event; nothing when the read is over (see m_end).
    XcbPtr<xcb_generic_event_t> waitFor(xcb_window_t window, int type, xcb_atom_t property);
    Result ended() const { return {*m_end, {}, XCB_ATOM_NONE}; }

    X11Connection &m_connection;
    xcb_atom_t m_selection;
    Options m_options;
    CancellationToken m_cancel;
    std::chrono::steady_clock::time_point m_deadline;
    std::optional<Status> m_end;
};

} // namespace quorin
