#include "Platform/X11/X11ClipboardMapping.h"

#include "Core/FreedMemory.h"
#include "Domain/PasteboardTypeID.h"

#include <QSet>
#include <QUrl>

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

namespace quorin::X11ClipboardMapping {

namespace {

namespace Type = PasteboardTypeID;

constexpr char uriList[] = "text/uri-list";
constexpr char gnomeCopiedFiles[] = "x-special/gnome-copied-files";
constexpr char passwordHint[] = "x-kde-passwordManagerHint";

// Constant tables, with nothing to destroy: a read on the clipboard worker may
// still use them while the process ends.
struct TargetRow {
    QLatin1StringView uti;
    std::array<const char *, 4> read;    // read in this order, up to the first null
    std::array<const char *, 2> written; // formats a payload is written under
};

constexpr TargetRow targetTable[] = {
    {Type::plainText, {"UTF8_STRING", "text/plain;charset=utf-8", "text/plain", "STRING"}, {}},
    {Type::rtf, {"text/rtf", "application/rtf"}, {"text/rtf", "application/rtf"}},
    {Type::html, {"text/html"}, {"text/html"}},
    {Type::png, {"image/png"}, {"image/png"}},
    {Type::tiff, {"image/tiff"}, {"image/tiff"}},
    {Type::jpeg, {"image/jpeg"}, {"image/jpeg"}},
    {Type::heic, {"image/heic"}, {"image/heic"}},
    {Type::fileURL, {uriList, gnomeCopiedFiles}, {uriList}},
};

// The non-null names of a row's column, in order.
template<size_t N>
QList<QByteArray> names(const std::array<const char *, N> &column)
{
    QList<QByteArray> result;
    for (const char *name : column) {
        if (name)
            result.append(QByteArray(name));
    }
    return result;
}

template<size_t N>
bool contains(const std::array<const char *, N> &column, const QByteArray &name)
{
    return std::any_of(column.begin(), column.end(), [&](const char *entry) { return entry && name == entry; });
}

const TargetRow *rowFor(QStringView uti)
{
    for (const TargetRow &row : targetTable) {
        if (row.uti == uti)
            return &row;
    }
    return nullptr;
}

// Targets of the selection protocol itself, never content.
constexpr const char *protocolTargets[] = {"TARGETS",
                                           "MULTIPLE",
                                           "TIMESTAMP",
                                           "SAVE_TARGETS",
                                           "LENGTH",
                                           "DELETE",
                                           "INSERT_SELECTION",
                                           "INSERT_PROPERTY",
                                           "LIST_LENGTH",
                                           "CLIENT_WINDOW",
                                           "HOST_NAME",
                                           "IP_ADDRESS",
                                           "USER",
                                           "PROCESS",
                                           "TASK",
                                           "NAME",
                                           "CLASS",
                                           "OWNER_OS",
                                           "_QT_SELECTION",
                                           "_QT_CLIPBOARD_SENTINEL",
                                           "_QT_SELECTION_SENTINEL"};

bool isProtocolTarget(const QByteArray &target)
{
    return std::any_of(std::begin(protocolTargets), std::end(protocolTargets),
                       [&](const char *name) { return target == name; });
}

// Legacy text encodings that name plain text without being read.
bool isOtherTextTarget(const QByteArray &target)
{
    return target == "TEXT" || target == "COMPOUND_TEXT";
}

// Calls `take` with each line of `list`, trimmed, without copying it.
template<typename Take>
void forEachLine(QByteArrayView list, Take take)
{
    for (qsizetype start = 0; start < list.size();) {
        qsizetype end = list.indexOf('\n', start);
        if (end < 0)
            end = list.size();
        take(list.sliced(start, end - start).trimmed());
        start = end + 1;
    }
}

// Calls `take` with each file URI of a text/uri-list (comment lines and other
// schemes skipped). Only the URIs taken are copied out of the list.
template<typename Take>
void forEachFileUri(const QByteArray &list, bool skipActionLine, Take take)
{
    bool first = true;
    forEachLine(list, [&](QByteArrayView line) {
        if (std::exchange(first, false) && skipActionLine)
            return;
        if (line.isEmpty() || line.startsWith('#'))
            return;
        if (line.size() >= 5 && line.first(5).compare("file:", Qt::CaseInsensitive) == 0)
            take(line.toByteArray());
    });
}

// Whether a file URI reads as it is written: nothing encoded, nothing that
// a URL would write otherwise.
bool readsAsWritten(QByteArrayView uri)
{
    if (!uri.startsWith("file:///"))
        return false;
    return std::all_of(uri.begin(), uri.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte > 0x20 && byte < 0x7f && c != '%' && c != '\\' && c != '#' && c != '?';
    });
}

// Whether `bytes` hold at least one well-formed multi-byte UTF-8 sequence:
// text written in UTF-8 with a bad byte somewhere, rather than Latin-1 (or
// another 8-bit encoding) labelled as UTF-8, where non-ASCII bytes hardly
// ever happen to form one.
bool holdsMultiByteUtf8(QByteArrayView bytes)
{
    const auto byte = [&](qsizetype i) { return i < bytes.size() ? quint8(bytes[i]) : quint8(0); };
    const auto continuation = [&](qsizetype i) { return (byte(i) & 0xc0) == 0x80; };
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const quint8 lead = byte(i);
        if (lead < 0xc2 || lead > 0xf4)
            continue;
        const quint8 second = byte(i + 1);
        // The second byte's range rules out overlong forms, surrogates and
        // code points past U+10FFFF.
        const quint8 low = lead == 0xe0 ? 0xa0 : lead == 0xf0 ? 0x90 : 0x80;
        const quint8 high = lead == 0xed ? 0x9f : lead == 0xf4 ? 0x8f : 0xbf;
        if (second < low || second > high)
            continue;
        const int length = lead < 0xe0 ? 2 : lead < 0xf0 ? 3 : 4;
        bool whole = true;
        for (int k = 2; k < length; ++k)
            whole = whole && continuation(i + k);
        if (whole)
            return true;
    }
    return false;
}

