#include "Platform/X11/X11SelectionServer.h"

#include "Core/FreedMemory.h"
#include "Platform/X11/X11ClipboardData.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <limits>
#include <vector>

namespace quorin {

namespace {

const QString textFormat = QStringLiteral("text/plain");
const QString uriListFormat = QStringLiteral("text/uri-list");
// A file list's first entry, for browsers: as QClipboard serves it (UTF-16,
// the first line and a line feed).
const QString mozUrlFormat = QStringLiteral("text/x-moz-url");

QByteArray mozUrl(const QByteArray &list)
{
    const qsizetype end = list.indexOf('\n');
    const QString first = QString::fromLatin1(end < 0 ? list : list.first(end)) + u'\n';
    return QByteArray(reinterpret_cast<const char *>(first.constData()), first.size() * 2);
}

// A request handed to the transfers' thread.
struct Request {
    xcb_window_t requestor;
    xcb_atom_t selection;
    xcb_atom_t target;
    xcb_atom_t property;
    xcb_timestamp_t time;
    X11ClipboardMapping::ClipboardFormats formats;
    QString format;
};

} // namespace

// The transfers under way, on a thread of their own with a connection of
// their own: the requests' answers, then, for a large one, a chunk each time
// its reader has taken the last.
class X11SelectionServer::Transfers : public QObject {
public:
    Transfers(std::unique_ptr<X11Connection> connection, const Options &options)
        : m_connection(std::move(connection))
        , m_stallTimeout(options.stallTimeout)
    {
        // One ChangeProperty holds a chunk: never more than the server takes
        // in one request.
        const qsizetype requestBytes = qsizetype(xcb_get_maximum_request_length(m_connection->get())) * 4;
        m_chunkBytes = std::max<qsizetype>(4096, std::min(options.chunkBytes, requestBytes - 64));
        m_incr = m_connection->atom("INCR");
    }

    // On the thread, before the first request.
    void begin()
    {
        m_notifier = new QSocketNotifier(m_connection->fileDescriptor(), QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, [this] { drain(); });
        m_stalls = new QTimer(this);
        m_stalls->setInterval(std::max<std::chrono::milliseconds>(m_stallTimeout / 4, std::chrono::milliseconds(10)));
        connect(m_stalls, &QTimer::timeout, this, [this] { dropStalled(); });
    }

    void start(Request request)
    {
        xcb_connection_t *c = m_connection->get();
        QByteArray bytes = request.format == mozUrlFormat
                               ? mozUrl(X11ClipboardData::bytes(request.formats, uriListFormat))
                               : X11ClipboardData::bytes(request.formats, request.format);
        request.formats = {};
        if (bytes.size() <= m_chunkBytes) {
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, request.requestor, request.property, request.target, 8,
                                quint32(bytes.size()), bytes.constData());
        } else {
            // The reader's deletions of the property tell when to send the
            // next chunk: watched before the reader hears of the transfer.
            // (Event masks are the connection's own: Qt's are left alone.)
            replace(request.requestor, request.property);
            watch(request.requestor, XCB_EVENT_MASK_PROPERTY_CHANGE);
            const quint32 size = quint32(std::min<qsizetype>(bytes.size(), std::numeric_limits<quint32>::max()));
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, request.requestor, request.property, m_incr, 32, 1, &size);
            m_running.push_back(Running{request.requestor, request.property, request.target, std::move(bytes), 0,
                                        std::chrono::steady_clock::now()});
            m_stalls->start();
        }
        notify(request, request.property);
        m_connection->flush();
    }

