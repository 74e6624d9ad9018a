#include "Platform/X11/X11SelectionServer.h"

#include "Core/FinishedResult.h"
#include "Core/FreedMemory.h"
#include "Core/Logging.h"
#include "Platform/X11/X11ClipboardData.h"

#include <QCoreApplication>
#include <QFutureWatcher>
#include <QGuiApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <xcb/xfixes.h>

#include <algorithm>
#include <atomic>
#include <limits>
#include <mutex>
#include <vector>

namespace quorin {

namespace {

const QString textFormat = QStringLiteral("text/plain");
const QString uriListFormat = QStringLiteral("text/uri-list");
const QString copiedFilesFormat = QStringLiteral("x-special/gnome-copied-files");
// A file list's first entry, for browsers: as QClipboard serves it (UTF-16,
// the first line and a line feed).
const QString mozUrlFormat = QStringLiteral("text/x-moz-url");
// The longest MULTIPLE request read: pairs of atoms.
constexpr quint32 maxMultipleBytes = 4096 * 8;

QByteArray mozUrl(const QByteArray &list)
{
    const qsizetype end = list.indexOf('\n');
    const QString first = QString::fromLatin1(end < 0 ? list : list.first(end)) + u'\n';
    return QByteArray(reinterpret_cast<const char *>(first.constData()), first.size() * 2);
}

// The text in Latin-1, as ICCCM has STRING; nothing when it holds a
// character Latin-1 lacks.
std::optional<QByteArray> latin1Text(const X11ClipboardMapping::ClipboardFormats &formats)
{
    const QString text = formats.text ? *formats.text : QString::fromUtf8(X11ClipboardData::bytes(formats, textFormat));
    if (std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() > 0xff; }))
        return std::nullopt;
    return text.toLatin1();
}

// Whether two contents are one: the same text and formats, shared (the
// selection takes the clipboard's contents so).
bool sameContent(const X11ClipboardMapping::ClipboardFormats &a, const X11ClipboardMapping::ClipboardFormats &b)
{
    return a.text.has_value() == b.text.has_value() && (!a.text || a.text->constData() == b.text->constData())
           && a.formats.size() == b.formats.size() && a.formats.constData() == b.formats.constData();
}

} // namespace

struct X11SelectionServer::Conversion {
    xcb_atom_t target;
    xcb_atom_t property;
    // Nothing: not a target of the contents.
    std::optional<Target> served;
};

// A request handed to the transfers' thread.
struct X11SelectionServer::Request {
    xcb_window_t requestor;
    xcb_atom_t selection;
    xcb_atom_t target;
    xcb_atom_t property;
    xcb_timestamp_t time;
    X11ClipboardMapping::ClipboardFormats formats;
    // The formats still being made; `formats` is their outline.
    std::optional<X11ClipboardData::Later> later;
    // Where what is made of them shows.
    std::shared_ptr<const PasteboardFormatsInProgress> shown;
    // Of contents written for a paste (their formats were made later).
    bool paste = false;
    quint64 content;
    // The target asked for, or a MULTIPLE request's pairs; none: refused.
    std::vector<Conversion> conversions;
    bool multiple = false;
};

// The transfers under way, on a thread of their own with a connection of
// their own: the requests' answers, then, for a large one, a chunk each time
// its reader has taken the last.
class X11SelectionServer::Transfers : public QObject {
public:
    Transfers(std::unique_ptr<X11Connection> connection, const Options &options)
        : m_connection(std::move(connection))
        , m_stallTimeout(options.stallTimeout)
        , m_maxTransfers(std::max(options.maxTransfers, 1))
        , m_maxTransfersPerClient(std::max(options.maxTransfersPerClient, 1))
        , m_laterTimeout(options.laterTimeout)
        , m_onFailure(options.onFailure)
        , m_onWaiting(options.onWaiting)
    {
        // One ChangeProperty holds a chunk: never more than the server takes
        // in one request.
        const qsizetype requestBytes = qsizetype(xcb_get_maximum_request_length(m_connection->get())) * 4;
        m_chunkBytes = std::max<qsizetype>(4096, std::min(options.chunkBytes, requestBytes - 64));
        m_incr = m_connection->atom("INCR");
        m_atomPair = m_connection->atom("ATOM_PAIR");
        m_clientMask = ~xcb_get_setup(m_connection->get())->resource_id_mask;
    }

