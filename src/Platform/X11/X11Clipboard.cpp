/*
 * Implements Quorin's clipboard on the X11 CLIPBOARD selection. A read goes one of two ways. When
 * Qt and the watcher both say Quorin owns the clipboard, the QMimeData Quorin handed over is
 * mapped directly. Otherwise a single-thread pool opens its own X connection, reads the owner's
 * targets and data, and the result is dropped if the watcher's change count moved meanwhile.
 * Writes wrap the formats in X11ClipboardData, offer them to the selection server (created on the
 * first write), then hand the object to QClipboard; formats still being made are watched so the
 * clipboard is cleared if they end with nothing.
 */
#include "Platform/X11/X11Clipboard.h"

#include "Core/AppIdentity.h"
#include "Core/FinishedResult.h"
#include "Core/Logging.h"
#include "Domain/PasteboardTypeID.h"
#include "Platform/X11/X11ClipboardData.h"
#include "Platform/X11/X11ClipboardMapping.h"
#include "Platform/X11/X11ClipboardWatcher.h"
#include "Platform/X11/X11SelectionServer.h"
#include "Platform/X11/X11Windows.h"

#include <QClipboard>
#include <QFutureWatcher>
#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

namespace quorin {

namespace {

QClipboard *qtClipboard()
{
    // QGuiApplication::clipboard() needs a GUI application; under any other application object, or
    // none, callers get null and skip their clipboard work.
    return qobject_cast<QGuiApplication *>(QCoreApplication::instance()) ? QGuiApplication::clipboard() : nullptr;
}

// Quorin's own contents, straight from the data it handed to QClipboard.
std::optional<RawCapture> ownCapture(const QMimeData *data, bool captureRemote, bool readsOwnWrite, qint64 changeCount)
{
    if (!data)
        return std::nullopt;
    X11ClipboardMapping::CaptureSource source;
    for (const QString &format : data->formats())
        source.targets.append(format.toUtf8());
    // The lambda borrows `data` and is used only within the capture() call below, because `source`
    // is local to this function.
    source.read = [data](const QByteArray &target) { return std::optional(data->data(QString::fromUtf8(target))); };
    // Own contents are attributed to Quorin's application id instead of being resolved from a
    // window.
    source.ownerApplication = [] { return std::optional(QString::fromLatin1(AppIdentity::applicationId)); };
    source.captureRemote = captureRemote;
    source.readsOwnWrite = readsOwnWrite;
    source.changeCount = changeCount;
    return X11ClipboardMapping::capture(source);
}

// Runs on the worker thread with a connection of its own, so a slow owner blocks only the worker.
// Any step that fails (no display, no owner, no TARGETS answer) gives nothing.
std::optional<RawCapture> readFromOwner(const X11Clipboard::Options &options, const AppIdResolver &resolver,
                                        bool captureRemote, bool readsConcealed, bool readsOwnWrite, qint64 changeCount,
                                        const CancellationToken &cancel)
{
    const auto connection = X11Connection::open(options.displayName);
    if (!connection)
        return std::nullopt;
    // `cancel` is the clipboard's m_cancelReads, which the destructor cancels so that a read in
    // progress ends.
    X11SelectionReader reader(*connection, "CLIPBOARD", options.reading, cancel);
    const xcb_window_t owner = reader.owner();
    if (owner == XCB_WINDOW_NONE)
        return std::nullopt;
    const auto targets = reader.targets();
    if (!targets)
        return std::nullopt;

    X11Windows windows(*connection);
    X11ClipboardMapping::CaptureSource source;
    source.targets = QList<QByteArray>(targets->begin(), targets->end());
    // Targets the reader refused as too large, gathered by the read callback for the log line and
    // the marker below.
    QList<QByteArray> overCap;
    // Captures the reader and overCap by reference; both outlive it because capture() has returned
    // before this function does.
    source.read = [&reader, &overCap](const QByteArray &target) -> std::optional<QByteArray> {
        auto result = reader.read(target);
        if (result.status == X11SelectionReader::Status::tooLarge)
            overCap.append(target);
        if (result.status != X11SelectionReader::Status::ok)
            return std::nullopt;
        return std::move(result.data);
    };
    // These window lookups run only if capture() calls the lambdas.
    source.ownerApplication = [&] { return resolver.applicationId(windows.clientInfo(owner)); };
    source.activeApplication = [&]() -> std::optional<QString> {
        const xcb_window_t active = windows.activeWindow();
        if (active == XCB_WINDOW_NONE)
            return std::nullopt;
        return resolver.applicationId(windows.clientInfo(active));
    };
    source.captureRemote = captureRemote;
    source.readsConcealed = readsConcealed;
    source.readsOwnWrite = readsOwnWrite;
    source.changeCount = changeCount;
    auto capture = X11ClipboardMapping::capture(source);
    if (reader.isOver())
        return std::nullopt; // a partial read is no capture
    if (overCap.isEmpty())
        return capture;
    // With a sizeLimit of 67108864 bytes this reads "over the 64 MiB cap"; integer division drops
    // the remainder, so a limit of 1.5 MiB shows as 1.
    const QString cap = QStringLiteral("over the %1 MiB cap").arg(options.reading.sizeLimit / (1024 * 1024));
    const QString names = QString::fromUtf8(overCap.join(", "));
    // At least one representation fit, so the capture is kept and only the dropped targets are
    // logged.
    if (capture && !capture->representations.isEmpty()) {
        qCInfo(lcCapture).noquote() << QStringLiteral("Copy read without %1: %2").arg(names, cap);
        return capture;
    }
    // Nothing else to store: a capture of nothing but the marker that says so,
    // rather than an empty one.
    qCInfo(lcCapture).noquote() << QStringLiteral("Copy not read: %1 %2").arg(names, cap);
    // A mapping that gave nothing stays nothing; only a real capture is turned into the marker.
    if (!capture)
        return std::nullopt;
    capture->representations.clear();
    capture->typeIdentifiers.insert(QString(PasteboardTypeID::overSizeLimit));
    return capture;
}

} // namespace

// Those told when a request for a paste cannot be served. GUI thread.
struct X11Clipboard::FailureHandlers {
    // Each handler is paired with the id its Subscription removes it by; ids come from lastID,
    // which only rises, so no id is handed out twice.
    std::vector<std::pair<quint64, std::function<void(const QString &)>>> handlers;
    quint64 lastID = 0;