// The copy's text as UTF-8, from the first text target that holds valid
// text, in reading order; else from the first UTF-8 target that holds UTF-8
// with bad sequences (a character cut at the end of a selection), each
// replaced by U+FFFD; else from STRING, Latin-1; else from the first target
// read, with replacements. A bad byte so does not turn the text of an owner
// that offers its UTF-8 as STRING as well into Latin-1 mojibake, and Latin-1
// mislabelled as UTF-8 still reads right. NUL bytes, which no text holds and
// which end it for many readers, are dropped alone.
template<typename Read>
std::optional<QByteArray> plainText(const Read &read)
{
    std::optional<QByteArray> damaged;
    std::optional<QByteArray> latin1;
    std::optional<QByteArray> invalid;
    for (const QByteArray &target : readTargets(QString(Type::plainText))) {
        // STRING, read last, cannot win over damaged UTF-8.
        if (target == "STRING" && damaged)
            break;
        auto bytes = read(target);
        if (!bytes)
            continue;
        bytes->removeIf([](char c) { return c == '\0'; });
        if (bytes->isEmpty())
            continue;
        if (target == "STRING") {
            latin1 = QString::fromLatin1(*bytes).toUtf8();
            continue;
        }
        if (bytes->isValidUtf8())
            return bytes;
        if (!damaged && holdsMultiByteUtf8(*bytes))
            damaged = QString::fromUtf8(*bytes).toUtf8();
        else if (!invalid)
            invalid = QString::fromUtf8(*bytes).toUtf8();
    }
    if (damaged)
        return damaged;
    if (latin1)
        return latin1;
    return invalid;
}

} // namespace

std::optional<QString> typeIdentifier(const QByteArray &target)
{
    if (target.isEmpty() || isProtocolTarget(target))
        return std::nullopt;
    if (isOtherTextTarget(target))
        return QString(Type::plainText);
    for (const TargetRow &row : targetTable) {
        if (contains(row.read, target))
            return QString(row.uti);
    }
    return QString::fromUtf8(target);
}

QList<QByteArray> readTargets(QStringView typeIdentifier)
{
    const TargetRow *row = rowFor(typeIdentifier);
    return row ? names(row->read) : QList<QByteArray>{};
}