    ~Transfers() override
    {
        const std::lock_guard lock(m_wake->mutex);
        m_wake->transfers = nullptr;
    }

    // On the thread, before the first request.
    void begin()
    {
        {
            const std::lock_guard lock(m_wake->mutex);
            m_wake->transfers = this;
        }
        m_notifier = new QSocketNotifier(m_connection->fileDescriptor(), QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, [this] { drain(); });
        m_stalls = new QTimer(this);
        m_stalls->setInterval(std::max<std::chrono::milliseconds>(m_stallTimeout / 4, std::chrono::milliseconds(10)));
        connect(m_stalls, &QTimer::timeout, this, [this] { dropStalled(); });
    }

    void start(Request request)
    {
        if (request.later) {
            if (!request.later->isFinished()) {
                if (startShown(request))
                    return;
                // Answered once they are made, or refused when they take
                // too long. (A future holds one continuation: every waiter
                // watches it.)
                auto *watcher = new QFutureWatcher<std::optional<X11ClipboardMapping::ClipboardFormats>>(this);
                connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
                    watcher->deleteLater();
                    answerWaiting();
                });
                watcher->setFuture(*request.later);
                m_waiting.push_back(Waiting{std::move(request), std::chrono::steady_clock::now()});
                QTimer::singleShot(m_laterTimeout, Qt::PreciseTimer, this, [this] { answerWaiting(); });
                if (m_onWaiting)
                    QMetaObject::invokeMethod(QCoreApplication::instance(), m_onWaiting, Qt::QueuedConnection);
                return;
            }
            if (std::optional<X11ClipboardMapping::ClipboardFormats> made =
                    finishedResult(*request.later).value_or(std::nullopt)) {
                request.formats = std::move(*made);
            } else {
                qCWarning(lcPlatform) << "selection: the formats asked for could not be made; refused";
                refuse(request);
                tell(couldNotBeRead());
            }
            request.later.reset();
            request.shown.reset();
        }
        // What came before the request first: a reader's window that went
        // leaves room for this one.
        drain();
        if (!request.multiple) {
            const bool served = !request.conversions.empty() && convert(request, request.conversions.front());
            notify(request, served ? request.property : xcb_atom_t(XCB_ATOM_NONE));
        } else {
            // Each pair's property holds its target's bytes, or the pair
            // says None (ICCCM).
            std::vector<xcb_atom_t> pairs;
            pairs.reserve(request.conversions.size() * 2);
            bool failed = false;
            for (const Conversion &conversion : request.conversions) {
                const bool served = convert(request, conversion);
                pairs.push_back(conversion.target);
                pairs.push_back(served ? conversion.property : xcb_atom_t(XCB_ATOM_NONE));
                failed = failed || !served;
            }
            if (failed)
                xcb_change_property(m_connection->get(), XCB_PROP_MODE_REPLACE, request.requestor, request.property,
                                    m_atomPair, 32, quint32(pairs.size()), pairs.data());
            notify(request, request.property);
        }
        m_connection->flush();
    }

