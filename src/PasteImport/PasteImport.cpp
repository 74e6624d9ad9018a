#include "PasteImport/PasteImport.h"

#include "Core/FileDescriptor.h"
#include "Core/Logging.h"
#include "Core/UuidText.h"
#include "Database/DatabaseQueue.h"
#include "Domain/Classification.h"
#include "Domain/DateEncodingError.h"
#include "Domain/Interpretation/CanonicalText.h"
#include "Domain/PasteboardTypeID.h"
#include "Domain/SqlEncoding.h"
#include "PasteImport/KeyedArchive.h"
#include "Persistence/PersistenceError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cmath>
#include <limits>
#include <vector>

namespace quorin {

namespace {

using ItemID = ClipboardRepository::ItemID;
using PinboardID = ClipboardRepository::PinboardID;

const QString itemClassName = QStringLiteral("PasteCore.PasteboardItem");
const QString historyListIdentifier = QStringLiteral("sharedPasteboardHistory");
const QString externalDataPath = QStringLiteral(".Paste_SUPPORT/_EXTERNAL_DATA");

// What a statement of the store may read or make at most: a payload of the
// largest size, and a little more for the other columns of a row that a
// view's sort holds with it.
constexpr qint64 largestStoreValue = largestPastePayload + (qint64(1) << 20);
static_assert(largestStoreValue <= std::numeric_limits<int>::max());

// Seconds since 2001-01-01 00:00:00 UTC are stored; Unix time is 978307200 s
// more.
constexpr double referenceDateUnixMilliseconds = 978307200000.0;

// New pinboards take one of these by the byte sum of their name.
constexpr std::array<QLatin1StringView, 8> pinboardColours{
    QLatin1StringView("#FF3B30"), QLatin1StringView("#FF9500"), QLatin1StringView("#FFCC00"),
    QLatin1StringView("#34C759"), QLatin1StringView("#30B0C7"), QLatin1StringView("#007AFF"),
    QLatin1StringView("#AF52DE"), QLatin1StringView("#FF2D55"),
};

// The snippets, each with its payload's bytes when they are a blob of at
// most ?1 bytes and its size whenever it is a blob: of a larger one SQLite
// reads only the record's header.
constexpr const char *snippetStatement =
    "SELECT s.\"Z_PK\" AS pk,\n"
    "       CASE WHEN typeof(d.\"ZPASTEBOARDITEMS\") = 'blob' AND length(d.\"ZPASTEBOARDITEMS\") <= ?1\n"
    "            THEN d.\"ZPASTEBOARDITEMS\" END AS payload,\n"
    "       CASE WHEN typeof(d.\"ZPASTEBOARDITEMS\") = 'blob' THEN length(d.\"ZPASTEBOARDITEMS\") END AS payloadSize,\n"
    "       a.\"ZBUNDLEIDENTIFIER\" AS bundleID,\n"
    "       s.\"ZTIMESTAMP\" AS ts, s.\"ZCREATEDAT\" AS createdAt\n"
    "FROM \"ZSNIPPET\" s\n"
    "LEFT JOIN \"ZSNIPPETDATA\" d ON d.\"Z_PK\" = s.\"ZDATA\"\n"
    "LEFT JOIN \"ZAPPLICATION\" a ON a.\"Z_PK\" = s.\"ZSOURCEAPPLICATION\"";
constexpr const char *listStatement =
    "SELECT \"Z_PK\" AS pk, \"ZNAME\" AS name, \"ZIDENTIFIER\" AS identifier FROM \"ZSNIPPETLIST\"";
constexpr const char *membershipStatement =
    "SELECT \"Z_6SNIPPETS\" AS snippet, \"Z_13LISTS\" AS list FROM \"Z_6LISTS\"";

PersistenceError importError(const QString &message)
{
    return PersistenceError::database(message);
}

// The description of the error being handled, as the history store words it.
QString describeCurrentError()
{
    return PersistenceError::from(std::current_exception()).description();
}

// --- Store rows -------------------------------------------------------------
//
// A value of another storage class than the column is read as counts as
// absent; only dates take integers and reals alike.

std::optional<qint64> integerValue(const Row &row, std::optional<int> column)
{
    if (!column || row.type(*column) != ColumnType::integer)
        return std::nullopt;
    return row.integer(*column);
}

std::optional<double> numberValue(const Row &row, std::optional<int> column)
{
    if (!column)
        return std::nullopt;
    const ColumnType type = row.type(*column);
    if (type != ColumnType::integer && type != ColumnType::real)
        return std::nullopt;
    return row.real(*column);
}

std::optional<QString> textValue(const Row &row, std::optional<int> column)
{
    if (!column || row.type(*column) != ColumnType::text)
        return std::nullopt;
    return row.text(*column);
}

// A view into the row, valid while it is current.
std::optional<QByteArrayView> bytesValue(const Row &row, std::optional<int> column)
{
    if (!column || row.type(*column) != ColumnType::blob)
        return std::nullopt;
    return row.bytesView(*column);
}

// One snippet as the store's current row holds it (the payload is a view
// into the row).
struct SnippetRow {
    std::optional<qint64> key;
    std::optional<QByteArrayView> payload;
    // The payload's size whenever it is a blob, also when it is too large to
    // be read.
    std::optional<qint64> payloadSize;
    std::optional<QString> bundleID;
    std::optional<double> timestamp;
    std::optional<double> createdAt;
};

struct ListRow {
    std::optional<qint64> key;
    std::optional<QString> name;
    std::optional<QString> identifier;
};

struct MembershipRow {
    std::optional<qint64> snippet;
    std::optional<qint64> list;
};

// Every row of `statement`, each read by `decode` with the positions of the
// columns named `aliases` (absent when the result has no such column).
template<typename Decode, size_t N>
auto fetchAll(Connection &db, const char *statement, const std::array<QStringView, N> &aliases, Decode decode)
{
    using Value = std::invoke_result_t<Decode &, const Row &, const std::array<std::optional<int>, N> &>;
    std::vector<Value> values;
    Cursor cursor = db.query(statement);
    std::optional<std::array<std::optional<int>, N>> columns;
    while (cursor.next()) {
        const Row row = cursor.row();
        if (!columns) {
            columns.emplace();
            for (size_t i = 0; i < N; ++i)
                (*columns)[i] = row.columnIndex(aliases[i]);
        }
        values.push_back(decode(row, *columns));
    }
    return values;
}

// The positions of the snippet statement's columns, by alias.
struct SnippetColumns {
    std::array<std::optional<int>, 6> positions;

