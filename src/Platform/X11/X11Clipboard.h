#pragma once

#include "Clients/PasteboardClient.h"
#include "Core/CancellationToken.h"
#include "Domain/PasteboardPayload.h"
#include "Domain/RawCapture.h"
#include "Platform/X11/AppIdResolver.h"
#include "Platform/X11/X11ClipboardMapping.h"
#include "Platform/X11/X11SelectionReader.h"

#include <QClipboard>
#include <QFuture>
#include <QThreadPool>

#include <functional>
#include <memory>
#include <optional>

namespace quorin {

class X11ClipboardData;
class X11ClipboardWatcher;
class X11SelectionServer;

// The CLIPBOARD selection as Quorin's clipboard: the change count, captures
// read asynchronously on a worker thread with a connection of their own (the
// GUI thread never waits for another application's data), and writes through
// QClipboard, which keeps serving what Quorin wrote. Lives on the GUI thread.
class X11Clipboard {
public:
    struct Options {
        // Empty: $DISPLAY.
        QByteArray displayName;
        X11SelectionReader::Options reading;
        // Asked at every read: whether the contents of a copy that a
        // password manager marks secret are read (only to be stored, when
        // concealed copies are not ignored). Unset: never.
        std::function<bool()> readsConcealed;
        // Called on the GUI thread when a request for formats written by
        // writeLater() begins to wait for them. For tests.
        std::function<void()> onRequestWaits;
    };

    // `captureRemote` is asked at every read whether the data of a capture
    // from another device is wanted.
    X11Clipboard(std::function<bool()> captureRemote, std::shared_ptr<const AppIdResolver> resolver, Options options);
    X11Clipboard(std::function<bool()> captureRemote, std::shared_ptr<const AppIdResolver> resolver);
    // Ends a read in progress and waits for it (a tenth of a second at most).
    ~X11Clipboard();
    X11Clipboard(const X11Clipboard &) = delete;
    X11Clipboard &operator=(const X11Clipboard &) = delete;

    // The change count, asked of the server: a change whose notification is
    // still on its way counts.
    qint64 changeCount();
    // Whether Quorin owns the clipboard, asked of the server. Qt claims the
    // clipboard at the time of the last event it handled, which the server
    // ignores when another client took the clipboard later; QClipboard
    // believes it owns it all the same.
    bool holdsClipboard();
    // Emits `changed` whenever the change count rises; nothing when the
    // display offers no change notifications.
    X11ClipboardWatcher *watcher() const { return m_watcher.get(); }

    // The current contents; nothing when the clipboard is empty, when its
    // owner stalls or passes the read's deadline, when another client took
    // the clipboard before the read ended, or when all its contents are over
    // the size cap (which is logged). Quorin's own contents are read directly,
    // at once, and as far as `ownWrite` asks when they are its own write.
    QFuture<std::optional<RawCapture>>
    readCapture(PasteboardClient::OwnWrite ownWrite = PasteboardClient::OwnWrite::whole);

    // Replaces the clipboard's contents, marked as Quorin's own write, served
    // as they are (see X11ClipboardData), the large formats off the GUI thread
    // (see X11SelectionServer). PRIMARY, the user's selection, is left alone.
    void write(const PasteboardPayload &payload);
    // The same with the payload already turned into a drag's formats (see
    // X11ClipboardMapping::dragFormats), which a large payload is off the
    // GUI thread.
    void write(X11ClipboardMapping::ClipboardFormats formats);
    // The same with formats still being made: the clipboard is taken at
    // once, offering `outline` (see X11ClipboardMapping::outlineFormats()).
    // A request for what `shown` shows gets its bytes as they are made;
    // another waits off the GUI thread until `later` ends (see
    // X11SelectionServer). When it ends with nothing, the clipboard (and the
    // selection it was copied to) is given up if it still holds them.
    void writeLater(X11ClipboardMapping::ClipboardFormats outline,
                    QFuture<std::optional<X11ClipboardMapping::ClipboardFormats>> later,
                    std::shared_ptr<const PasteboardFormatsInProgress> shown = nullptr);
    // Calls `onFailure` with why, on the GUI thread, whenever a request for
    // formats written by writeLater() could not be served, until the
    // subscription is destroyed.
    Subscription pasteFailures(std::function<void(const QString &why)> onFailure);
    // Puts what Quorin last wrote to the clipboard into PRIMARY too, for a
    // window that pastes the selection (Shift+Insert). Does nothing while
    // another client owns the clipboard.
    void copyToSelection();

private:
    // Clears `mode` when the formats still being made of `data` end with
    // nothing, if it still holds `data`.
    static void giveUpIfNothingComes(QClipboard::Mode mode, X11ClipboardData *data);
    // The selection server, started by the first write.
    X11SelectionServer *selectionServer();

    std::function<bool()> m_captureRemote;
    std::shared_ptr<const AppIdResolver> m_resolver;
    Options m_options;
    std::unique_ptr<X11ClipboardWatcher> m_watcher;
    // Serves the large formats of what is written here; nothing without
    // Qt on X11 (QClipboard then serves them all).
    std::unique_ptr<X11SelectionServer> m_server;
    bool m_serverOpened = false;
    // Those told when a request for a paste cannot be served.
    struct FailureHandlers;
    const std::shared_ptr<FailureHandlers> m_pasteFailures;
    // Cancelled when the clipboard goes: a read in progress ends at once.
    const CancellationToken m_cancelReads;
    QThreadPool m_worker;
};

} // namespace quorin