private:
    struct Running {
        xcb_window_t requestor;
        xcb_atom_t property;
        xcb_atom_t type;
        QByteArray bytes;
        qsizetype sent;
        std::chrono::steady_clock::time_point lastProgress;
    };

    void notify(const Request &request, xcb_atom_t property)
    {
        xcb_selection_notify_event_t event{};
        event.response_type = XCB_SELECTION_NOTIFY;
        event.time = request.time;
        event.requestor = request.requestor;
        event.selection = request.selection;
        event.target = request.target;
        event.property = property;
        xcb_send_event(m_connection->get(), 0, request.requestor, XCB_EVENT_MASK_NO_EVENT,
                       reinterpret_cast<const char *>(&event));
    }

    void watch(xcb_window_t window, quint32 events)
    {
        xcb_change_window_attributes(m_connection->get(), window, XCB_CW_EVENT_MASK, &events);
    }

    void drain()
    {
        while (auto event = m_connection->pollForEvent()) {
            const quint8 type = eventType(event.get());
            if (type == 0) {
                // A reader's window gone: its transfers with it.
                const auto *error = reinterpret_cast<const xcb_generic_error_t *>(event.get());
                end([&](const Running &running) { return running.requestor == error->resource_id; });
            } else if (type == XCB_PROPERTY_NOTIFY) {
                const auto *notify = reinterpret_cast<const xcb_property_notify_event_t *>(event.get());
                if (notify->state == XCB_PROPERTY_DELETE)
                    sendNext(notify->window, notify->atom);
            }
        }
        m_connection->flush();
    }

    // The next chunk once the reader has taken the last; the end of the
    // transfer (an empty chunk) once it has taken them all.
    void sendNext(xcb_window_t window, xcb_atom_t property)
    {
        const auto found = std::find_if(m_running.begin(), m_running.end(), [&](const Running &running) {
            return running.requestor == window && running.property == property;
        });
        if (found == m_running.end())
            return;
        const qsizetype size = std::min(found->bytes.size() - found->sent, m_chunkBytes);
        xcb_change_property(m_connection->get(), XCB_PROP_MODE_REPLACE, window, property, found->type, 8, quint32(size),
                            found->bytes.constData() + found->sent);
        found->sent += size;
        found->lastProgress = std::chrono::steady_clock::now();
        if (size == 0) {
            end([&](const Running &running) { return running.requestor == window && running.property == property; });
        }
    }

    void dropStalled()
    {
        const auto now = std::chrono::steady_clock::now();
        end([&](const Running &running) { return now - running.lastProgress > m_stallTimeout; });
        m_connection->flush();
    }

    // Ends the transfers that `which` names; a window without transfers left
    // is watched no more.
    template<typename Which>
    void end(Which which)
    {
        std::vector<xcb_window_t> windows;
        for (const Running &running : m_running) {
            if (which(running))
                windows.push_back(running.requestor);
        }
        if (windows.empty())
            return;
        m_running.erase(std::remove_if(m_running.begin(), m_running.end(), which), m_running.end());
        for (const xcb_window_t window : windows) {
            const bool busy = std::any_of(m_running.begin(), m_running.end(),
                                          [window](const Running &running) { return running.requestor == window; });
            if (!busy)
                watch(window, XCB_EVENT_MASK_NO_EVENT);
        }
        if (m_running.empty()) {
            m_stalls->stop();
            // The text of a long list was made here for the transfer.
            returnFreedMemory();
        }
    }

    // A reader that starts anew on a property: the old transfer ends.
    void replace(xcb_window_t window, xcb_atom_t property)
    {
        m_running.erase(std::remove_if(m_running.begin(), m_running.end(),
                                       [&](const Running &running) {
                                           return running.requestor == window && running.property == property;
                                       }),
                        m_running.end());
    }

    std::unique_ptr<X11Connection> m_connection;
    const std::chrono::milliseconds m_stallTimeout;
    qsizetype m_chunkBytes = 0;
    xcb_atom_t m_incr = XCB_ATOM_NONE;
    QSocketNotifier *m_notifier = nullptr;
    QTimer *m_stalls = nullptr;
    std::vector<Running> m_running;
};

std::unique_ptr<X11SelectionServer> X11SelectionServer::create(Options options)
{
    if (!qtXcbConnection())
        return nullptr;
    auto atoms = X11Connection::open(options.displayName);
    auto transfers = X11Connection::open(options.displayName);
    if (!atoms || !transfers)
        return nullptr;
    return std::unique_ptr<X11SelectionServer>(
        new X11SelectionServer(std::move(options), std::move(atoms), std::move(transfers)));
}

