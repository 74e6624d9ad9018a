#pragma once

#include "Platform/X11/X11ClipboardData.h"
#include "Platform/X11/X11Connection.h"

#include <QAbstractNativeEventFilter>
#include <QClipboard>
#include <QHash>
#include <QPointer>
#include <QString>
#include <QThread>

#include <array>
#include <chrono>
#include <memory>

namespace quorin {

// Serves the large formats of what Quorin put on the clipboard (and into the
// selection) to other applications, from a thread and an X connection of its
// own, by INCR in chunks. QClipboard serves the rest from the GUI thread: it
// writes a format in pieces as large as one request to the server may be (16
// MiB), each write waiting until the server has read it, and makes the text
// of a file list there. For a list of a million files that kept the GUI
// thread from its events for seconds at every read by another application.
//
// A native event filter on Qt's connection takes the requests for the large
// formats of the contents offered here before QClipboard sees them; every
// other request (TARGETS, small formats, contents that are not Quorin's own
// data) goes on to QClipboard. GUI thread, except the transfers.
class X11SelectionServer final : public QAbstractNativeEventFilter {
public:
    struct Options {
        // Empty: $DISPLAY.
        QByteArray displayName;
        // Formats of about this many bytes or more are served here.
        qsizetype largeBytes = 1 << 20;
        // At most this much of a format in one property; a larger one goes by
        // INCR, a chunk at a time as the reader takes them.
        qsizetype chunkBytes = 4 << 20;
        // A transfer whose reader takes nothing for this long is given up.
        std::chrono::milliseconds stallTimeout{5000};
    };

    // Nothing when Qt does not run on X11 or the display cannot be reached
    // (QClipboard then serves everything).
    static std::unique_ptr<X11SelectionServer> create(Options options);
    // Ends the transfers under way.
    ~X11SelectionServer() override;
    X11SelectionServer(const X11SelectionServer &) = delete;
    X11SelectionServer &operator=(const X11SelectionServer &) = delete;

    // `data` is what QClipboard now holds for `mode`: its large formats are
    // served here for as long as QClipboard keeps it.
    void offer(QClipboard::Mode mode, X11ClipboardData *data);

protected:
    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

private:
    class Transfers;

    struct Offer {
        QPointer<X11ClipboardData> data;
        // The large formats' targets, each with the format it serves.
        QHash<xcb_atom_t, QString> targets;
    };

    X11SelectionServer(Options options, std::unique_ptr<X11Connection> atoms, std::unique_ptr<X11Connection> transfers);

    const Options m_options;
    // Names the targets (GUI thread).
    std::unique_ptr<X11Connection> m_atoms;
    xcb_atom_t m_clipboard;
    xcb_atom_t m_primary;
    std::array<Offer, 2> m_offers;
    QThread m_thread;
    // Lives on m_thread, which deletes it as it ends.
    Transfers *m_transfers;
};

} // namespace quorin
