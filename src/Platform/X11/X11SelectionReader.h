#pragma once

#include "Platform/X11/X11Connection.h"

#include <QByteArray>

#include <chrono>
#include <optional>
#include <vector>

namespace quorin {

// Reads one selection (CLIPBOARD by default) from whichever client owns it,
// over a connection of its own: the list of targets and the bytes of single
// targets, with INCR transfers. Meant for a worker thread; every wait is
// bounded, so a stalled or vanished owner never blocks for long.
class X11SelectionReader {
public:
    struct Options {
        // A transfer that makes no progress for this long ends the read.
        std::chrono::milliseconds stallTimeout{2000};
        // Targets larger than this are skipped as if empty.
        qint64 sizeLimit = 50 * 1024 * 1024;
    };

    enum class Status {
        ok,       // `data` holds the target's bytes (possibly empty)
        refused,  // the owner could not convert to that target
        tooLarge, // announced or transferred size above the limit
        stalled,  // no progress within the stall timeout: the read is over
    };

    struct Result {
        Status status = Status::refused;
        QByteArray data;
        // The property type the owner answered with (e.g. ATOM, UTF8_STRING).
        xcb_atom_t type = XCB_ATOM_NONE;
    };

    X11SelectionReader(X11Connection &connection, const QByteArray &selection, Options options);
    X11SelectionReader(X11Connection &connection, const QByteArray &selection = "CLIPBOARD");

    // The window that owns the selection now; XCB_WINDOW_NONE when nobody does.
    xcb_window_t owner();

    // The names of the targets the owner offers, in its order; nothing when it
    // does not answer TARGETS.
    std::optional<std::vector<QByteArray>> targets();

    // The bytes of one target.
    Result read(const QByteArray &target);

    // True once a transfer stalled; every later read answers `stalled` at once.
    bool hasStalled() const { return m_stalled; }

private:
    Result convert(xcb_atom_t target);
    Result receive(xcb_window_t window, xcb_atom_t property);
    Result receiveIncremental(xcb_window_t window, xcb_atom_t property, quint32 announced);
    XcbPtr<xcb_generic_event_t> waitFor(xcb_window_t window, int type, xcb_atom_t property);

    X11Connection &m_connection;
    xcb_atom_t m_selection;
    Options m_options;
    bool m_stalled = false;
};

} // namespace quorin