std::optional<RawCapture> capture(const CaptureSource &source)
{
    if (source.targets.isEmpty())
        return std::nullopt;
    const QSet<QByteArray> offered(source.targets.begin(), source.targets.end());
    const auto read = [&](const QByteArray &target) -> std::optional<QByteArray> {
        if (!offered.contains(target))
            return std::nullopt;
        auto bytes = source.read(target);
        if (!bytes || bytes->isEmpty())
            return std::nullopt;
        return bytes;
    };

    RawCapture result;
    result.changeCount = source.changeCount;
    for (const QByteArray &target : source.targets) {
        if (auto uti = typeIdentifier(target))
            result.typeIdentifiers.insert(*uti);
    }
    if (!source.readsOwnWrite && result.typeIdentifiers.contains(QString(Type::selfWrite)))
        return result;
    if (const auto hint = read(passwordHint); hint && hint->trimmed() == "secret") {
        result.typeIdentifiers.insert(QString(Type::concealed));
        // A password: not a byte more than it takes to drop it.
        if (!source.readsConcealed)
            return result;
    }

    std::optional<QString> marker;
    if (const auto bytes = read(QByteArray(Type::source.data(), Type::source.size()))) {
        const QString text = QString::fromUtf8(*bytes);
        if (!text.isEmpty())
            marker = text;
    }
    const bool remote = result.typeIdentifiers.contains(QString(Type::remoteClipboard));
    if (marker)
        result.sourceBundleID = marker;
    else if (!remote) {
        result.sourceBundleID = source.ownerApplication ? source.ownerApplication() : std::nullopt;
        if (!result.sourceBundleID && source.activeApplication)
            result.sourceBundleID = source.activeApplication();
    }

    if (remote && !source.captureRemote)
        return result;
    for (const QLatin1StringView uti : Type::readableContentTypes) {
        if (uti == Type::fileURL) {
            const bool hasUriList = offered.contains(uriList);
            const auto list = read(hasUriList ? QByteArray(uriList) : QByteArray(gnomeCopiedFiles));
            if (!list)
                continue;
            // One type text shared by every entry of a long list, and room
            // for an entry a line: no more than entries of "file:" and a line
            // break would fill, however many empty lines the owner sent.
            const QString type(uti);
            const qsizetype entriesAtMost = std::min(list->count('\n'), list->size() / 6) + 1;
            result.representations.reserve(result.representations.size() + entriesAtMost);
            forEachFileUri(*list, !hasUriList, [&](QByteArray uri) {
                result.representations.append({type, std::move(uri)});
            });
            continue;
        }
        if (uti == Type::plainText) {
            if (auto text = plainText(read))
                result.representations.append({QString(uti), std::move(*text)});
            continue;
        }
        for (const QByteArray &target : readTargets(QString(uti))) {
            auto bytes = read(target);
            if (!bytes)
                continue;
            result.representations.append({QString(uti), *bytes});
            break;
        }
    }
    return result;
}

namespace {

// Adds a format unless one of that name is there already.
void addFormat(ClipboardFormats &formats, const QString &format, const QByteArray &bytes)
{
    for (const auto &existing : std::as_const(formats.formats)) {
        if (existing.first == format)
            return;
    }
    formats.formats.append({format, bytes});
}

} // namespace

FormatsBuilder::FormatsBuilder(qsizetype uriBytes)
{
    if (uriBytes > 0) {
        m_uris.reserve(uriBytes);
        // A line break of one byte for the entry's two.
        m_listText.reserve(uriBytes);
        m_copiedFiles.reserve(uriBytes);
    }
}

qsizetype FormatsBuilder::uriBytesAtMost(qint64 payloadBytes)
{
    // An entry is a file URL of at least 8 bytes ("file:///") and a line
    // break of 2.
    return qsizetype(payloadBytes + payloadBytes / 4);
}

char *FormatsBuilder::Block::reserve(qsizetype count)
{
    if (bytes.size() - size < count) {
        // Twice the room when it runs out. Plain pages: asking for huge ones
        // makes the system gather free memory into them first, which took
        // over a second for a list of a million files on a busy machine.
        const qsizetype room = std::max(size + count, bytes.size() * 2);
        const auto grow = [&] {
            bytes.truncate(size);
            bytes.reserve(room);
            bytes.resize(bytes.capacity());
            return bytes.constData();
        };
        if (shownIn)
            shownIn->move(shownAs, grow);
        else
            grow();
    }
    return bytes.data() + size;
}

void FormatsBuilder::Block::show(bool always)
{
    if (!shownIn || (!always && size - shownSize < showBytes) || size == shownSize)
        return;
    shownIn->show(shownAs, bytes.constData(), size);
    shownSize = size;
}