    explicit SnippetColumns(const Row &row)
    {
        static constexpr std::array<QStringView, 6> aliases{u"pk",       u"payload", u"payloadSize",
                                                            u"bundleID", u"ts",      u"createdAt"};
        for (size_t i = 0; i < aliases.size(); ++i)
            positions[i] = row.columnIndex(aliases[i]);
    }

    SnippetRow read(const Row &row) const
    {
        return SnippetRow{integerValue(row, positions[0]), bytesValue(row, positions[1]),
                          integerValue(row, positions[2]), textValue(row, positions[3]),
                          numberValue(row, positions[4]),  numberValue(row, positions[5])};
    }
};

// A stored time as a date the history can store; nothing for NaN, infinity
// or a time outside the years the history's date text can hold.
std::optional<QDateTime> storeDate(std::optional<double> seconds)
{
    if (!seconds || !std::isfinite(*seconds))
        return std::nullopt;
    const double milliseconds = std::round(*seconds * 1000.0) + referenceDateUnixMilliseconds;
    // Far outside the storable years, and well inside qint64.
    if (!(std::abs(milliseconds) < 1.0e15))
        return std::nullopt;
    QDateTime date = QDateTime::fromMSecsSinceEpoch(qint64(milliseconds), Qt::UTC);
    try {
        SqlEncoding::dateText(date);
    } catch (const DateEncodingError &) {
        return std::nullopt;
    }
    return date;
}

// --- Payloads ---------------------------------------------------------------

// The item's "data" as a dictionary from text to bytes; the empty dictionary
// when it is missing or has any other shape.
PasteboardItemData itemData(const ArchivedReference &data)
{
    if (!data || data->kind != ArchivedObject::Kind::dictionary)
        return {};
    PasteboardItemData representations;
    representations.reserve(data->entries.size());
    for (const auto &[key, value] : data->entries) {
        if (key->kind != ArchivedObject::Kind::string || value->kind != ArchivedObject::Kind::data)
            return {};
        representations.insert(key->string, value->data);
    }
    return representations;
}

// The items of the keyed archive `bytes`. `owner`, which `bytes` may view,
// is let go once the archive is parsed, and the parsed archive once its
// objects are decoded: no more than two copies of the content are held.
QList<PasteboardItemData> unarchivePasteItems(QByteArrayView bytes, QByteArray owner = {})
{
    ArchivedReference root;
    try {
        std::optional<KeyedArchive> archive(std::in_place, bytes);
        owner = QByteArray();
        root = archive->rootObject(itemClassName);
    } catch (const KeyedArchive::Error &) {
        throw importError(QStringLiteral("PasteImport: not a keyed archive"));
    }
    if (!root || root->kind != ArchivedObject::Kind::array)
        return {};
    QList<PasteboardItemData> items;
    for (const ArchivedReference &element : root->elements) {
        if (element->kind == ArchivedObject::Kind::item)
            items.append(itemData(element->itemData));
    }
    return items;
}

// The whole regular file `name` inside `folder`. The name must be a UUID (so
// it holds no separator and no ".."), the file is opened relative to the
// folder without following a symbolic link, and anything but a regular file
// of at most largestPastePayload bytes (a FIFO, a device, a folder, a larger
// file) is refused before anything is read. Fails with the reason.
QByteArray readExternalPayload(const QString &folder, const QString &name)
{
    const auto unreadable = [&] {
        return importError(QStringLiteral("PasteImport: external payload unreadable: ") + name);
    };
    if (!parseUuidText(name))
        throw unreadable();
    const FileDescriptor folderDescriptor(
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folderDescriptor.get() < 0)
        throw unreadable();
    const FileDescriptor descriptor(
        ::openat(folderDescriptor.get(), name.toLatin1().constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (descriptor.get() < 0)
        throw unreadable();

    struct stat status {};
    if (::fstat(descriptor.get(), &status) != 0 || !S_ISREG(status.st_mode))
        throw unreadable();
    if (status.st_size > largestPastePayload)
        throw importError(QStringLiteral("PasteImport: external payload of %1 bytes is larger than %2: %3")
                              .arg(qint64(status.st_size))
                              .arg(largestPastePayload)
                              .arg(name));
    QByteArray bytes;
    bytes.reserve(qsizetype(status.st_size));
    char buffer[65536];
    while (true) {
        const ssize_t count = ::read(descriptor.get(), buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        // A file that grew while it was read is refused like a larger one.
        if (count < 0 || bytes.size() + count > largestPastePayload)
            throw unreadable();
        if (count == 0)
            return bytes;
        bytes.append(buffer, count);
    }
}

// --- Pinboards --------------------------------------------------------------

// A pinboard name compared by Unicode canonical equivalence.
struct PinboardName {
    QString text;

    friend bool operator==(const PinboardName &a, const PinboardName &b) { return canonicallyEqual(a.text, b.text); }
    friend size_t qHash(const PinboardName &name, size_t seed = 0) noexcept { return qHashCanonical(name.text, seed); }
};

QLatin1StringView pinboardColour(const QString &name)
{
    quint64 sum = 0;
    for (const char byte : name.toUtf8())
        sum += static_cast<unsigned char>(byte);
    return pinboardColours[sum % pinboardColours.size()];
}

// Recreates the store's lists as pinboards and fills them with the items of
// their snippets. A list that has snippets but none of them stored makes no
// pinboard. Ends before the next list once `stop` is raised. Returns the
// number of pinboards created; never fails.
qint64 importPastePinboards(DatabaseWriter &store, const ClipboardRepository &repository,
                            const QHash<qint64, ItemID> &itemsBySnippet, const std::atomic<bool> &stop)
{
    std::vector<ListRow> lists;
    std::vector<MembershipRow> memberships;
    try {
        store.read([&](Connection &db) {
            static constexpr std::array<QStringView, 3> listAliases{u"pk", u"name", u"identifier"};
            lists = fetchAll(db, listStatement, listAliases, [](const Row &row, const auto &columns) {
                return ListRow{integerValue(row, columns[0]), textValue(row, columns[1]), textValue(row, columns[2])};
            });
            static constexpr std::array<QStringView, 2> membershipAliases{u"snippet", u"list"};
            memberships = fetchAll(db, membershipStatement, membershipAliases, [](const Row &row, const auto &columns) {
                return MembershipRow{integerValue(row, columns[0]), integerValue(row, columns[1])};
            });
        });
    } catch (const std::exception &) {
        if (stop)
            return 0;
        qCWarning(lcPasteImport, "skipping pinboards, structural surprise: %s", qUtf8Printable(describeCurrentError()));
        return 0;
    }

    QHash<qint64, QList<qint64>> snippetsByList;
    for (const MembershipRow &membership : memberships) {
        if (membership.snippet && membership.list)
            snippetsByList[*membership.list].append(*membership.snippet);
    }

    QHash<PinboardName, PinboardID> pinboardsByName;
    try {
        for (const Pinboard &pinboard : repository.pinboards()) {
            if (!pinboardsByName.contains(PinboardName{pinboard.name}))
                pinboardsByName.insert(PinboardName{pinboard.name}, pinboard.id());
        }
    } catch (const PersistenceError &) {
        // Without the existing pinboards every list makes a new one.
    }

    qint64 created = 0;
    for (const ListRow &list : lists) {
        if (stop)
            return created;
        if (list.identifier == historyListIdentifier)
            continue;
        if (!list.name || list.name->isEmpty() || !list.key)
            continue;

        const QList<qint64> snippets = snippetsByList.value(*list.key);
        QList<std::pair<qint64, ItemID>> items;
        for (const qint64 snippet : snippets) {
            if (const auto item = itemsBySnippet.constFind(snippet); item != itemsBySnippet.cend())
                items.append({snippet, item.value()});
        }
        // Every snippet of the list was skipped: an empty pinboard in its
        // place would only say that something was lost.
        if (!snippets.isEmpty() && items.isEmpty())
            continue;

        std::optional<PinboardID> pinboard;
        if (const auto existing = pinboardsByName.constFind(PinboardName{*list.name});
            existing != pinboardsByName.cend()) {
            pinboard = existing.value();
        } else {
            try {
                pinboard = repository.createPinboard(*list.name, pinboardColour(*list.name)).id();
            } catch (const PersistenceError &error) {
                qCWarning(lcPasteImport, "cannot create pinboard for list %lld: %s", *list.key,
                          qUtf8Printable(error.description()));
                continue;
            }
            pinboardsByName.insert(PinboardName{*list.name}, *pinboard);
            ++created;
        }

        for (const auto &[snippet, item] : std::as_const(items)) {
            try {
                repository.addToPinboard(item, *pinboard);
            } catch (const PersistenceError &error) {
                qCWarning(lcPasteImport, "cannot add snippet %lld to pinboard of list %lld: %s", snippet, *list.key,
                          qUtf8Printable(error.description()));
            }
        }
    }
    return created;
}

QList<RawRepresentation> readableRepresentations(const PasteboardItemData &item)
{
    QList<RawRepresentation> representations;
    for (const QLatin1StringView type : PasteboardTypeID::readableContentTypes) {
        const auto value = item.constFind(type);
        if (value != item.cend() && !value->isEmpty())
            representations.append(RawRepresentation{type, value.value()});
    }
    return representations;
}

} // namespace

std::optional<QString> locatePasteStore()
{
    const QDir home(QDir::homePath());
    const std::array<QString, 2> candidates{
        home.filePath(QStringLiteral("Library/Application Support/com.wiheads.paste/Paste.db")),
        home.filePath(
            QStringLiteral("Library/Containers/com.wiheads.paste/Data/Library/Application Support/Paste/Paste.db")),
    };
    for (const QString &candidate : candidates) {
        // Anything at the path counts, a dangling symbolic link included.
        struct stat status {};
        if (::lstat(QFile::encodeName(candidate).constData(), &status) == 0)
            return candidate;
    }
    return std::nullopt;
}

QList<PasteboardItemData> decodePasteboardItems(QByteArrayView payload,
                                                const std::optional<QString> &externalDataDirectory)
{
    if (payload.isEmpty())
        return {};
    const auto tag = static_cast<unsigned char>(payload.front());
    if (tag == 2) {
        constexpr qsizetype nameLength = 36;
        if (payload.size() < 1 + nameLength)
            throw importError(QStringLiteral("PasteImport: truncated external-data reference"));
        // Only a UUID names a payload file: anything else could reach outside
        // the folder. A byte beyond ASCII is no UUID character either.
        const QString name = QString::fromLatin1(payload.sliced(1, nameLength));
        if (!externalDataDirectory || !parseUuidText(name))
            throw importError(QStringLiteral("PasteImport: unreadable external-data reference"));
        QByteArray archive = readExternalPayload(*externalDataDirectory, name);
        const QByteArrayView bytes(archive);
        return unarchivePasteItems(bytes, std::move(archive));
    }
    if (tag == 1)
        return unarchivePasteItems(payload.sliced(1));
    throw importError(QStringLiteral("PasteImport: unknown payload prefix 0x") + QString::number(tag, 16));
}

PasteImportResult importFromPaste(const QString &source, const ClipboardRepository &repository, const QDateTime &now)
{
    const std::atomic<bool> never = false;
    return importFromPaste(source, repository, now, never);
}

namespace {

// One run's work on the snippets, stored one at a time as they are read.
class SnippetImport {
public:
    SnippetImport(const ClipboardRepository &repository, const QDateTime &now, QString externalDataDirectory,
                  const std::atomic<bool> &stop)
        : m_repository(repository)
        , m_now(now)
        , m_externalDataDirectory(std::move(externalDataDirectory))
        , m_stop(stop)
    {
        // What the history held before the run: the items (to tell new ones
        // apart) and, per content hash, the last-copied date that a repeated
        // copy of that content would move.
        try {
            const QList<ClipboardItem> items = repository.recentItems(std::numeric_limits<qint64>::max());
            m_existingItems.reserve(items.size());
            for (const ClipboardItem &item : items) {
                m_existingItems.insert(item.id());
                QDateTime &latest = m_lastCopiedByHash[item.contentHash];
                if (!latest.isValid() || item.lastCopiedAt > latest)
                    latest = item.lastCopiedAt;
            }
        } catch (const PersistenceError &) {
            // Every stored item then counts as new.
        }
    }

    void store(const SnippetRow &snippet)
    {
        if (!snippet.key)
            return;
        if (!snippet.payload) {
            // A blob too large to read: skipped by its size alone.
            if (snippet.payloadSize)
                qCWarning(lcPasteImport,
                          "skipping snippet %lld: PasteImport: payload of %lld bytes is larger than %lld", *snippet.key,
                          *snippet.payloadSize, largestPastePayload);
            return;
        }
        const QDateTime date = storeDate(snippet.timestamp).value_or(storeDate(snippet.createdAt).value_or(m_now));

        QList<PasteboardItemData> items;
        try {
            items = decodePasteboardItems(*snippet.payload, m_externalDataDirectory);
        } catch (const PersistenceError &error) {
            qCWarning(lcPasteImport, "skipping snippet %lld: %s", *snippet.key, qUtf8Printable(error.description()));
            return;
        }

        for (const PasteboardItemData &item : std::as_const(items)) {
            if (m_stop)
                return;
            const std::optional<ClassifiedContent> content = classify(readableRepresentations(item));
            if (!content)
                continue;
            // A repeated copy must not move the item's last-copied date back.
            const auto known = m_lastCopiedByHash.constFind(content->contentHash);
            const QDateTime copiedAt =
                known != m_lastCopiedByHash.cend() && known.value() > date ? known.value() : date;
            std::optional<ItemID> id;
            try {
                id = m_repository.upsertByHash(*content, snippet.bundleID, copiedAt);
            } catch (const PersistenceError &error) {
                ++m_result.itemsFailed;
                qCWarning(lcPasteImport, "cannot store an item of snippet %lld: %s", *snippet.key,
                          qUtf8Printable(error.description()));
                continue;
            }
            m_lastCopiedByHash.insert(content->contentHash, copiedAt);
            m_itemsBySnippet.insert(*snippet.key, *id);
            if (!m_existingItems.contains(*id))
                m_newItems.insert(*id);
        }
    }

    const QHash<qint64, ItemID> &itemsBySnippet() const { return m_itemsBySnippet; }

    PasteImportResult result() const
    {
        PasteImportResult result = m_result;
        result.itemsImported = m_newItems.size();
        return result;
    }

private:
    const ClipboardRepository &m_repository;
    const QDateTime m_now;
    const QString m_externalDataDirectory;
    const std::atomic<bool> &m_stop;
    QSet<ItemID> m_existingItems;
    QHash<QString, QDateTime> m_lastCopiedByHash;
    QSet<ItemID> m_newItems;
    QHash<qint64, ItemID> m_itemsBySnippet;
    PasteImportResult m_result;
};

} // namespace

PasteImportResult importFromPaste(const QString &source, const ClipboardRepository &repository, const QDateTime &now,
                                  const std::atomic<bool> &stop)
{
    std::shared_ptr<DatabaseQueue> store;
    try {
        DatabaseConfiguration configuration;
        configuration.readOnly = true;
        store = DatabaseQueue::open(source, configuration);
        store->read([&stop](Connection &db) {
            // A store's views can make a statement that never ends, or values
            // of any size: the run's stop ends every statement, and no value
            // larger than a payload is made.
            db.interruptWhen(&stop);
            db.limitValueSize(int(largestStoreValue));
            // SQLite opens lazily: read the schema so that a file that is no
            // database fails here.
            db.query("SELECT count(*) FROM sqlite_schema").next();
        });
    } catch (const std::exception &) {
        if (stop)
            return {};
        throw importError(QStringLiteral("PasteImport: cannot open store: ") + describeCurrentError());
    }

    SnippetImport snippets(repository, now, QFileInfo(source).dir().filePath(externalDataPath), stop);
    store->read([&](Connection &db) {
        std::optional<Cursor> cursor;
        std::optional<SnippetColumns> columns;
        // The next row, or false at the end or once stopped.
        const auto next = [&] {
            try {
                if (!cursor)
                    cursor.emplace(db.query(snippetStatement, largestPastePayload));
                return cursor->next();
            } catch (const std::exception &) {
                if (stop)
                    return false;
                throw importError(QStringLiteral("PasteImport: cannot read ZSNIPPET: ") + describeCurrentError());
            }
        };
        while (!stop && next()) {
            const Row row = cursor->row();
            if (!columns)
                columns.emplace(row);
            snippets.store(columns->read(row));
        }
    });
    PasteImportResult result = snippets.result();
    if (stop)
        return result;
    result.pinboardsCreated = importPastePinboards(*store, repository, snippets.itemsBySnippet(), stop);
    return result;
}

} // namespace quorin