    void tell(const QString &why) const
    {
        // A handler may end its own subscription.
        const auto told = handlers;
        for (const auto &[id, handler] : told)
            handler(why);
    }
};

// The watcher is made at once; the selection server waits for the first write.
X11Clipboard::X11Clipboard(std::function<bool()> captureRemote, std::shared_ptr<const AppIdResolver> resolver,
                           Options options)
    : m_captureRemote(std::move(captureRemote))
    , m_resolver(std::move(resolver))
    , m_options(std::move(options))
    , m_watcher(X11ClipboardWatcher::create(m_options.displayName))
    , m_pasteFailures(std::make_shared<FailureHandlers>())
{
    // One thread, so captures never run at the same time.
    m_worker.setMaxThreadCount(1);
    m_worker.setObjectName(QStringLiteral("Quorin clipboard reader"));
}

X11Clipboard::X11Clipboard(std::function<bool()> captureRemote, std::shared_ptr<const AppIdResolver> resolver)
    : X11Clipboard(std::move(captureRemote), std::move(resolver), Options{})
{}

X11Clipboard::~X11Clipboard()
{
    // Cancelling before waiting lets a read stuck on a slow owner end instead of holding up the
    // destructor.
    m_cancelReads.cancel();
    m_worker.waitForDone();
}

X11SelectionServer *X11Clipboard::selectionServer()
{
    // m_serverOpened makes creation a one-time attempt: when create() gives null, it is not tried
    // again and every later call returns null.
    if (!m_serverOpened) {
        m_serverOpened = true;
        // The failure callback holds its own reference to the handler list rather than `this`.
        m_server = X11SelectionServer::create(
            {.displayName = m_options.displayName,
             .onFailure = [failures = m_pasteFailures](const QString &why) { failures->tell(why); },
             .onWaiting = m_options.onRequestWaits});
    }
    return m_server.get();
}

qint64 X11Clipboard::changeCount()
{
    // Without a watcher the count stays 0.
    return m_watcher ? m_watcher->changeCount() : 0;
}

bool X11Clipboard::holdsClipboard()
{
    // Without a watcher, Qt's own belief is all there is to go on.
    if (!m_watcher) {
        QClipboard *clipboard = qtClipboard();
        return clipboard && clipboard->ownsClipboard();
    }
    // The round trip brings the owner change of a claim the server has made.
    m_watcher->changeCount();
    // Ownership is judged by whether the owner the server reported is one of Qt's windows.
    return isQtWindow(m_watcher->owner());
}

QFuture<std::optional<RawCapture>> X11Clipboard::readCapture(PasteboardClient::OwnWrite ownWrite)
{
    // The settings are sampled once per read on the GUI thread, so the worker never calls them.
    const bool captureRemote = m_captureRemote();
    const bool readsOwnWrite = ownWrite == PasteboardClient::OwnWrite::whole;
    const qint64 count = changeCount();
    // Qt learns that another application took the clipboard only when it
    // handles that event, possibly after this tick: the owner that came with
    // the count decides whether the contents are still Quorin's own.
    const bool ownedByQuorin = !m_watcher || isQtWindow(m_watcher->owner());
    // Qt and the watcher must both agree; when Qt still believes it owns the clipboard but the
    // server names another owner, the read goes to that owner.
    if (QClipboard *clipboard = qtClipboard(); clipboard && clipboard->ownsClipboard() && ownedByQuorin)
        return QtFuture::makeReadyFuture(ownCapture(clipboard->mimeData(), captureRemote, readsOwnWrite, count));
    // An unset readsConcealed counts as false.
    const bool readsConcealed = m_options.readsConcealed && m_options.readsConcealed();
    // The task captures copies, the shared resolver and the token, not `this`.
    auto read = QtConcurrent::run(&m_worker, [options = m_options, resolver = m_resolver, captureRemote, readsConcealed,
                                              readsOwnWrite, count, cancel = m_cancelReads] {
        return readFromOwner(options, *resolver, captureRemote, readsConcealed, readsOwnWrite, count, cancel);
    });
    // Without a watcher there is no count to compare, so the read is returned unchecked.
    if (!m_watcher)
        return read;
    // The targets, the markers and the data must all be one owner's: when
    // another client took the clipboard between the count and the last byte
    // (a password manager right after a slow owner answered TARGETS, say), the
    // read is no capture, and the next look reads the new owner afresh.
    X11ClipboardWatcher *const watcher = m_watcher.get();
    // For example, with a count of 7 when the read began and 8 when it ended, the capture is
    // discarded; a read that gave nothing passes through as it is.
    return read.then(watcher, [watcher, count](std::optional<RawCapture> capture) {
        if (capture && watcher->changeCount() != count)
            return std::optional<RawCapture>();
        return capture;
    });
}

void X11Clipboard::write(const PasteboardPayload &payload)
{
    // The payload is turned into drag formats on the calling thread, then takes the shared write
    // path.
    write(X11ClipboardMapping::dragFormats(payload));
}

void X11Clipboard::write(X11ClipboardMapping::ClipboardFormats dragFormats)
{
    QClipboard *clipboard = qtClipboard();
    if (!clipboard)
        return;
    // marked() tags the formats with Quorin's application id, which makes them an own write.
    auto data = std::make_unique<X11ClipboardData>(
        X11ClipboardMapping::marked(std::move(dragFormats), QString::fromLatin1(AppIdentity::applicationId)));
    // The server gets the pointer while the unique_ptr still holds the object; setMimeData then
    // takes ownership of that same object.
    if (X11SelectionServer *server = selectionServer())
        server->offer(QClipboard::Clipboard, data.get());
    clipboard->setMimeData(data.release(), QClipboard::Clipboard);
}

Subscription X11Clipboard::pasteFailures(std::function<void(const QString &why)> onFailure)
{
    // Ids start at 1 and only rise.
    const quint64 id = ++m_pasteFailures->lastID;
    m_pasteFailures->handlers.emplace_back(id, std::move(onFailure));
    // The Subscription holds only a weak pointer, so destroying it after the clipboard has gone
    // does nothing.
    return Subscription([weak = std::weak_ptr<FailureHandlers>(m_pasteFailures), id] {
        if (const auto failures = weak.lock())
            std::erase_if(failures->handlers, [id](const auto &handler) { return handler.first == id; });
    });
}

void X11Clipboard::writeLater(X11ClipboardMapping::ClipboardFormats outline,
                              QFuture<std::optional<X11ClipboardMapping::ClipboardFormats>> later,
                              std::shared_ptr<const PasteboardFormatsInProgress> shown)
{
    QClipboard *clipboard = qtClipboard();
    if (!clipboard)
        return;
    const QString application = QString::fromLatin1(AppIdentity::applicationId);
    // The continuation runs synchronously and marks the finished formats with the same id as the
    // outline; a make that gave nothing stays nothing.
    auto data = std::make_unique<X11ClipboardData>(
        X11ClipboardMapping::marked(std::move(outline), application),
        later.then(QtFuture::Launch::Sync,
                   [application](std::optional<X11ClipboardMapping::ClipboardFormats> made) {
                       return made ? std::optional(X11ClipboardMapping::marked(std::move(*made), application))
                                   : std::nullopt;
                   }),
        std::move(shown));
    giveUpIfNothingComes(QClipboard::Clipboard, data.get());
    if (X11SelectionServer *server = selectionServer())
        server->offer(QClipboard::Clipboard, data.get());
    clipboard->setMimeData(data.release(), QClipboard::Clipboard);
}

void X11Clipboard::giveUpIfNothingComes(QClipboard::Mode mode, X11ClipboardData *data)
{
    // The QPointer turns null if the data object is deleted, which the handler checks before using
    // it.
    const QPointer<X11ClipboardData> held(data);
    // Watched, not continued: a future holds one continuation, and the
    // selection server watches it too.
    auto *watcher =
        new QFutureWatcher<std::optional<X11ClipboardMapping::ClipboardFormats>>(QCoreApplication::instance());
    QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [watcher, held, mode] {
        watcher->deleteLater();
        // Formats that were made end the watch, and so does a data object that has been deleted;
        // value_or(nullopt) counts an absent result as nothing made.
        if (finishedResult(watcher->future()).value_or(std::nullopt) || !held)
            return;
        QClipboard *clipboard = qtClipboard();
        if (!clipboard)
            return;
        const bool owns = mode == QClipboard::Clipboard ? clipboard->ownsClipboard() : clipboard->ownsSelection();
        // Cleared only while this very object is still what the mode holds, so a later write is
        // left alone.
        if (!owns || clipboard->mimeData(mode) != held.data())
            return;
        qCWarning(lcPlatform) << "clipboard: the written formats could not be made; given up";
        clipboard->clear(mode);
    });
    // Set after the connection is made, so a future that has already finished still reaches the
    // handler.
    watcher->setFuture(*data->later());
}