void FormatsBuilder::showWhileMaking(PasteboardFormatsInProgress *shown)
{
    const std::pair<Block *, QLatin1StringView> blocks[] = {
        {&m_uris, QLatin1StringView(uriList)},
        {&m_listText, QLatin1StringView("text/plain")},
        {&m_copiedFiles, QLatin1StringView(gnomeCopiedFiles)},
    };
    for (const auto &[block, format] : blocks) {
        block->shownIn = shown;
        block->shownAs = format;
        block->show(true);
    }
}

void FormatsBuilder::Block::takeFrom(Block &more, qsizetype from)
{
    if (more.size > from) {
        char *const to = reserve(more.size - from);
        char *const bytesFrom = more.bytes.data();
        // A piece at a time: the part held and the list it joins never
        // take the room of both at once.
        constexpr qsizetype piece = 4 << 20;
        const qsizetype start = size;
        for (qsizetype at = from; at < more.size; at += piece) {
            const qsizetype count = std::min(piece, more.size - at);
            std::memcpy(to + (at - from), bytesFrom + at, size_t(count));
            givePagesBack(bytesFrom + at, count);
            size = start + (at - from) + count;
            show(true);
        }
    }
    more = {};
}

QByteArray FormatsBuilder::Block::take()
{
    bytes.truncate(std::exchange(size, 0));
    return std::exchange(bytes, QByteArray());
}

FormatsBuilder::Kind FormatsBuilder::kindOf(const QString &uti)
{
    // The same text as the last one, shared: the same type.
    if (uti.constData() == m_lastType.constData() && uti.size() == m_lastType.size() && !m_lastType.isNull())
        return m_lastKind;
    m_lastType = uti;
    if (uti == Type::plainText)
        m_lastKind = Kind::plainText;
    else if (uti == Type::fileURL)
        m_lastKind = Kind::fileURL;
    else if (uti == Type::selfWrite || uti == Type::source) // a write adds its own
        m_lastKind = Kind::marker;
    else
        m_lastKind = Kind::other;
    return m_lastKind;
}

void FormatsBuilder::add(const RawRepresentation &representation)
{
    switch (kindOf(representation.uti)) {
    case Kind::plainText:
    case Kind::fileURL:
        add(representation.uti, representation.data);
        break;
    case Kind::other:
        m_others.append(representation);
        break;
    case Kind::marker:
        break;
    }
}

void FormatsBuilder::add(const QString &uti, QByteArrayView bytes)
{
    switch (kindOf(uti)) {
    case Kind::plainText:
        if (!m_text)
            m_text = QString::fromUtf8(bytes);
        break;
    case Kind::fileURL: {
        const QByteArrayView entry = bytes.trimmed();
        char *const end = m_uris.reserve(entry.size() + 2);
        std::memcpy(end, entry.data(), size_t(entry.size()));
        end[entry.size()] = '\r';
        end[entry.size() + 1] = '\n';
        m_uris.size += entry.size() + 2;
        // As uriListText() makes the text of the list: each line that is
        // not empty, after a line break unless it is the first; and the
        // list as GTK file managers read files to paste: "copy", then each
        // line after a line break.
        if (m_copiedFiles.size == 0) {
            std::memcpy(m_copiedFiles.reserve(4), "copy", 4);
            m_copiedFiles.size = 4;
        }
        forEachLine(entry, [&](QByteArrayView line) {
            if (line.isEmpty())
                return;
            char *const file = m_copiedFiles.reserve(1 + line.size());
            *file = '\n';
            std::memcpy(file + 1, line.data(), size_t(line.size()));
            m_copiedFiles.size += 1 + line.size();

            const bool readsAsIs = readsAsWritten(line);
            const QByteArray shown =
                readsAsIs ? QByteArray() : QUrl::fromEncoded(line.toByteArray()).toDisplayString().toUtf8();
            const QByteArrayView text = readsAsIs ? line : QByteArrayView(shown);
            const qsizetype breakBytes = m_listText.size > 0 ? 1 : 0;
            char *const at = m_listText.reserve(breakBytes + text.size());
            if (breakBytes)
                *at = '\n';
            std::memcpy(at + breakBytes, text.data(), size_t(text.size()));
            m_listText.size += breakBytes + text.size();
        });
        m_uris.show(false);
        m_listText.show(false);
        m_copiedFiles.show(false);
        break;
    }
    case Kind::other:
        m_others.append({uti, bytes.toByteArray()});
        break;
    case Kind::marker:
        break;
    }
}