X11SelectionServer::X11SelectionServer(Options options, std::unique_ptr<X11Connection> atoms,
                                       std::unique_ptr<X11Connection> transfers)
    : m_options(std::move(options))
    , m_atoms(std::move(atoms))
    , m_clipboard(m_atoms->atom("CLIPBOARD"))
    , m_primary(XCB_ATOM_PRIMARY)
    , m_transfers(new Transfers(std::move(transfers), m_options))
{
    m_thread.setObjectName(QStringLiteral("Quorin selection server"));
    m_transfers->moveToThread(&m_thread);
    QObject::connect(&m_thread, &QThread::started, m_transfers, [transfers = m_transfers] { transfers->begin(); });
    QObject::connect(&m_thread, &QThread::finished, m_transfers, &QObject::deleteLater);
    m_thread.start();
    QCoreApplication::instance()->installNativeEventFilter(this);
}

X11SelectionServer::~X11SelectionServer()
{
    if (QCoreApplication *application = QCoreApplication::instance())
        application->removeNativeEventFilter(this);
    m_thread.quit();
    m_thread.wait();
}

void X11SelectionServer::offer(QClipboard::Mode mode, X11ClipboardData *data)
{
    if (mode != QClipboard::Clipboard && mode != QClipboard::Selection)
        return;
    Offer &offer = m_offers[mode == QClipboard::Clipboard ? 0 : 1];
    offer.data = data;
    offer.targets.clear();
    if (!data)
        return;
    // The targets QClipboard offers for them, but for STRING and TEXT (text
    // in Latin-1, which hardly a reader of a large text asks for).
    const X11ClipboardMapping::ClipboardFormats &formats = data->clipboardFormats();
    if (X11ClipboardData::size(formats, textFormat) >= m_options.largeBytes) {
        offer.targets.insert(m_atoms->atom("UTF8_STRING"), textFormat);
        offer.targets.insert(m_atoms->atom(textFormat.toLatin1()), textFormat);
    }
    for (const auto &[name, bytes] : formats.formats) {
        if (name != textFormat && bytes.size() >= m_options.largeBytes)
            offer.targets.insert(m_atoms->atom(name.toUtf8()), name);
    }
    // QClipboard would split the whole list for its first entry.
    if (X11ClipboardData::size(formats, uriListFormat) >= m_options.largeBytes)
        offer.targets.insert(m_atoms->atom(mozUrlFormat.toLatin1()), mozUrlFormat);
}

bool X11SelectionServer::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    if (quorin::eventType(event) != XCB_SELECTION_REQUEST)
        return false;
    const auto *request = reinterpret_cast<const xcb_selection_request_event_t *>(event);
    const bool clipboard = request->selection == m_clipboard;
    if (!clipboard && request->selection != m_primary)
        return false;
    const Offer &offer = m_offers[clipboard ? 0 : 1];
    const auto target = offer.targets.constFind(request->target);
    // QClipboard drops what it held when another client takes the selection.
    if (target == offer.targets.constEnd() || !offer.data)
        return false;
    QClipboard *qtClipboard = QGuiApplication::clipboard();
    if (!(clipboard ? qtClipboard->ownsClipboard() : qtClipboard->ownsSelection()))
        return false;
    Request handed{
        .requestor = request->requestor,
        .selection = request->selection,
        .target = request->target,
        // A requestor that names no property is an old one: the target stands in.
        .property = request->property != XCB_ATOM_NONE ? request->property : request->target,
        .time = request->time,
        .formats = offer.data->clipboardFormats(),
        .format = *target,
    };
    QMetaObject::invokeMethod(
        m_transfers,
        [transfers = m_transfers, handed = std::move(handed)]() mutable { transfers->start(std::move(handed)); },
        Qt::QueuedConnection);
    return true;
}

} // namespace quorin
