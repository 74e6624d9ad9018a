#include "PasteImport/PasteImport.h"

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

// A payload file larger than this is not read (nothing that large could be
// held and parsed as one archive).
constexpr qint64 largestExternalPayload = qint64(1) << 30;

// Seconds since 2001-01-01 00:00:00 UTC are stored; Unix time is 978307200 s
// more.
constexpr double referenceDateUnixMilliseconds = 978307200000.0;

// New pinboards take one of these by the byte sum of their name.
constexpr std::array<QLatin1StringView, 8> pinboardColours{
    QLatin1StringView("#FF3B30"), QLatin1StringView("#FF9500"), QLatin1StringView("#FFCC00"),
    QLatin1StringView("#34C759"), QLatin1StringView("#30B0C7"), QLatin1StringView("#007AFF"),
    QLatin1StringView("#AF52DE"), QLatin1StringView("#FF2D55"),
};

constexpr const char *snippetStatement = "SELECT s.\"Z_PK\" AS pk, d.\"ZPASTEBOARDITEMS\" AS payload,\n"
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

std::optional<QByteArray> bytesValue(const Row &row, std::optional<int> column)
{
    if (!column || row.type(*column) != ColumnType::blob)
        return std::nullopt;
    return row.bytes(*column);
}

struct SnippetRow {
    std::optional<qint64> key;
    std::optional<QByteArray> payload;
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

std::vector<SnippetRow> fetchSnippets(Connection &db)
{
    static constexpr std::array<QStringView, 5> aliases{u"pk", u"payload", u"bundleID", u"ts", u"createdAt"};
    return fetchAll(db, snippetStatement, aliases, [](const Row &row, const auto &columns) {
        return SnippetRow{integerValue(row, columns[0]), bytesValue(row, columns[1]), textValue(row, columns[2]),
                          numberValue(row, columns[3]), numberValue(row, columns[4])};
    });
}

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

QList<PasteboardItemData> unarchivePasteItems(const QByteArray &bytes)
{
    ArchivedReference root;
    try {
        root = KeyedArchive(bytes).rootObject(itemClassName);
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
// of a readable size (a FIFO, a device, a folder) is refused.
std::optional<QByteArray> readExternalPayload(const QString &folder, const QString &name)
{
    if (!parseUuidText(name))
        return std::nullopt;
    const int folderDescriptor = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderDescriptor < 0)
        return std::nullopt;
    const int descriptor =
        ::openat(folderDescriptor, name.toLatin1().constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    ::close(folderDescriptor);
    if (descriptor < 0)
        return std::nullopt;

    std::optional<QByteArray> content;
    struct stat status {};
    if (::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode) && status.st_size <= largestExternalPayload) {
        QByteArray bytes;
        bytes.reserve(qsizetype(status.st_size));
        char buffer[65536];
        bool failed = false;
        while (true) {
            const ssize_t count = ::read(descriptor, buffer, sizeof buffer);
            if (count < 0 && errno == EINTR)
                continue;
            if (count < 0 || bytes.size() + count > largestExternalPayload) {
                failed = true;
                break;
            }
            if (count == 0)
                break;
            bytes.append(buffer, count);
        }
        if (!failed)
            content = std::move(bytes);
    }
    ::close(descriptor);
    return content;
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
// their snippets. Ends before the next list once `stop` is raised. Returns
// the number of pinboards created; never fails.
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

        for (const qint64 snippet : snippetsByList.value(*list.key)) {
            const auto item = itemsBySnippet.constFind(snippet);
            if (item == itemsBySnippet.cend())
                continue;
            try {
                repository.addToPinboard(item.value(), *pinboard);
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

QList<PasteboardItemData> decodePasteboardItems(const QByteArray &payload,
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
        const QString name = QString::fromLatin1(payload.mid(1, nameLength));
        if (!externalDataDirectory || !parseUuidText(name))
            throw importError(QStringLiteral("PasteImport: unreadable external-data reference"));
        const std::optional<QByteArray> archive = readExternalPayload(*externalDataDirectory, name);
        if (!archive)
            throw importError(QStringLiteral("PasteImport: external payload unreadable: ") + name);
        return unarchivePasteItems(*archive);
    }
    if (tag == 1)
        return unarchivePasteItems(payload.mid(1));
    throw importError(QStringLiteral("PasteImport: unknown payload prefix 0x") + QString::number(tag, 16));
}

PasteImportResult importFromPaste(const QString &source, const ClipboardRepository &repository, const QDateTime &now)
{
    const std::atomic<bool> never = false;
    return importFromPaste(source, repository, now, never);
}

PasteImportResult importFromPaste(const QString &source, const ClipboardRepository &repository, const QDateTime &now,
                                  const std::atomic<bool> &stop)
{
    std::shared_ptr<DatabaseQueue> store;
    try {
        DatabaseConfiguration configuration;
        configuration.readOnly = true;
        store = DatabaseQueue::open(source, configuration);
        store->read([&stop](Connection &db) {
            // A store's views can make a statement that never ends: the
            // run's stop ends every statement.
            db.interruptWhen(&stop);
            // SQLite opens lazily: read the schema so that a file that is no
            // database fails here.
            db.query("SELECT count(*) FROM sqlite_schema").next();
        });
    } catch (const std::exception &) {
        if (stop)
            return {};
        throw importError(QStringLiteral("PasteImport: cannot open store: ") + describeCurrentError());
    }

    const QString externalDataDirectory = QFileInfo(source).dir().filePath(externalDataPath);

    // What the history held before the run: the items (to tell new ones
    // apart) and, per content hash, the last-copied date that a repeated
    // copy of that content would move.
    QSet<ItemID> existingItems;
    QHash<QString, QDateTime> lastCopiedByHash;
    try {
        const QList<ClipboardItem> items = repository.recentItems(std::numeric_limits<qint64>::max());
        existingItems.reserve(items.size());
        for (const ClipboardItem &item : items) {
            existingItems.insert(item.id());
            QDateTime &latest = lastCopiedByHash[item.contentHash];
            if (!latest.isValid() || item.lastCopiedAt > latest)
                latest = item.lastCopiedAt;
        }
    } catch (const PersistenceError &) {
        // Every stored item then counts as new.
    }

    std::vector<SnippetRow> snippets;
    try {
        snippets = store->read([](Connection &db) { return fetchSnippets(db); });
    } catch (const std::exception &) {
        if (stop)
            return {};
        throw importError(QStringLiteral("PasteImport: cannot read ZSNIPPET: ") + describeCurrentError());
    }

    PasteImportResult result;
    QSet<ItemID> newItems;
    QHash<qint64, ItemID> itemsBySnippet;
    for (const SnippetRow &snippet : snippets) {
        if (stop) {
            result.itemsImported = newItems.size();
            return result;
        }
        if (!snippet.key || !snippet.payload)
            continue;
        QDateTime date = storeDate(snippet.timestamp).value_or(storeDate(snippet.createdAt).value_or(now));

        QList<PasteboardItemData> items;
        try {
            items = decodePasteboardItems(*snippet.payload, externalDataDirectory);
        } catch (const PersistenceError &error) {
            qCWarning(lcPasteImport, "skipping snippet %lld: %s", *snippet.key, qUtf8Printable(error.description()));
            continue;
        }

        for (const PasteboardItemData &item : items) {
            const std::optional<ClassifiedContent> content = classify(readableRepresentations(item));
            if (!content)
                continue;
            // A repeated copy must not move the item's last-copied date back.
            const auto known = lastCopiedByHash.constFind(content->contentHash);
            const QDateTime copiedAt = known != lastCopiedByHash.cend() && known.value() > date ? known.value() : date;
            std::optional<ItemID> id;
            try {
                id = repository.upsertByHash(*content, snippet.bundleID, copiedAt);
            } catch (const PersistenceError &error) {
                ++result.itemsFailed;
                qCWarning(lcPasteImport, "cannot store an item of snippet %lld: %s", *snippet.key,
                          qUtf8Printable(error.description()));
                continue;
            }
            lastCopiedByHash.insert(content->contentHash, copiedAt);
            itemsBySnippet.insert(*snippet.key, *id);
            if (!existingItems.contains(*id))
                newItems.insert(*id);
        }
    }

    result.itemsImported = newItems.size();
    if (stop)
        return result;
    result.pinboardsCreated = importPastePinboards(*store, repository, itemsBySnippet, stop);
    return result;
}

} // namespace quorin