void X11Clipboard::copyToSelection()
{
    QClipboard *clipboard = qtClipboard();
    // Only contents Quorin owns are copied, and only where the platform has a selection.
    if (!clipboard || !clipboard->supportsSelection() || !clipboard->ownsClipboard())
        return;
    const QMimeData *written = clipboard->mimeData(QClipboard::Clipboard);
    if (!written)
        return;
    // Quorin's own write: the same bytes, shared, not copied.
    if (const auto *own = qobject_cast<const X11ClipboardData *>(written)) {
        // The new object shares the formats and the same later future, so PRIMARY is complete when
        // the clipboard's formats are; each mode gets its own give-up watch.
        auto primary = own->later()
                           ? std::make_unique<X11ClipboardData>(own->clipboardFormats(), *own->later(), own->shown())
                           : std::make_unique<X11ClipboardData>(own->clipboardFormats());
        if (primary->later())
            giveUpIfNothingComes(QClipboard::Selection, primary.get());
        if (X11SelectionServer *server = selectionServer())
            server->offer(QClipboard::Selection, primary.get());
        clipboard->setMimeData(primary.release(), QClipboard::Selection);
        return;
    }
    // Any other QMimeData is copied byte for byte, format by format, into a separate object for
    // PRIMARY.
    auto primary = std::make_unique<QMimeData>();
    for (const QString &format : written->formats())
        primary->setData(format, written->data(format));
    clipboard->setMimeData(primary.release(), QClipboard::Selection);
}

} // namespace quorin
