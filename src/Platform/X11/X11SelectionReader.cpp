#include "Platform/X11/X11SelectionReader.h"

#include <algorithm>
#include <cstring>

namespace quorin {

namespace {

constexpr char propertyName[] = "_QUORIN_SELECTION";
// How often a wait looks at the cancellation token.
constexpr std::chrono::milliseconds cancelCheckInterval{100};
// The room an INCR transfer gets before its owner has sent that much.
constexpr qint64 incrementalFirstReserve = 4 * 1024 * 1024;

} // namespace

X11SelectionReader::X11SelectionReader(X11Connection &connection, const QByteArray &selection, Options options,
                                       CancellationToken cancel)
    : m_connection(connection)
    , m_selection(connection.atom(selection))
    , m_options(options)
    , m_cancel(std::move(cancel))
    , m_deadline(std::chrono::steady_clock::now() + options.deadline)
{}

X11SelectionReader::X11SelectionReader(X11Connection &connection, const QByteArray &selection)
    : X11SelectionReader(connection, selection, Options{})
{}

xcb_window_t X11SelectionReader::owner()
{
    const auto cookie = xcb_get_selection_owner(m_connection.get(), m_selection);
    XcbPtr<xcb_get_selection_owner_reply_t> reply(xcb_get_selection_owner_reply(m_connection.get(), cookie, nullptr));
    return reply ? reply->owner : xcb_window_t(XCB_WINDOW_NONE);
}

std::optional<std::vector<QByteArray>> X11SelectionReader::targets()
{
    const qint64 maxBytes = qint64(std::max(m_options.maxTargets, 0)) * 4;
    const Result result = convert(m_connection.atom("TARGETS"), maxBytes);
    if (result.status != Status::ok || result.data.size() % 4 != 0)
        return std::nullopt;
    std::vector<xcb_atom_t> atoms(size_t(result.data.size() / 4));
    std::memcpy(atoms.data(), result.data.constData(), size_t(result.data.size()));
    std::vector<QByteArray> names;
    names.reserve(atoms.size());
    for (QByteArray &name : m_connection.atomNames(atoms)) {
        if (!name.isEmpty())
            names.push_back(std::move(name));
    }
    return names;
}

X11SelectionReader::Result X11SelectionReader::read(const QByteArray &target)
{
    return convert(m_connection.atom(target), std::nullopt);
}

X11SelectionReader::Result X11SelectionReader::convert(xcb_atom_t target, std::optional<qint64> keepAtMost)
{
    if (m_end)
        return ended();
    if (target == XCB_ATOM_NONE)
        return {};

    // Each conversion gets a window of its own: an owner that gives up late, or
    // an INCR transfer we abandon, can never write into a later transfer.
    xcb_connection_t *c = m_connection.get();
    const xcb_window_t window = xcb_generate_id(c);
    const quint32 eventMask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, m_connection.root(), -1, -1, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &eventMask);
    const xcb_atom_t property = m_connection.atom(propertyName);
    xcb_convert_selection(c, window, m_selection, target, property, XCB_CURRENT_TIME);
    m_connection.flush();

    Result result;
    if (auto event = waitFor(window, XCB_SELECTION_NOTIFY, XCB_ATOM_NONE)) {
        const auto *notify = reinterpret_cast<const xcb_selection_notify_event_t *>(event.get());
        if (notify->property != XCB_ATOM_NONE)
            result = receive(window, notify->property, keepAtMost);
    } else {
        result = ended();
    }
    xcb_destroy_window(c, window);
    m_connection.flush();
    return result;
}