void FormatsBuilder::append(FormatsBuilder &&next)
{
    if (!m_text)
        m_text = std::move(next.m_text);
    m_others.append(std::move(next.m_others));
    m_uris.takeFrom(next.m_uris, 0);
    // Each begins with "copy", which the list has once.
    m_copiedFiles.takeFrom(next.m_copiedFiles, m_copiedFiles.size > 0 ? 4 : 0);
    if (next.m_listText.size > 0 && m_listText.size > 0) {
        *m_listText.reserve(1) = '\n';
        ++m_listText.size;
    }
    m_listText.takeFrom(next.m_listText, 0);
    for (Block *block : {&m_uris, &m_listText, &m_copiedFiles})
        block->show(true);
}

ClipboardFormats FormatsBuilder::take(Order order)
{
    ClipboardFormats result;
    PasteboardFormatsInProgress *const shown = m_uris.shownIn;
    if (!shown) {
        takeInto(result, order);
        return result;
    }
    // Out of sight of the readers, who read the whole formats from now on.
    shown->taken([&] { takeInto(result, order); });
    for (Block *block : {&m_uris, &m_listText, &m_copiedFiles})
        block->shownIn = nullptr;
    return result;
}

void FormatsBuilder::takeInto(ClipboardFormats &result, Order order)
{
    if (order == Order::type) {
        std::stable_sort(m_others.begin(), m_others.end(),
                         [](const RawRepresentation &a, const RawRepresentation &b) { return a.uti < b.uti; });
    }
    result.text = std::exchange(m_text, std::nullopt);
    for (const RawRepresentation &representation : std::as_const(m_others)) {
        if (const TargetRow *row = rowFor(representation.uti)) {
            for (const QByteArray &format : names(row->written))
                addFormat(result, QString::fromLatin1(format), representation.data);
        } else {
            addFormat(result, representation.uti, representation.data);
        }
    }
    m_others.clear();
    QByteArray listText = m_listText.take();
    QByteArray copiedFiles = m_copiedFiles.take();
    if (m_uris.size > 0) {
        addFormat(result, QString::fromLatin1(uriList), m_uris.take());
        addFormat(result, QString::fromLatin1(gnomeCopiedFiles), copiedFiles.isNull() ? "copy" : copiedFiles);
        // A text, when there is one, is the text.
        if (!result.text)
            result.listText = listText.isNull() ? QByteArray("") : std::move(listText);
    }
}

ClipboardFormats dragFormats(const PasteboardPayload &payload)
{
    // A list of a million files: room for all of it at once.
    qsizetype uriBytes = 0;
    for (const RawRepresentation &representation : payload.representations) {
        if (representation.uti == Type::fileURL)
            uriBytes += representation.data.size() + 2;
    }
    FormatsBuilder builder(uriBytes);
    for (const RawRepresentation &representation : payload.representations)
        builder.add(representation);
    return builder.take(FormatsBuilder::Order::added);
}

QByteArray uriListText(const QByteArray &list)
{
    QByteArray text;
    text.reserve(list.size());
    qsizetype entries = 0;
    forEachLine(list, [&](QByteArrayView line) {
        if (line.isEmpty())
            return;
        if (entries++ > 0)
            text += '\n';
        if (readsAsWritten(line))
            text += line;
        else
            text += QUrl::fromEncoded(line.toByteArray()).toDisplayString().toUtf8();
    });
    return text;
}

ClipboardFormats outlineFormats(const QList<QString> &types)
{
    FormatsBuilder builder;
    for (const QString &uti : types)
        builder.add(uti, QByteArrayView());
    return builder.take(FormatsBuilder::Order::type);
}

ClipboardFormats marked(ClipboardFormats formats, const QString &sourceApplication)
{
    addFormat(formats, QString(Type::selfWrite), QByteArray());
    addFormat(formats, QString(Type::source), sourceApplication.toUtf8());
    return formats;
}

ClipboardFormats formats(const PasteboardPayload &payload, const QString &sourceApplication)
{
    return marked(dragFormats(payload), sourceApplication);
}

} // namespace quorin::X11ClipboardMapping