private:
    // Why a request for formats still being made could not be served, in the
    // user's words.
    static QString couldNotBeRead() { return QStringLiteral("the item could not be read"); }
    static QString tookTooLong() { return QStringLiteral("reading the item took too long"); }
    static QString tooManyTransfers() { return QStringLiteral("too many transfers were under way"); }
    static QString readerStopped() { return QStringLiteral("the application pasted into stopped reading it"); }

    // Tells onFailure, on the GUI thread.
    void tell(const QString &why) const
    {
        if (m_onFailure)
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [onFailure = m_onFailure, why] { onFailure(why); }, Qt::QueuedConnection);
    }

    // Wakes this object from the maker's thread when more is shown, for as
    // long as it is there.
    struct Wake {
        std::mutex mutex;
        Transfers *transfers = nullptr;
        std::atomic<bool> pending = false;
    };

    // The formats that a transfer fed as they are made serves.
    static bool isShown(const Target &target)
    {
        return !target.latin1
               && (target.format == textFormat || target.format == uriListFormat || target.format == copiedFilesFormat);
    }

    // A request for the text or the file list of formats still being made,
    // in UTF-8: answered at once with a transfer in chunks fed as they are
    // made. False for any other request.
    bool startShown(const Request &request)
    {
        if (!request.shown || request.multiple || request.conversions.empty())
            return false;
        const Conversion &conversion = request.conversions.front();
        if (!conversion.served || !isShown(*conversion.served) || conversion.property == XCB_ATOM_NONE)
            return false;
        drain();
        end([&](const Running &running) {
            return running.requestor == request.requestor && running.property == conversion.property;
        });
        const bool room = hasRoomFor(request.requestor);
        if (room) {
            watch(request.requestor, XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY);
            // At least this many bytes come: nothing is known yet.
            const quint32 lowerBound = 0;
            xcb_change_property(m_connection->get(), XCB_PROP_MODE_REPLACE, request.requestor, conversion.property,
                                m_incr, 32, 1, &lowerBound);
            Running running;
            running.requestor = request.requestor;
            running.property = conversion.property;
            running.type = conversion.target;
            running.lastProgress = std::chrono::steady_clock::now();
            running.shown = request.shown;
            running.later = request.later;
            running.target = *conversion.served;
            running.content = request.content;
            running.paste = request.paste;
            m_running.push_back(std::move(running));
            m_stalls->start();
            listen(*request.shown, *request.later);
        } else {
            qCWarning(lcPlatform) << "selection: too many transfers under way; refused";
            tell(tooManyTransfers());
        }
        notify(request, room ? conversion.property : xcb_atom_t(XCB_ATOM_NONE));
        m_connection->flush();
        return true;
    }

    // Feeds the transfers that wait for more when `shown` shows more, and
    // when `later` ends.
    void listen(const PasteboardFormatsInProgress &shown, const X11ClipboardData::Later &later)
    {
        shown.setOnProgress([wake = m_wake] {
            if (wake->pending.exchange(true))
                return;
            const std::lock_guard lock(wake->mutex);
            if (Transfers *transfers = wake->transfers)
                QMetaObject::invokeMethod(
                    transfers,
                    [transfers, wake] {
                        wake->pending = false;
                        transfers->feedWaiting();
                    },
                    Qt::QueuedConnection);
        });
        auto *watcher = new QFutureWatcher<std::optional<X11ClipboardMapping::ClipboardFormats>>(this);
        connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
            watcher->deleteLater();
            feedWaiting();
        });
        watcher->setFuture(later);
    }

    // The next chunk of each transfer fed as its formats are made whose
    // reader waits for one.
    void feedWaiting()
    {
        std::vector<std::pair<xcb_window_t, xcb_atom_t>> waiting;
        for (const Running &running : m_running) {
            if (running.shown && running.readerWaits)
                waiting.emplace_back(running.requestor, running.property);
        }
        for (const auto &[window, property] : waiting)
            sendNext(window, property);
        m_connection->flush();
    }

    // A request for formats still being made.
    struct Waiting {
        Request request;
        std::chrono::steady_clock::time_point since;
    };

    static void refuse(Request &request)
    {
        request.conversions.clear();
        request.multiple = false;
    }

    // Answers the waiting requests whose formats are made, and refuses those
    // that waited too long.
    void answerWaiting()
    {
        const auto now = std::chrono::steady_clock::now();
        std::vector<Request> due;
        std::optional<std::chrono::steady_clock::duration> nextBound;
        for (auto it = m_waiting.begin(); it != m_waiting.end();) {
            if (it->request.later->isFinished()) {
                due.push_back(std::move(it->request));
            } else if (now - it->since >= m_laterTimeout) {
                qCWarning(lcPlatform) << "selection: the formats asked for took too long to make; refused";
                due.push_back(std::move(it->request));
                due.back().later.reset();
                due.back().shown.reset();
                refuse(due.back());
                tell(tookTooLong());
            } else {
                const auto left = it->since + m_laterTimeout - now;
                nextBound = nextBound ? std::min(*nextBound, left) : left;
                ++it;
                continue;
            }
            it = m_waiting.erase(it);
        }
        // A timer that came a little early.
        if (nextBound)
            QTimer::singleShot(std::chrono::ceil<std::chrono::milliseconds>(*nextBound), Qt::PreciseTimer, this,
                               [this] { answerWaiting(); });
        for (Request &request : due)
            start(std::move(request));
    }

    struct Running {
        xcb_window_t requestor = XCB_WINDOW_NONE;
        xcb_atom_t property = XCB_ATOM_NONE;
        xcb_atom_t type = XCB_ATOM_NONE;
        // Null while the transfer is fed as its formats are made.
        std::shared_ptr<const QByteArray> bytes;
        qsizetype sent = 0;
        std::chrono::steady_clock::time_point lastProgress;
        // Fed as the formats are made: where they show, the formats whose
        // end it waits for, the target and its contents (to serve from the
        // whole formats once they are made), and whether the reader has
        // taken every chunk and waits for the next.
        std::shared_ptr<const PasteboardFormatsInProgress> shown;
        std::optional<X11ClipboardData::Later> later;
        Target target;
        quint64 content = 0;
        bool readerWaits = false;
        // Of contents written for a paste: a reader that stops taking it is
        // a paste that did not go through.
        bool paste = false;
    };

    // Bytes made for one target of one content, for as long as a transfer
    // holds them.
    struct Made {
        quint64 content;
        QString format;
        bool latin1;
        std::weak_ptr<const QByteArray> bytes;
        // The text has no Latin-1 form.
        bool none = false;
    };

    // Puts one target's bytes into `conversion.property`, whole or as the
    // start of a transfer in chunks; false when it is refused.
    bool convert(const Request &request, const Conversion &conversion)
    {
        if (!conversion.served || conversion.property == XCB_ATOM_NONE)
            return false;
        const Target &target = *conversion.served;
        const std::shared_ptr<const QByteArray> bytes = bytesFor(request.content, request.formats, target);
        if (!bytes)
            return false;
        xcb_connection_t *c = m_connection->get();
        const xcb_atom_t type = target.latin1 ? xcb_atom_t(XCB_ATOM_STRING) : conversion.target;
        if (bytes->size() <= m_chunkBytes) {
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, request.requestor, conversion.property, type, 8,
                                quint32(bytes->size()), bytes->constData());
            return true;
        }
        // A reader that starts anew on a property: the old transfer ends.
        end([&](const Running &running) {
            return running.requestor == request.requestor && running.property == conversion.property;
        });
        if (!hasRoomFor(request.requestor)) {
            if (request.paste) {
                qCWarning(lcPlatform) << "selection: too many transfers under way; refused";
                tell(tooManyTransfers());
            }
            return false;
        }
        // The reader's deletions of the property tell when to send the next
        // chunk: watched before the reader hears of the transfer, as is the
        // window's end. (Event masks are the connection's own: Qt's are left
        // alone.)
        watch(request.requestor, XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY);
        const quint32 size = quint32(std::min<qsizetype>(bytes->size(), std::numeric_limits<quint32>::max()));
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, request.requestor, conversion.property, m_incr, 32, 1, &size);
        Running running;
        running.requestor = request.requestor;
        running.property = conversion.property;
        running.type = type;
        running.bytes = bytes;
        running.lastProgress = std::chrono::steady_clock::now();
        running.paste = request.paste;
        m_running.push_back(std::move(running));
        m_stalls->start();
        return true;
    }

    // Whether one more transfer in chunks, for `requestor`'s client, keeps
    // within the bounds.
    bool hasRoomFor(xcb_window_t requestor) const
    {
        if (qsizetype(m_running.size()) >= m_maxTransfers)
            return false;
        const auto client = [this](xcb_window_t window) { return window & m_clientMask; };
        const auto ofClient = std::count_if(m_running.begin(), m_running.end(), [&](const Running &running) {
            return client(running.requestor) == client(requestor);
        });
        return ofClient < m_maxTransfersPerClient;
    }

    // The bytes of `target` of `formats`, shared with the transfers of the
    // same content under way; null when the text has no Latin-1 form.
    std::shared_ptr<const QByteArray> bytesFor(quint64 content, const X11ClipboardMapping::ClipboardFormats &formats,
                                               const Target &target)
    {
        // What other contents made is gone with their transfers.
        std::erase_if(m_made, [&](const Made &made) { return made.content != content && made.bytes.expired(); });
        auto found = std::find_if(m_made.begin(), m_made.end(), [&](const Made &made) {
            return made.content == content && made.format == target.format && made.latin1 == target.latin1;
        });
        if (found != m_made.end()) {
            if (found->none)
                return nullptr;
            if (auto bytes = found->bytes.lock())
                return bytes;
        } else {
            found = m_made.insert(m_made.end(), Made{content, target.format, target.latin1, {}});
        }
        std::optional<QByteArray> made;
        if (target.latin1)
            made = latin1Text(formats);
        else if (target.format == mozUrlFormat)
            made = mozUrl(X11ClipboardData::bytes(formats, uriListFormat));
        else
            made = X11ClipboardData::bytes(formats, target.format);
        if (!made) {
            found->none = true;
            return nullptr;
        }
        auto bytes = std::make_shared<const QByteArray>(std::move(*made));
        found->bytes = bytes;
        return bytes;
    }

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
            } else if (type == XCB_DESTROY_NOTIFY) {
                const auto *destroyed = reinterpret_cast<const xcb_destroy_notify_event_t *>(event.get());
                end([&](const Running &running) { return running.requestor == destroyed->window; });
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
        if (found == m_running.end() || (found->shown && !feedFromShown(*found)))
            return;
        const qsizetype size = std::min(found->bytes->size() - found->sent, m_chunkBytes);
        xcb_change_property(m_connection->get(), XCB_PROP_MODE_REPLACE, window, property, found->type, 8, quint32(size),
                            found->bytes->constData() + found->sent);
        found->sent += size;
        found->lastProgress = std::chrono::steady_clock::now();
        if (size == 0) {
            end([&](const Running &running) { return running.requestor == window && running.property == property; });
        }
    }

    // For a transfer fed as its formats are made: sends what is made of
    // them past what was sent, or leaves the reader waiting for more, or ends
    // the transfer, given up, when they could not be made; false then. True
    // when the formats are whole: the transfer goes on from them.
    bool feedFromShown(Running &running)
    {
        const auto giveUp = [this, requestor = running.requestor, property = running.property] {
            qCWarning(lcPlatform) << "selection: the formats being sent could not be made; given up";
            tell(couldNotBeRead());
            end([&](const Running &other) { return other.requestor == requestor && other.property == property; });
        };
        if (running.later->isFinished()) {
            const std::optional<X11ClipboardMapping::ClipboardFormats> made =
                finishedResult(*running.later).value_or(std::nullopt);
            std::shared_ptr<const QByteArray> bytes = made ? bytesFor(running.content, *made, running.target) : nullptr;
            if (!bytes || bytes->size() < running.sent) {
                giveUp();
                return false;
            }
            running.bytes = std::move(bytes);
            running.shown.reset();
            running.later.reset();
            running.readerWaits = false;
            return true;
        }
        m_chunk.resize(size_t(m_chunkBytes));
        const PasteboardFormatsInProgress::Read read =
            running.shown->read(running.target.format, running.sent, m_chunkBytes, m_chunk.data());
        if (read.count > 0) {
            xcb_change_property(m_connection->get(), XCB_PROP_MODE_REPLACE, running.requestor, running.property,
                                running.type, 8, quint32(read.count), m_chunk.data());
            running.sent += read.count;
            running.lastProgress = std::chrono::steady_clock::now();
            running.readerWaits = false;
        } else if (read.state == PasteboardFormatsInProgress::State::failed) {
            giveUp();
        } else {
            running.readerWaits = true;
        }
        return false;
    }

    void dropStalled()
    {
        const auto now = std::chrono::steady_clock::now();
        // Fed as the formats are made, its reader waiting for more: the
        // making is stalled, not the reader.
        const auto makingStalled = [&](const Running &running) {
            return running.shown && running.readerWaits && now - running.lastProgress > m_laterTimeout;
        };
        // Otherwise the reader has taken nothing for the stall time: it has
        // given up (a toolkit waits a few seconds for the next chunk).
        const auto readerStalled = [&](const Running &running) {
            return !(running.shown && running.readerWaits) && now - running.lastProgress > m_stallTimeout;
        };
        const auto given = std::count_if(m_running.begin(), m_running.end(), makingStalled);
        for (qsizetype i = 0; i < given; ++i) {
            qCWarning(lcPlatform) << "selection: the formats being sent took too long to make; given up";
            tell(tookTooLong());
        }
        const auto stopped = std::count_if(m_running.begin(), m_running.end(), [&](const Running &running) {
            return running.paste && readerStalled(running);
        });
        for (qsizetype i = 0; i < stopped; ++i) {
            qCWarning(lcPlatform) << "selection: the application pasted into stopped reading; given up";
            tell(readerStopped());
        }
        end([&](const Running &running) { return makingStalled(running) || readerStalled(running); });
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
            // The text of a long list was made here for the transfers.
            returnFreedMemory();
        }
    }

    std::unique_ptr<X11Connection> m_connection;
    const std::chrono::milliseconds m_stallTimeout;
    const qsizetype m_maxTransfers;
    const qsizetype m_maxTransfersPerClient;
    const std::chrono::milliseconds m_laterTimeout;
    const std::function<void(const QString &)> m_onFailure;
    const std::function<void()> m_onWaiting;
    const std::shared_ptr<Wake> m_wake = std::make_shared<Wake>();
    std::vector<Waiting> m_waiting;
    // A chunk of formats being made, copied out of where they show.
    std::vector<char> m_chunk;
    qsizetype m_chunkBytes = 0;
    xcb_atom_t m_incr = XCB_ATOM_NONE;
    xcb_atom_t m_atomPair = XCB_ATOM_NONE;
    // Masks a resource down to the client it belongs to.
    quint32 m_clientMask = 0;
    QSocketNotifier *m_notifier = nullptr;
    QTimer *m_stalls = nullptr;
    std::vector<Running> m_running;
    std::vector<Made> m_made;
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
    , m_multiple(m_atoms->atom("MULTIPLE"))
    , m_transfers(new Transfers(std::move(transfers), m_options))
{
    // The owner changes of both selections tell when Qt took them.
    xcb_connection_t *c = m_atoms->get();
    const xcb_query_extension_reply_t *xfixes = xcb_get_extension_data(c, &xcb_xfixes_id);
    XcbPtr<xcb_xfixes_query_version_reply_t> version(
        xfixes && xfixes->present ? xcb_xfixes_query_version_reply(c, xcb_xfixes_query_version(c, 5, 0), nullptr)
                                  : nullptr);
    if (version) {
        m_xfixesEvent = xfixes->first_event;
        const xcb_window_t window = xcb_generate_id(c);
        xcb_create_window(c, XCB_COPY_FROM_PARENT, window, m_atoms->root(), -1, -1, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        for (const xcb_atom_t selection : {m_clipboard, m_primary})
            xcb_xfixes_select_selection_input(c, window, selection,
                                              XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER
                                                  | XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY
                                                  | XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
        m_atoms->flush();
    }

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
    const int index = mode == QClipboard::Clipboard ? 0 : 1;
    Offer &offer = m_offers[index];
    offer.data = data;
    offer.targets.clear();
    offer.later.reset();
    offer.shown.reset();
    m_offeredSince[index] = true;
    if (!data)
        return;
    const X11ClipboardMapping::ClipboardFormats &formats = data->clipboardFormats();
    const Offer &other = m_offers[1 - index];
    offer.content =
        other.data && sameContent(other.data->clipboardFormats(), formats) ? other.content : ++m_lastContent;

    // The targets QClipboard offers for them. Only the large ones are served
    // here alone; the others too when a MULTIPLE request asks for them with
    // a large one.
    // Formats still being made are all served here, whatever their size.
    offer.later = data->later();
    offer.shown = data->shown();
    const qsizetype textSize = X11ClipboardData::size(formats, textFormat);
    const qsizetype listSize = X11ClipboardData::size(formats, uriListFormat);
    const bool anyLarge = offer.later || textSize >= m_options.largeBytes
                          || std::any_of(formats.formats.cbegin(), formats.formats.cend(), [&](const auto &format) {
                                 return format.second.size() >= m_options.largeBytes;
                             });
    if (!anyLarge)
        return;
    const auto add = [&](const QByteArray &target, const QString &format, bool latin1, qsizetype size) {
        offer.targets.insert(m_atoms->atom(target),
                             Target{format, latin1, offer.later || size >= m_options.largeBytes});
    };
    if (formats.text || listSize > 0) {
        add("UTF8_STRING", textFormat, false, textSize);
        add(textFormat.toLatin1(), textFormat, false, textSize);
        add("STRING", textFormat, true, textSize);
        add("TEXT", textFormat, true, textSize);
    }
    for (const auto &[name, bytes] : formats.formats)
        add(name.toUtf8(), name, false, bytes.size());
    // QClipboard would split the whole list for its first entry.
    if (listSize > 0)
        add(mozUrlFormat.toLatin1(), mozUrlFormat, false, listSize);
}

std::vector<X11SelectionServer::Conversion>
X11SelectionServer::multipleConversions(const Offer &offer, xcb_window_t requestor, xcb_atom_t property)
{
    std::vector<Conversion> conversions;
    const std::optional<X11Property> pairs = m_atoms->property(requestor, property, maxMultipleBytes);
    if (!pairs || pairs->format != 32)
        return conversions;
    const auto *atoms = reinterpret_cast<const quint32 *>(pairs->bytes.constData());
    const qsizetype count = pairs->bytes.size() / qsizetype(sizeof(quint32)) / 2;
    conversions.reserve(count);
    for (qsizetype i = 0; i < count; ++i) {
        const xcb_atom_t target = atoms[2 * i];
        const auto served = offer.targets.constFind(target);
        conversions.push_back(Conversion{target, atoms[2 * i + 1],
                                         served == offer.targets.constEnd() ? std::nullopt : std::optional(*served)});
    }
    return conversions;
}

void X11SelectionServer::takeOwnerNotifications()
{
    while (auto event = m_atoms->pollForEvent()) {
        if (m_xfixesEvent == 0 || eventType(event.get()) != m_xfixesEvent + XCB_XFIXES_SELECTION_NOTIFY)
            continue;
        const auto *notify = reinterpret_cast<const xcb_xfixes_selection_notify_event_t *>(event.get());
        const int index = notify->selection == m_clipboard ? 0 : 1;
        if (notify->subtype == XCB_XFIXES_SELECTION_EVENT_SET_SELECTION_OWNER && isQtWindow(notify->owner))
            m_ownedSince[index] = notify->selection_timestamp;
        else
            m_ownedSince[index].reset();
    }
}

bool X11SelectionServer::isBeforeOwnership(int selection, xcb_timestamp_t time)
{
    if (m_xfixesEvent == 0 || time == XCB_CURRENT_TIME)
        return false;
    takeOwnerNotifications();
    if (std::exchange(m_offeredSince[selection], false)) {
        // Qt has taken the selection for the latest offer, and waited for
        // the server to have done it: a round trip brings its notification.
        xcb_connection_t *c = m_atoms->get();
        XcbPtr<xcb_get_input_focus_reply_t> sync(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
        takeOwnerNotifications();
    }
    // As QClipboard compares.
    return m_ownedSince[selection] && time < *m_ownedSince[selection];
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
    const int index = clipboard ? 0 : 1;
    const Offer &offer = m_offers[index];
    // QClipboard drops what it held when another client takes the selection.
    if (!offer.data || offer.targets.isEmpty())
        return false;
    const bool multiple = request->target == m_multiple;
    if (!multiple) {
        const auto target = offer.targets.constFind(request->target);
        if (target == offer.targets.constEnd() || !target->large)
            return false;
    } else if (request->property == XCB_ATOM_NONE) {
        return false;
    }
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
        .later = offer.later,
        .shown = offer.shown,
        .paste = offer.later.has_value(),
        .content = offer.content,
        .conversions = {},
        .multiple = multiple,
    };
    if (multiple) {
        handed.conversions = multipleConversions(offer, request->requestor, request->property);
        const bool anyLarge =
            std::any_of(handed.conversions.begin(), handed.conversions.end(),
                        [](const Conversion &conversion) { return conversion.served && conversion.served->large; });
        if (!anyLarge)
            return false;
    } else {
        handed.conversions.push_back(
            Conversion{request->target, handed.property, offer.targets.value(request->target)});
    }
    // From before Quorin took the selection: refused.
    if (isBeforeOwnership(index, request->time)) {
        handed.conversions.clear();
        handed.multiple = false;
        handed.later.reset();
        handed.shown.reset();
    }
    QMetaObject::invokeMethod(
        m_transfers, [transfers = m_transfers, handed = std::move(handed)] { transfers->start(handed); },
        Qt::QueuedConnection);
    return true;
}

} // namespace quorin