X11SelectionReader::Result X11SelectionReader::receive(xcb_window_t window, xcb_atom_t property,
                                                       std::optional<qint64> keepAtMost)
{
    // Look at the type and size first, without taking the value.
    auto head = m_connection.property(window, property, 4);
    if (!head)
        return {};
    if (head->type == m_connection.atom("INCR")) {
        quint32 announced = 0;
        if (head->bytes.size() >= 4)
            std::memcpy(&announced, head->bytes.constData(), 4);
        return receiveIncremental(window, property, announced, keepAtMost);
    }
    qint64 size = qint64(head->bytes.size()) + head->bytesAfter;
    if (keepAtMost)
        size = std::min(size, *keepAtMost);
    else if (size > m_options.sizeLimit)
        return {Status::tooLarge, {}, head->type};
    auto whole = m_connection.property(window, property, quint32(size), true);
    if (!whole)
        return {};
    whole->bytes.truncate(size);
    return {Status::ok, std::move(whole->bytes), whole->type};
}

X11SelectionReader::Result X11SelectionReader::receiveIncremental(xcb_window_t window, xcb_atom_t property,
                                                                  quint32 announced, std::optional<qint64> keepAtMost)
{
    if (!keepAtMost && qint64(announced) > m_options.sizeLimit)
        return {Status::tooLarge, {}, XCB_ATOM_NONE};
    // Deleting the INCR property asks the owner for the first chunk.
    xcb_delete_property(m_connection.get(), window, property);
    m_connection.flush();
    Result result{Status::ok, {}, XCB_ATOM_NONE};
    // The size the owner told (the protocol makes it a lower bound; owners
    // give the whole), within what may be kept. Growing by copies would hold
    // the bytes up to three times over at the end, but an owner may announce
    // far more than it sends: room for a first part only, and for the rest
    // once the owner has sent that part.
    const qint64 expected = std::min<qint64>(announced, keepAtMost.value_or(m_options.sizeLimit));
    result.data.reserve(qsizetype(std::min(expected, incrementalFirstReserve)));
    for (;;) {
        if (!waitFor(window, XCB_PROPERTY_NOTIFY, property))
            return ended();
        auto chunk = m_connection.property(window, property, quint32(m_options.sizeLimit + 4), true);
        if (!chunk)
            continue; // deleted again before we looked: wait for the next value
        if (chunk->bytes.isEmpty())
            return result; // a zero-length chunk ends the transfer
        if (result.type == XCB_ATOM_NONE)
            result.type = chunk->type;
        if (keepAtMost && qint64(result.data.size()) + chunk->bytes.size() >= *keepAtMost) {
            // Enough: the rest of the transfer is abandoned with the window.
            result.data.append(chunk->bytes.left(*keepAtMost - result.data.size()));
            return result;
        }
        if (!keepAtMost && qint64(result.data.size()) + chunk->bytes.size() > m_options.sizeLimit)
            return {Status::tooLarge, {}, result.type};
        const qint64 needed = qint64(result.data.size()) + chunk->bytes.size();
        if (needed > result.data.capacity() && needed <= expected)
            result.data.reserve(qsizetype(expected));
        result.data.append(chunk->bytes);
    }
}

XcbPtr<xcb_generic_event_t> X11SelectionReader::waitFor(xcb_window_t window, int type, xcb_atom_t property)
{
    using Clock = std::chrono::steady_clock;
    const auto stallDeadline = Clock::now() + m_options.stallTimeout;
    for (;;) {
        const auto now = Clock::now();
        if (m_cancel.isCancelled())
            m_end = Status::cancelled;
        else if (now >= m_deadline)
            m_end = Status::timedOut;
        else if (now >= stallDeadline || m_connection.hasError())
            m_end = Status::stalled;
        if (m_end)
            return nullptr;
        auto event = m_connection.waitForEvent(std::min({stallDeadline, m_deadline, now + cancelCheckInterval}));
        if (!event)
            continue;
        const int received = eventType(event.get());
        if (received != type)
            continue;
        if (type == XCB_SELECTION_NOTIFY) {
            const auto *notify = reinterpret_cast<const xcb_selection_notify_event_t *>(event.get());
            if (notify->requestor == window)
                return event;
        } else if (type == XCB_PROPERTY_NOTIFY) {
            const auto *notify = reinterpret_cast<const xcb_property_notify_event_t *>(event.get());
            if (notify->window == window && notify->atom == property && notify->state == XCB_PROPERTY_NEW_VALUE)
                return event;
        }
    }
}

} // namespace quorin
