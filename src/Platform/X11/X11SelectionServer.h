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
#include <functional>
#include <memory>
#include <optional>
#include <vector>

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
// formats of the contents offered here before QClipboard sees them, and the
// MULTIPLE requests that ask for one of them among others; every other
// request (TARGETS, small formats, contents that are not Quorin's own data)
// goes on to QClipboard. As QClipboard does, it refuses a request made
// before Quorin took the selection (ICCCM).
//
// The text's UTF-8, its Latin-1 (STRING and TEXT; refused when the text
// holds a character Latin-1 lacks) and a file list's text are made once for
// all the transfers of one content under way, not once for each request,
// and given back when the last of them ends. Transfers in chunks under way
// are bounded, for each reading client and in all: a request past either
// bound is refused, as a target that is not offered is, so that a client
// that asks and never reads holds no more than its share.
//
// Contents whose formats are still being made (X11ClipboardData::later())
// are served here, every target of them, TARGETS aside. A request for their
// text or file list in UTF-8 (UTF8_STRING, text/plain, text/uri-list,
// x-special/gnome-copied-files) is answered at once with a transfer in
// chunks, fed from what X11ClipboardData::shown() shows as it is made and
// then from the whole formats: no reader waits for the whole read. It is
// given up, unfinished, when the making fails or shows nothing more for
// `laterTimeout`. Any other request (STRING and TEXT, which need the whole
// text to know whether Latin-1 holds it, other formats, MULTIPLE) waits, on
// the transfers' thread, until the formats are made, and is refused when
// they end with nothing or take longer than `laterTimeout`. Each request
// of such contents that cannot be served, for those reasons or because the
// transfers under way are at their bound, is told to `onFailure`; so is a
// transfer of contents written for a paste whose reader stops taking it.
//
// GUI thread, except the transfers.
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
        // A transfer whose reader takes nothing for this long is given up;
        // of contents written for a paste, it is told to `onFailure`.
        std::chrono::milliseconds stallTimeout{5000};
        // At most this many transfers in chunks under way, and this many for
        // the windows of one client.
        int maxTransfers = 16;
        int maxTransfersPerClient = 4;
        // A request for formats still being made waits at most this long,
        // and a transfer fed as they are made as long for more.
        std::chrono::milliseconds laterTimeout{10000};
        // Called on the GUI thread with why, in the user's words, when a
        // request for formats still being made cannot be served, or a
        // reader of contents written for a paste stops taking them.
        std::function<void(const QString &why)> onFailure;
        // Called on the GUI thread when a request for formats still being
        // made begins to wait for them. For tests.
        std::function<void()> onWaiting;
    };

    // Nothing when Qt does not run on X11 or the display cannot be reached
    // (QClipboard then serves everything).
    static std::unique_ptr<X11SelectionServer> create(Options options);
    // Ends the transfers under way.
    ~X11SelectionServer() override;
    X11SelectionServer(const X11SelectionServer &) = delete;
    X11SelectionServer &operator=(const X11SelectionServer &) = delete;

    // `data` is what QClipboard now holds for `mode`: its large formats are
    // served here for as long as QClipboard keeps it. Call it before handing
    // `data` to QClipboard.
    void offer(QClipboard::Mode mode, X11ClipboardData *data);

protected:
    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

private:
    class Transfers;
    struct Request;
    struct Conversion;

    // What a target of the offered contents serves.
    struct Target {
        // The format, as X11ClipboardData::bytes() names it.
        QString format;
        // The text in Latin-1 (STRING, TEXT).
        bool latin1 = false;
        // Served here; otherwise by QClipboard, but inside a MULTIPLE request
        // that asks for a large target too.
        bool large = false;
    };

    struct Offer {
        QPointer<X11ClipboardData> data;
        // The same for the two selections when they offer the same data.
        quint64 content = 0;
        // Every target of the contents when one of them is large; none
        // otherwise.
        QHash<xcb_atom_t, Target> targets;
        // The formats still being made, for contents that are, and where
        // what is made of them shows.
        std::optional<X11ClipboardData::Later> later;
        std::shared_ptr<const PasteboardFormatsInProgress> shown;
    };

    X11SelectionServer(Options options, std::unique_ptr<X11Connection> atoms, std::unique_ptr<X11Connection> transfers);
    // The conversions a MULTIPLE request asks for, read from its property.
    std::vector<Conversion> multipleConversions(const Offer &offer, xcb_window_t requestor, xcb_atom_t property);
    // Whether `time` is before Qt took the selection (by the notifications
    // of the selections' owners; nothing is known without XFixes).
    bool isBeforeOwnership(int selection, xcb_timestamp_t time);
    void takeOwnerNotifications();

    const Options m_options;
    // Names the targets and hears of the selections' owners (GUI thread).
    std::unique_ptr<X11Connection> m_atoms;
    xcb_atom_t m_clipboard;
    xcb_atom_t m_primary;
    xcb_atom_t m_multiple;
    std::array<Offer, 2> m_offers;
    quint64 m_lastContent = 0;
    // The first XFixes event, 0 without XFixes.
    quint8 m_xfixesEvent = 0;
    // When Qt took each selection, as the server told; whether an offer
    // came since the last look (its owner change is then asked for).
    std::array<std::optional<xcb_timestamp_t>, 2> m_ownedSince;
    std::array<bool, 2> m_offeredSince{};
    QThread m_thread;
    // Lives on m_thread, which deletes it as it ends.
    Transfers *m_transfers;
};

} // namespace quorin
