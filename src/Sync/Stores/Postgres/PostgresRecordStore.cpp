#include "Sync/Stores/Postgres/PostgresRecordStore.h"

#include "Core/DecodingError.h"
#include "Core/Logging.h"
#include "Core/UuidText.h"
#include "Sync/Records/RecordCodec.h"
#include "Sync/Records/SyncConstants.h"
#include "Sync/Stores/ChangeToken.h"
#include "Sync/Stores/Postgres/PostgresConnection.h"
#include "Sync/Stores/Postgres/ServerScript.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QSocketNotifier>

#include <atomic>
#include <thread>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace quorin {

namespace {

using Kind = RecordStoreError::Kind;
using Status = ModifyResult::Status;
namespace Type = PostgresType;

// 1: records in the clear; 2: records sealed on the computers, which a
// version that reads and writes them in the clear must not touch. An older
// Quorin refuses a server whose version is above its own.
constexpr int schemaVersion = 2;
constexpr int sealedRecordsVersion = 2;
// Serialises the clients that set the server up at the same time: the
// schema, the role's account row, the zone and its sweep of old assets.
constexpr char schemaLock[] = "SELECT pg_advisory_xact_lock(7158243190)";
constexpr char insufficientPrivilege[] = "42501";
// A transaction the server ended to let another through: tried again at once.
constexpr char serializationFailure[] = "40001";
constexpr char deadlockDetected[] = "40P01";
// A transaction that meets the same one again may lose again: under load a few
// rounds can pass before the other goes through.
constexpr int conflictAttempts = 10;

// Runs `work`, a transaction of its own, again when the server ends it for a
// deadlock or a serialisation failure; other errors pass. Each such end is
// logged, never reported as a failure.
template<typename F>
auto retryingConflicts(F &&work)
{
    for (int attempt = 1;; ++attempt) {
        try {
            return work();
        } catch (const PostgresQueryError &error) {
            const bool conflict = error.sqlState() == deadlockDetected || error.sqlState() == serializationFailure;
            if (!conflict || attempt == conflictAttempts)
                throw;
            qCInfo(lcSync, "The sync server ended a transaction to let another through (%s); it runs again.",
                   error.sqlState().constData());
        }
    }
}

const QString zoneName = QString::fromLatin1(SyncConstants::zoneName);

// The prepared statements. Each names `owner = current_user` itself: the
// row-level policies say the same, but a superuser bypasses them. The role's
// name is of type name, in collation "C": only as text in the column's
// collation is it a key of the indexes, so that a lookup by name reads one
// row and a page of changes its own rows in tag order, not the whole zone.
#define QUORIN_OWNER "(current_user::text COLLATE \"default\")"
struct Statement {
    const char *name;
    const char *sql;
    QList<Oid> types;
};

// The body comes only up to the size a decoder reads (RecordCodec::
// maximumBodySize), with its size: a larger one is never transferred.
#define QUORIN_MAXIMUM_BODY_SIZE "4194304"
#define QUORIN_RECORD_COLUMNS                                                                                          \
    "name, type, change_tag, parent_name, "                                                                            \
    "CASE WHEN octet_length(body) <= " QUORIN_MAXIMUM_BODY_SIZE " THEN body END AS body, "                             \
    "octet_length(body) AS body_size"
// The records of the names in $2, with further `columns`.
#define QUORIN_RECORDS_NAMED(columns)                                                                                  \
    "SELECT " QUORIN_RECORD_COLUMNS columns " FROM quorin.record "                                                     \
    "WHERE owner = " QUORIN_OWNER " AND zone = $1 AND name = ANY($2)"

const Statement zoneCreate{
    "zone_create",
    "INSERT INTO quorin.zone (owner, name) VALUES (current_user, $1) ON CONFLICT DO NOTHING RETURNING epoch",
    {Type::text}};
const Statement zoneEpoch{
    "zone_epoch", "SELECT epoch FROM quorin.zone WHERE owner = " QUORIN_OWNER " AND name = $1", {Type::text}};
const Statement assetSweep{"asset_sweep",
                           "DELETE FROM quorin.asset a WHERE a.owner = " QUORIN_OWNER " AND NOT EXISTS "
                           "(SELECT FROM quorin.record r WHERE r.owner = " QUORIN_OWNER " AND NOT r.deleted "
                           "AND r.asset_digests @> ARRAY[a.digest])",
                           {}};
// The zone's epoch, then its first $4 changes after $3, or after 0 when $2
// is another epoch, in tag order: one row with NULL columns when there is
// none. A change whose body would take the page's bodies over $5 bytes comes
// without it and marked as not fitting (the first always fits), and so do
// the changes after it.
const Statement changes{"changes",
                        "SELECT z.epoch, r.name, r.type, r.change_tag, r.parent_name, "
                        "CASE WHEN r.fits THEN r.body END, r.body_size, r.deleted, r.fits "
                        "FROM quorin.zone z LEFT JOIN LATERAL ("
                        "SELECT p.*, (row_number() OVER w = 1 OR sum(p.sent_size) OVER w <= $5) AS fits FROM ("
                        "SELECT " QUORIN_RECORD_COLUMNS ", deleted, "
                        "CASE WHEN octet_length(body) <= " QUORIN_MAXIMUM_BODY_SIZE " THEN octet_length(body) "
                        "ELSE 0 END AS sent_size FROM quorin.record "
                        "WHERE owner = " QUORIN_OWNER " AND zone = z.name "
                        "AND change_tag > CASE WHEN z.epoch = $2 THEN $3 ELSE 0 END "
                        "ORDER BY change_tag LIMIT $4) p WINDOW w AS (ORDER BY p.change_tag)) r ON true "
                        "WHERE z.owner = " QUORIN_OWNER " AND z.name = $1 ORDER BY r.change_tag",
                        {Type::text, Type::uuid, Type::int8, Type::int8, Type::int8}};
const Statement zoneLock{"zone_lock",
                         "SELECT last_seq FROM quorin.zone WHERE owner = " QUORIN_OWNER " AND name = $1 FOR UPDATE",
                         {Type::text}};
const Statement assetsPresent{"assets_present",
                              "SELECT digest FROM quorin.asset WHERE owner = " QUORIN_OWNER " AND digest = ANY($1)",
                              {Type::byteaArray}};
// The records of a call that the zone holds, live or deleted, by their
// position in $2: their tag, whether deleted, their asset digests and their
// parent. A call's records are written under the zone's lock, so what this
// reads stays true until the call commits.
const Statement recordsHeld{"records_held",
                            "SELECT w.position, r.change_tag, r.deleted, r.asset_digests, r.parent_name "
                            "FROM unnest($2::text[]) WITH ORDINALITY AS w(name, position) "
                            "JOIN quorin.record r ON r.owner = " QUORIN_OWNER " AND r.zone = $1 AND r.name = w.name",
                            {Type::text, Type::textArray}};
// The records among $2 whose save or deletion was not made, with their
// bodies: a conflict's copy, a tombstone's proof.
const Statement recordsRefused{"records_refused", QUORIN_RECORDS_NAMED(", deleted"), {Type::text, Type::textArray}};
// The saves of a call, one row per record: its name, type, parent, body and
// new tag, and its asset digests as the slice $8[first:last] of one array.
// A save with a tag replaces the live copy at that tag; one without creates
// the record, or revives its tombstone. The conditions only restate what the
// call read under the zone's lock: every row is written.
#define QUORIN_SAVES                                                                                                   \
    "unnest($2::text[], $3::text[], $4::text[], $5::bytea[], $6::int8[], $7::int8[], $9::int8[], $10::int8[]) "        \
    "AS w(name, type, parent_name, body, change_tag, expected_tag, first_digest, last_digest)"
const Statement saveTagged{"save_tagged",
                           "UPDATE quorin.record r SET type = w.type, parent_name = w.parent_name, body = w.body, "
                           "asset_digests = $8[w.first_digest::int:w.last_digest::int], change_tag = w.change_tag, "
                           "modified_at = now() FROM " QUORIN_SAVES " "
                           "WHERE r.owner = " QUORIN_OWNER " AND r.zone = $1 AND r.name = w.name "
                           "AND r.change_tag = w.expected_tag AND NOT r.deleted",
                           {Type::text, Type::textArray, Type::textArray, Type::textArray, Type::byteaArray,
                            Type::int8Array, Type::int8Array, Type::byteaArray, Type::int8Array, Type::int8Array}};
const Statement saveUntagged{
    "save_untagged",
    "INSERT INTO quorin.record AS r (owner, zone, name, type, parent_name, body, asset_digests, change_tag) "
    "SELECT current_user, $1, w.name, w.type, w.parent_name, w.body, $8[w.first_digest::int:w.last_digest::int], "
    "w.change_tag FROM " QUORIN_SAVES " "
    "ON CONFLICT (owner, zone, name) DO UPDATE SET type = EXCLUDED.type, "
    "parent_name = EXCLUDED.parent_name, body = EXCLUDED.body, "
    "asset_digests = EXCLUDED.asset_digests, change_tag = EXCLUDED.change_tag, "
    "deleted = false, modified_at = now() WHERE r.deleted",
    {Type::text, Type::textArray, Type::textArray, Type::textArray, Type::byteaArray, Type::int8Array, Type::int8Array,
     Type::byteaArray, Type::int8Array, Type::int8Array}};
#undef QUORIN_SAVES
// The deletions of a call, each with its new tag; a tombstone's body is the
// deletion's proof.
const Statement tombstone{"tombstone",
                          "UPDATE quorin.record r SET deleted = true, body = w.proof, parent_name = NULL, "
                          "asset_digests = '{}', change_tag = w.change_tag, modified_at = now() "
                          "FROM unnest($2::text[], $3::int8[], $4::bytea[]) AS w(name, change_tag, proof) "
                          "WHERE r.owner = " QUORIN_OWNER " AND r.zone = $1 AND r.name = w.name AND NOT r.deleted",
                          {Type::text, Type::textArray, Type::int8Array, Type::byteaArray}};
const Statement assetsRelease{"assets_release",
                              "DELETE FROM quorin.asset a WHERE a.owner = " QUORIN_OWNER " AND a.digest = ANY($1) "
                              "AND NOT EXISTS (SELECT FROM quorin.record r WHERE r.owner = " QUORIN_OWNER " "
                              "AND NOT r.deleted AND r.asset_digests @> ARRAY[a.digest])",
                              {Type::byteaArray}};
const Statement zoneAdvance{"zone_advance",
                            "UPDATE quorin.zone SET last_seq = $2 WHERE owner = " QUORIN_OWNER " AND name = $1",
                            {Type::text, Type::int8}};
const Statement notifyChange{"notify",
                             "SELECT pg_notify($3, json_build_object('zone', $1::text, 'device', $2::text)::text)",
                             {Type::text, Type::text, Type::text}};
const Statement assetPut{
    "asset_put",
    "INSERT INTO quorin.asset (owner, digest, bytes) VALUES (current_user, $1, $2) ON CONFLICT DO NOTHING",
    {Type::bytea, Type::bytea}};
// Each of $1 with the bytes at the same position of $2, in one statement.
const Statement assetsPut{"assets_put",
                          "INSERT INTO quorin.asset (owner, digest, bytes) "
                          "SELECT current_user, w.digest, w.bytes FROM unnest($1::bytea[], $2::bytea[]) AS w(digest, bytes) "
                          "ON CONFLICT DO NOTHING",
                          {Type::byteaArray, Type::byteaArray}};
// The asset's size, and its bytes when they are at most $2.
const Statement assetGet{"asset_get",
                         "SELECT octet_length(bytes), CASE WHEN octet_length(bytes) <= $2 THEN bytes END "
                         "FROM quorin.asset WHERE owner = " QUORIN_OWNER " AND digest = $1",
                         {Type::bytea, Type::int8}};
// The assets held among $1, by their position in it: the size of each, and
// its bytes when they are at most the size at the same position of $2. Each
// is looked up by its key on its own (the LIMIT keeps the planner from
// joining the role's whole table, as it may while the table's statistics
// lag behind a long list being put).
const Statement assetsGet{"assets_get",
                          "SELECT w.position, a.size, a.bytes "
                          "FROM unnest($1::bytea[], $2::int8[]) WITH ORDINALITY AS w(digest, maximum, position) "
                          "CROSS JOIN LATERAL (SELECT octet_length(x.bytes) AS size, "
                          "CASE WHEN octet_length(x.bytes) <= w.maximum THEN x.bytes END AS bytes "
                          "FROM quorin.asset x WHERE x.owner = " QUORIN_OWNER " AND x.digest = w.digest LIMIT 1) a",
                          {Type::byteaArray, Type::int8Array}};
const Statement recordsNamed{
    "records_named", QUORIN_RECORDS_NAMED("") " AND NOT deleted ORDER BY change_tag", {Type::text, Type::textArray}};
const Statement recordsChildren{"records_children",
                                "SELECT " QUORIN_RECORD_COLUMNS " FROM quorin.record WHERE owner = " QUORIN_OWNER " "
                                "AND zone = $1 AND parent_name = $2 AND NOT deleted ORDER BY change_tag",
                                {Type::text, Type::text}};

// The zone's epoch, then for each name $2[i] seen at the tag $3[i], in
// order: the record's tag now, the name of the record that holds the tag
// now, and the digest of the record's body now (a missing body digested as
// empty). One row with NULL columns when none is asked for; none without
// the zone.
const Statement seenRecords{"seen_records",
                            "SELECT z.epoch, r.change_tag, (SELECT h.name FROM quorin.record h "
                            "WHERE h.owner = " QUORIN_OWNER " AND h.zone = z.name AND h.change_tag = w.tag LIMIT 1), "
                            "sha256(coalesce(r.body, ''::bytea)) "
                            "FROM quorin.zone z LEFT JOIN LATERAL unnest($2::text[], $3::int8[]) "
                            "WITH ORDINALITY AS w(name, tag, position) ON true "
                            "LEFT JOIN quorin.record r ON r.owner = " QUORIN_OWNER " AND r.zone = z.name "
                            "AND r.name = w.name "
                            "WHERE z.owner = " QUORIN_OWNER " AND z.name = $1 ORDER BY w.position",
                            {Type::text, Type::textArray, Type::int8Array}};

const Statement *const statements[] = {&zoneCreate,     &zoneEpoch,     &assetSweep,      &changes,      &zoneLock,
                                       &assetsPresent,  &saveTagged,    &saveUntagged,    &tombstone,    &recordsHeld,
                                       &recordsRefused, &assetsRelease, &zoneAdvance,     &notifyChange, &assetPut,
                                       &assetGet,       &recordsNamed,  &recordsChildren, &seenRecords,
                                       &assetsGet,      &assetsPut};

PostgresResult run(PostgresConnection &connection, const Statement &statement,
                   const QList<PostgresValue> &parameters = {})
{
    return connection.execute(statement.name, parameters);
}

RecordStoreError refused(const QString &message)
{
    return RecordStoreError(Kind::refused, message);
}

RecordStoreError noTables()
{
    return refused(QStringLiteral("The sync server has no Quorin tables, and this user may not create them. Ask the "
                                  "server's administrator to run quorin-sync-server.sql."));
}

RecordStoreError zoneNotFound()
{
    return RecordStoreError(Kind::zoneNotFound, QStringLiteral("The sync zone does not exist."));
}

static_assert(RecordCodec::maximumBodySize == 4194304, "QUORIN_MAXIMUM_BODY_SIZE is the decoder's limit");

// A record from the record columns of `row`, starting at `column`. Throws
// DecodingError when its body does not decode, or did not come for its size.
SyncRecord recordAt(const PostgresResult &result, int row, int column = 0)
{
    SyncRecord identity;
    identity.name = result.text(row, column);
    identity.type = result.text(row, column + 1);
    identity.changeTag = result.int8(row, column + 2);
    if (!result.isNull(row, column + 3))
        identity.parentName = result.text(row, column + 3);
    if (result.isNull(row, column + 4))
        throw DecodingError(DecodingError::Kind::dataCorrupted,
                            QStringLiteral("its body of %1 bytes is larger than %2 bytes")
                                .arg(result.isNull(row, column + 5) ? 0 : result.int4(row, column + 5))
                                .arg(RecordCodec::maximumBodySize));
    return RecordStore::storedRecord(std::move(identity), result.bytes(row, column + 4));
}

// The server's copy of a record in a conflict: it was saved by a client,
// so it decodes, unless someone wrote it by hand.
SyncRecord conflictCopy(const PostgresResult &result, int row)
{
    try {
        return recordAt(result, row);
    } catch (const DecodingError &error) {
        throw RecordStoreError(Kind::failed, QStringLiteral("The sync server holds a record that cannot be read: ")
                                                 + error.description());
    }
}

ModifyResult saved(const QString &name, std::optional<ChangeTag> tag, QByteArray digest = {})
{
    ModifyResult result;
    result.name = name;
    result.changeTag = tag;
    result.digest = std::move(digest);
    return result;
}

// The digest of the body in `column` of `row` (its size in the next one), as
// the server's sha256 makes it of the body it keeps; empty when the body was
// too large to come.
QByteArray seenDigest(const PostgresResult &result, int row, int column)
{
    if (!result.isNull(row, column))
        return RecordStore::bodyDigest(result.bytes(row, column));
    return result.isNull(row, column + 1) ? RecordStore::bodyDigest({}) : QByteArray();
}

ModifyResult failedWith(const QString &name, Status status)
{
    ModifyResult result;
    result.name = name;
    result.status = status;
    return result;
}

// The rows of one call's saves of one kind, as the parameters of
// saveTagged and saveUntagged.
struct SaveRows {
    QStringList names;
    QStringList types;
    QList<std::optional<QString>> parents;
    QList<QByteArray> bodies;
    QList<qint64> tags;
    QList<qint64> expectedTags;
    QList<qint64> firstDigests;
    QList<qint64> lastDigests;
    QList<QByteArray> digests;

    void add(const SyncRecord &save, const QByteArray &body, const QList<QByteArray> &assetDigests, ChangeTag tag)
    {
        names.append(save.name);
        types.append(save.type);
        parents.append(save.parentName);
        bodies.append(body);
        tags.append(tag);
        expectedTags.append(save.changeTag.value_or(0));
        firstDigests.append(digests.size() + 1);
        digests += assetDigests;
        lastDigests.append(digests.size());
    }

    QList<PostgresValue> parameters(const PostgresValue &zone) const
    {
        return {zone,
                PostgresValue::textArray(names),
                PostgresValue::textArray(types),
                PostgresValue::nullableTextArray(parents),
                PostgresValue::byteaArray(bodies),
                PostgresValue::int8Array(tags),
                PostgresValue::int8Array(expectedTags),
                PostgresValue::byteaArray(digests),
                PostgresValue::int8Array(firstDigests),
                PostgresValue::int8Array(lastDigests)};
    }
};

// One modify call as modifyOnce has it: its saves, their bodies, then its
// deletions, and the assets the server holds of those the saves name.
struct CallParts {
    const QList<SyncRecord> &saves;
    const QList<QByteArray> &bodies;
    const QList<RecordID> &deletions;
    const QSet<QByteArray> &present;

    qsizetype size() const { return saves.size() + deletions.size(); }
    // The name of the call's `index`th change: the saves first.
    const QString &nameAt(qsizetype index) const
    {
        return index < saves.size() ? saves[index].name : deletions[index - saves.size()].name;
    }
};

// Writes the changes [begin, end) of a call, which name each record once,
// in a few statements whatever their number: reads what the zone holds of
// them, decides each one's result as a change alone would (see RecordStore),
// tags the changes made in the call's order after `tag`, then writes them.
// Adds the asset digests the changed records held to `released`. A change
// of a record in `notKept`, or of a representation whose item is there, is
// not made: its result is `notKept`.
//
// Returns the records whose writes the server did not make as decided (a
// trigger, rule or policy of its own dropped them), with their items; the
// call is then to be written again without them.
QSet<QString> writeRun(PostgresConnection &c, const CallParts &call, qsizetype begin, qsizetype end, ChangeTag &tag,
                       QList<QByteArray> &released, QList<ModifyResult> &results, const QSet<QString> &notKept)
{
    const PostgresValue zone = PostgresValue::text(zoneName);
    QStringList names;
    for (qsizetype i = begin; i < end; ++i)
        names.append(call.nameAt(i));
    struct Held {
        ChangeTag tag = 0;
        bool deleted = false;
        QList<QByteArray> digests;
        std::optional<QString> parent;
    };
    // By the change's index in the call.
    const auto readHeld = [&](const QStringList &asked, qsizetype first) {
        QHash<qsizetype, Held> held;
        const PostgresResult state = run(c, recordsHeld, {zone, PostgresValue::textArray(asked)});
        for (int row = 0; row < state.rows(); ++row)
            held.insert(first + state.int8(row, 0) - 1,
                        {state.int8(row, 1), state.boolean(row, 2), state.byteaArray(row, 3),
                         state.isNull(row, 4) ? std::nullopt : std::optional(state.text(row, 4))});
        return held;
    };
    const QHash<qsizetype, Held> held = readHeld(names, begin);
    // The item a change belongs to: a representation's parent.
    const auto itemOf = [&](qsizetype i) -> std::optional<QString> {
        if (i < call.saves.size())
            return call.saves[i].parentName;
        const auto found = held.constFind(i);
        return found == held.cend() ? std::nullopt : found->parent;
    };

    SaveRows tagged;
    SaveRows untagged;
    QStringList deletedNames;
    QList<qint64> deletedTags;
    QList<QByteArray> proofs;
    QList<qsizetype> refused; // the changes not made, whose result needs the server's copy
    QList<std::pair<qsizetype, ChangeTag>> made; // the changes written, with their tags
    for (qsizetype i = begin; i < end; ++i) {
        const auto found = held.constFind(i);
        const Held *now = found == held.cend() ? nullptr : &*found;
        const std::optional<QString> item = itemOf(i);
        if (notKept.contains(call.nameAt(i)) || (item && notKept.contains(*item))) {
            results[i] = failedWith(call.nameAt(i), Status::notKept);
            continue;
        }
        if (i < call.saves.size()) {
            const SyncRecord &save = call.saves[i];
            const QList<QByteArray> digests = save.assetDigests();
            if (!std::all_of(digests.cbegin(), digests.cend(),
                             [&](const QByteArray &d) { return call.present.contains(d); })) {
                results[i] = failedWith(save.name, Status::assetMissing);
                continue;
            }
            const bool changes =
                save.changeTag ? now && !now->deleted && now->tag == *save.changeTag : !now || now->deleted;
            if (!changes) {
                refused.append(i);
                continue;
            }
            (save.changeTag ? tagged : untagged).add(save, call.bodies[i], digests, ++tag);
            results[i] = saved(save.name, tag, RecordStore::bodyDigest(call.bodies[i]));
        } else {
            const RecordID &deletion = call.deletions[i - call.saves.size()];
            if (!now || now->deleted) {
                refused.append(i);
                continue;
            }
            deletedNames.append(deletion.name);
            deletedTags.append(++tag);
            proofs.append(deletion.proof);
            results[i] = saved(deletion.name, tag, RecordStore::bodyDigest(deletion.proof));
        }
        made.append({i, tag});
        if (now)
            released += now->digests;
    }

    if (!refused.isEmpty()) {
        QStringList refusedNames;
        for (const qsizetype i : refused)
            refusedNames.append(call.nameAt(i));
        const PostgresResult current = run(c, recordsRefused, {zone, PostgresValue::textArray(refusedNames)});
        QHash<QString, int> rowOf;
        for (int row = 0; row < current.rows(); ++row)
            rowOf.insert(current.text(row, 0), row);
        for (const qsizetype i : refused) {
            const QString &name = call.nameAt(i);
            const int row = rowOf.value(name, -1); // -1: the server holds no copy of it
            const bool held = row >= 0;
            if (i >= call.saves.size())
                results[i] = held ? saved(name, current.int8(row, 2), seenDigest(current, row, 4)) : saved(name, {});
            else if (held && !current.boolean(row, 6))
                results[i] = RecordStore::serverRecordChanged(conflictCopy(current, row));
            else {
                results[i] = failedWith(name, Status::unknownItem);
                if (held)
                    results[i].tombstoneProof = current.isNull(row, 4) ? QByteArray() : current.bytes(row, 4);
            }
        }
    }

    // Every row decided above is written, the zone's lock keeping other
    // writers out until the commit, unless the server itself drops some.
    bool allWritten = true;
    const auto write = [&](const Statement &statement, const QList<PostgresValue> &parameters, qsizetype rows) {
        if (rows > 0 && run(c, statement, parameters).changedRows() != rows)
            allWritten = false;
    };
    write(saveTagged, tagged.parameters(zone), tagged.names.size());
    write(saveUntagged, untagged.parameters(zone), untagged.names.size());
    write(tombstone,
          {zone, PostgresValue::textArray(deletedNames), PostgresValue::int8Array(deletedTags),
           PostgresValue::byteaArray(proofs)},
          deletedNames.size());
    if (allWritten)
        return {};
    // Which were not: those the zone does not hold as written.
    QStringList madeNames;
    for (const auto &[i, madeTag] : made)
        madeNames.append(call.nameAt(i));
    const QHash<qsizetype, Held> written = readHeld(madeNames, 0);
    QSet<QString> dropped;
    QStringList droppedNames;
    for (qsizetype position = 0; position < made.size(); ++position) {
        const auto [i, madeTag] = made[position];
        const auto found = written.constFind(position);
        if (found != written.cend() && found->tag == madeTag && found->deleted == (i >= call.saves.size()))
            continue;
        droppedNames.append(call.nameAt(i));
        dropped.insert(call.nameAt(i));
        if (const std::optional<QString> item = itemOf(i))
            dropped.insert(*item);
    }
    if (dropped.isEmpty())
        throw RecordStoreError(Kind::failed, QStringLiteral("The sync server's records changed during a call."));
    qCWarning(lcSync, "The sync server did not keep the writes of %s (a trigger, rule or policy of its own?).",
              qPrintable(droppedNames.join(QStringLiteral(", "))));
    return dropped;
}

} // namespace

// LISTEN on a connection of its own, read on a thread of its own whatever the
// subscribing thread does: a server session whose notifications are not read
// waits to write them, and while it waits it answers none of the server's
// signals, so that statements that wait for every session (DROP DATABASE of
// any database) wait for this computer. The notifications read set a flag
// (an eventfd), which the subscribing thread's event loop sees: however many
// came while it was busy, it is called once, and a change after it read the
// flag sets it again.
class PostgresRecordStore::Listener : public std::enable_shared_from_this<Listener> {
public:
    Listener(const SyncConnectionParameters &parameters, QByteArray channel, QString deviceID,
             std::function<void()> onChange, std::shared_ptr<std::atomic<bool>> lost)
        : connection(parameters)
        , m_channel(std::move(channel))
        , m_deviceID(std::move(deviceID))
        , m_onChange(std::move(onChange))
        , m_lost(std::move(lost))
    {}

    ~Listener()
    {
        endReading();
        ::close(m_changed);
        ::close(m_ending);
    }

    void start(std::chrono::milliseconds connectTimeout)
    {
        {
            PostgresConnection::Call call(connection);
            connection.connect(connectTimeout);
            connection.executeScript("LISTEN " + m_channel);
        }
        m_notifier = std::make_unique<QSocketNotifier>(m_changed, QSocketNotifier::Read);
        QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(), [weak = weak_from_this()] {
            if (const auto self = weak.lock())
                self->deliver();
        });
        m_reader = std::thread([this] { read(); });
    }

    // Ends delivery and the listening connection.
    void stop()
    {
        const std::lock_guard lock(m_stopMutex);
        m_notifier.reset();
        endReading();
        connection.close();
    }

    PostgresConnection connection;

private:
    // On the reading thread, until the connection is lost or endReading().
    void read()
    {
        PGconn *const handle = connection.handle();
        for (;;) {
            pollfd watched[2] = {{PQsocket(handle), POLLIN, 0}, {m_ending, POLLIN, 0}};
            if (::poll(watched, 2, -1) < 0) {
                if (errno == EINTR)
                    continue;
                break;
            }
            if (watched[1].revents != 0)
                return;
            if (!PQconsumeInput(handle) || PQstatus(handle) == CONNECTION_BAD)
                break;
            bool changed = false;
            while (PGnotify *notification = PQnotifies(handle)) {
                const QJsonObject payload = QJsonDocument::fromJson(notification->extra).object();
                PQfreemem(notification);
                changed = changed
                          || (payload.value(QLatin1StringView("zone")).toString() == zoneName
                              && payload.value(QLatin1StringView("device")).toString() != m_deviceID);
            }
            if (changed)
                ::eventfd_write(m_changed, 1);
        }
        // The store's next call fails as unreachable from here on.
        m_lost->store(true);
        m_connectionLost = true;
        ::eventfd_write(m_changed, 1);
    }

    // On the subscribing thread.
    void deliver()
    {
        eventfd_t ignored = 0;
        ::eventfd_read(m_changed, &ignored);
        if (m_connectionLost.load()) {
            // A server that restarts ends this connection and the store's. The
            // store's next call fails and the engine reconnects, from a fetch
            // asked for at once.
            qCWarning(lcSync) << "Sync notifications stopped: the connection to the sync server was lost.";
            stop();
        }
        m_onChange();
    }

    void endReading()
    {
        if (!m_reader.joinable())
            return;
        ::eventfd_write(m_ending, 1);
        m_reader.join();
    }

    const QByteArray m_channel;
    const QString m_deviceID;
    const std::function<void()> m_onChange;
    const std::shared_ptr<std::atomic<bool>> m_lost;
    const int m_changed = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    const int m_ending = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    std::atomic<bool> m_connectionLost = false;
    std::mutex m_stopMutex;
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::thread m_reader;
};

PostgresRecordStore::PostgresRecordStore(SyncConnectionParameters parameters, std::chrono::milliseconds connectTimeout)
    : m_parameters(std::move(parameters))
    , m_connectTimeout(connectTimeout)
{}

PostgresRecordStore::~PostgresRecordStore()
{
    close();
}

void PostgresRecordStore::open()
{
    close();
    {
        const std::lock_guard lock(m_connectionMutex);
        m_connection = std::make_unique<PostgresConnection>(m_parameters);
    }
    PostgresConnection &opening = *m_connection;
    try {
        const PostgresConnection::Call call(opening);
        opening.connect(m_connectTimeout);
        opening.executeScript("SET search_path = pg_catalog; SET statement_timeout = '60s'; "
                              "SET lock_timeout = '30s'");
        retryingConflicts([&] { setUpSchema(opening); });
        const PostgresResult account =
            opening.executeOnce("SELECT account_id, current_user::text FROM quorin.account WHERE owner = current_user");
        if (account.rows() != 1)
            throw noTables();
        m_accountID = account.uuid(0, 0);
        m_role = account.text(0, 1);
        prepareStatements(opening);
    } catch (...) {
        takeConnection();
        throw;
    }
    m_deviceID = QUuid::createUuid();
    m_listenerLost = std::make_shared<std::atomic<bool>>(false);
    m_open = true;
}

void PostgresRecordStore::setUpSchema(PostgresConnection &connection)
{
    try {
        connection.executeScript("BEGIN");
        try {
            connection.executeOnce(schemaLock);
            if (!connection.executeOnce("SELECT to_regclass('quorin.schema_version') IS NOT NULL").boolean(0, 0))
                connection.executeScript(ServerScript::schemaPart());
            const PostgresResult version = connection.executeOnce("SELECT max(version) FROM quorin.schema_version");
            if (!version.isNull(0, 0) && version.int4(0, 0) > schemaVersion)
                throw refused(QStringLiteral("The sync server was set up by a newer version of Quorin."));
            m_serverVersion = version.isNull(0, 0) ? 0 : version.int4(0, 0);
            connection.executeOnce("INSERT INTO quorin.account (owner) VALUES (current_user) ON CONFLICT DO NOTHING");
            connection.executeScript("COMMIT");
        } catch (...) {
            connection.rollback();
            throw;
        }
    } catch (const PostgresQueryError &error) {
        if (error.sqlState() == insufficientPrivilege)
            throw noTables();
        throw;
    }
}

void PostgresRecordStore::prepareStatements(PostgresConnection &connection)
{
    for (const Statement *statement : statements)
        connection.prepare(statement->name, statement->sql, statement->types);
}

std::unique_ptr<PostgresConnection> PostgresRecordStore::takeConnection()
{
    const std::lock_guard lock(m_connectionMutex);
    m_open = false;
    return std::move(m_connection);
}

PostgresConnection &PostgresRecordStore::connection()
{
    if (!m_open || !m_connection)
        throw RecordStoreError(Kind::failed, QStringLiteral("The sync store is not open."));
    if (m_listenerLost->load())
        throw RecordStoreError(Kind::unreachable, QStringLiteral("The connection to the sync server was lost."));
    return *m_connection;
}

QString PostgresRecordStore::changeChannel() const
{
    // Any role may listen on any channel: only the account's own devices
    // know its identifier, which its row keeps from other roles.
    return QLatin1StringView(SyncConstants::postgresChannelPrefix) + m_accountID.toString(QUuid::Id128);
}

void PostgresRecordStore::requireSealedRecords()
{
    if (m_serverVersion >= sealedRecordsVersion)
        return;
    PostgresConnection &c = connection();
    const PostgresConnection::Call call(c);
    try {
        retryingConflicts([&] {
            c.executeScript("BEGIN");
            try {
                c.executeOnce(schemaLock);
                c.executeOnce("INSERT INTO quorin.schema_version (version) SELECT 2 "
                              "WHERE NOT EXISTS (SELECT FROM quorin.schema_version WHERE version >= 2)");
                c.executeScript("COMMIT");
            } catch (...) {
                c.rollback();
                throw;
            }
        });
    } catch (const PostgresQueryError &error) {
        if (error.sqlState() == insufficientPrivilege)
            throw refused(QStringLiteral("The sync server must be updated before your records can be encrypted. "
                                         "Ask the server's administrator to run quorin-sync-server.sql of this "
                                         "version of Quorin."));
        throw;
    }
    m_serverVersion = sealedRecordsVersion;
    qCInfo(lcSync, "The sync server now holds encrypted records: versions of Quorin that cannot read them refuse it.");
}

QUuid PostgresRecordStore::accountID()
{
    connection();
    return m_accountID;
}

QUuid PostgresRecordStore::ensureZone()
{
    PostgresConnection &c = connection();
    const PostgresConnection::Call call(c);
    return retryingConflicts([&] {
        // Under the set-up lock: a client starting at the same time waits
        // until the sweep is done before it puts its assets.
        c.executeScript("BEGIN");
        try {
            c.executeOnce(schemaLock);
            std::optional<QUuid> epoch;
            const PostgresResult created = run(c, zoneCreate, {PostgresValue::text(zoneName)});
            if (created.rows() == 1) {
                run(c, assetSweep); // assets left behind by the zone's earlier life
                epoch = created.uuid(0, 0);
            } else if (const PostgresResult existing = run(c, zoneEpoch, {PostgresValue::text(zoneName)});
                       existing.rows() == 1) {
                epoch = existing.uuid(0, 0);
            }
            c.executeScript("COMMIT");
            if (!epoch)
                throw zoneNotFound();
            return *epoch;
        } catch (...) {
            c.rollback();
            throw;
        }
    });
}

ZoneChanges PostgresRecordStore::fetchChanges(const QString &token, int limit)
{
    if (limit < 1)
        throw RecordStoreError(Kind::failed, QStringLiteral("A fetch needs a limit of at least one change."));
    const std::optional<ChangeToken> from = token.isEmpty() ? std::nullopt : ChangeToken::parse(token);
    if (!token.isEmpty() && !from)
        throw RecordStoreError(Kind::failed, QStringLiteral("The change token is not valid."));
    PostgresConnection &c = connection();
    const PostgresConnection::Call call(c);
    const PostgresResult result =
        run(c, changes,
            {PostgresValue::text(zoneName), from ? PostgresValue::uuid(from->epoch) : PostgresValue::null(),
             PostgresValue::int8(from ? from->lastTag : 0), PostgresValue::int8(limit + 1),
             PostgresValue::int8(pageBodyBytes)});
    if (result.rows() == 0)
        throw zoneNotFound();
    ChangeToken next{result.uuid(0, 0), from && from->epoch == result.uuid(0, 0) ? from->lastTag : 0};
    ZoneChanges fetched;
    for (int row = 0; row < result.rows() && !result.isNull(row, 1); ++row) {
        if (row == limit || !result.boolean(row, 8)) {
            fetched.moreComing = true;
            break;
        }
        next.lastTag = result.int8(row, 3);
        const RecordID id{result.text(row, 2), result.text(row, 1)};
        fetched.seen.append({id.name, next.lastTag, seenDigest(result, row, 5)});
        if (result.boolean(row, 7)) {
            fetched.deletions.append({id.type, id.name, result.isNull(row, 5) ? QByteArray() : result.bytes(row, 5)});
            continue;
        }
        try {
            fetched.records.append(recordAt(result, row, 1));
        } catch (const DecodingError &error) {
            fetched.undecodable.append({id, error.description()});
        }
    }
    fetched.token = next.text();
    return fetched;
}

QList<ModifyResult> PostgresRecordStore::modify(const QList<SyncRecord> &saves, const QList<RecordID> &deletions)
{
    PostgresConnection &c = connection();
    QList<QByteArray> bodies;
    QList<QByteArray> referenced;
    for (const SyncRecord &save : saves) {
        bodies.append(storedBody(save));
        referenced += save.assetDigests();
    }
    const PostgresConnection::Call call(c);
    // A deadlock or serialisation failure rolls the whole batch back: it is
    // sent again at once, never reported.
    return retryingConflicts([&] { return modifyOnce(c, saves, deletions, bodies, referenced); });
}

QList<ModifyResult> PostgresRecordStore::modifyOnce(PostgresConnection &c, const QList<SyncRecord> &saves,
                                                    const QList<RecordID> &deletions, const QList<QByteArray> &bodies,
                                                    const QList<QByteArray> &referenced)
{
    const PostgresValue zone = PostgresValue::text(zoneName);
    QList<ModifyResult> results;
    c.executeScript("BEGIN");
    try {
        // Holding the zone's row until the commit makes the zone's writers
        // take turns: tags are handed out in commit order, without gaps.
        const PostgresResult locked = run(c, zoneLock, {zone});
        if (locked.rows() != 1) {
            c.rollback();
            for (const SyncRecord &save : saves)
                results.append(failedWith(save.name, Status::zoneNotFound));
            for (const RecordID &deletion : deletions)
                results.append(failedWith(deletion.name, Status::zoneNotFound));
            return results;
        }
        const ChangeTag before = locked.int8(0, 0);
        ChangeTag tag = before;

        QSet<QByteArray> present;
        if (!referenced.isEmpty()) {
            const PostgresResult found = run(c, assetsPresent, {PostgresValue::byteaArray(referenced)});
            for (int row = 0; row < found.rows(); ++row)
                present.insert(found.bytes(row, 0));
        }

        // A call goes in runs in which no record comes twice (the same
        // record saved twice, or saved and deleted, starts a run), each
        // written in a few statements: a run sees what the runs before it
        // wrote, as each change sees those before it.
        // A record whose write the server drops is left out with the rest
        // of its item, and the call written again without them: tags stay
        // in commit order without gaps, and the rest is confirmed.
        const CallParts call{saves, bodies, deletions, present};
        QList<QByteArray> released;
        QSet<QString> notKept;
        c.executeScript("SAVEPOINT modify_call");
        for (;;) {
            tag = before;
            results = QList<ModifyResult>(call.size());
            released.clear();
            QSet<QString> dropped;
            for (qsizetype begin = 0; begin < call.size() && dropped.isEmpty();) {
                QSet<QString> names;
                qsizetype end = begin;
                for (; end < call.size() && !names.contains(call.nameAt(end)); ++end)
                    names.insert(call.nameAt(end));
                dropped = writeRun(c, call, begin, end, tag, released, results, notKept);
                begin = end;
            }
            if (dropped.isEmpty())
                break;
            notKept += dropped;
            c.executeScript("ROLLBACK TO SAVEPOINT modify_call");
        }

        if (!released.isEmpty())
            run(c, assetsRelease, {PostgresValue::byteaArray(released)});
        if (tag != before) {
            run(c, zoneAdvance, {zone, PostgresValue::int8(tag)});
            run(c, notifyChange,
                {zone, PostgresValue::text(uuidTextLower(m_deviceID)), PostgresValue::text(changeChannel())});
        }
        c.executeScript("COMMIT");
    } catch (...) {
        c.rollback();
        throw;
    }
    return results;
}

void PostgresRecordStore::putAsset(const QByteArray &digest, const QByteArray &bytes)
{
    checkAssetDigest(digest, bytes);
    PostgresConnection &c = connection();
    const PostgresConnection::Call call(c);
    run(c, assetPut, {PostgresValue::bytea(digest), PostgresValue::bytea(bytes)});
}

FetchedAsset PostgresRecordStore::fetchAsset(const QByteArray &digest, qint64 maximumSize)
{
    PostgresConnection &c = connection();
    const PostgresConnection::Call call(c);
    const PostgresResult result = run(c, assetGet, {PostgresValue::bytea(digest), PostgresValue::int8(maximumSize)});
    FetchedAsset fetched;
    if (result.rows() == 0)
        return fetched;
    fetched.size = result.int4(0, 0);
    if (result.isNull(0, 1)) {
        fetched.status = FetchedAsset::Status::tooLarge;
        return fetched;
    }
    fetched.status = FetchedAsset::Status::found;
    fetched.bytes = result.bytes(0, 1);
    return fetched;
}

QList<FetchedAsset> PostgresRecordStore::fetchAssets(const QList<AssetReference> &assets)
{
    QList<FetchedAsset> fetched(assets.size());
    if (assets.isEmpty())
        return fetched;
    QList<QByteArray> digests;
    QList<qint64> sizes;
    for (const AssetReference &asset : assets) {
        digests.append(asset.digest);
        sizes.append(asset.size);
    }
    PostgresConnection &c = connection();
    const PostgresConnection::Call call(c);
    const PostgresResult result =
        run(c, assetsGet, {PostgresValue::byteaArray(digests), PostgresValue::int8Array(sizes)});
    for (int row = 0; row < result.rows(); ++row) {
        const qint64 position = result.int8(row, 0) - 1;
        if (position < 0 || position >= fetched.size())
            continue;
        FetchedAsset &asset = fetched[position];
        asset.size = result.int4(row, 1);
        asset.status = result.isNull(row, 2) ? FetchedAsset::Status::tooLarge : FetchedAsset::Status::found;
        if (asset.status == FetchedAsset::Status::found)
            asset.bytes = result.bytes(row, 2);
    }
    return fetched;
}

bool PostgresRecordStore::hasAsset(const QByteArray &digest)
{
    return hasAssets({digest}).value(0);
}

QList<bool> PostgresRecordStore::hasAssets(const QList<QByteArray> &digests)
{
    if (digests.isEmpty())
        return {};
    PostgresConnection &c = connection();
    const PostgresConnection::Call call(c);
    const PostgresResult result = run(c, assetsPresent, {PostgresValue::byteaArray(digests)});
    QSet<QByteArray> present;
    for (int row = 0; row < result.rows(); ++row)
        present.insert(result.bytes(row, 0));
    QList<bool> held;
    held.reserve(digests.size());
    for (const QByteArray &digest : digests)
        held.append(present.contains(digest));
    return held;
}

void PostgresRecordStore::putAssets(const QList<std::pair<QByteArray, QByteArray>> &assets)
{
    if (assets.isEmpty())
        return;
    QList<QByteArray> digests;
    QList<QByteArray> bytes;
    for (const auto &[digest, content] : assets) {
        checkAssetDigest(digest, content);
        digests.append(digest);
        bytes.append(content);
    }
    PostgresConnection &c = connection();
    const PostgresConnection::Call call(c);
    run(c, assetsPut, {PostgresValue::byteaArray(digests), PostgresValue::byteaArray(bytes)});
}

QList<SyncRecord> PostgresRecordStore::decodableRecords(const PostgresResult &result) const
{
    QList<SyncRecord> records;
    for (int row = 0; row < result.rows(); ++row) {
        try {
            records.append(recordAt(result, row));
        } catch (const DecodingError &) {}
    }
    return records;
}

QList<SyncRecord> PostgresRecordStore::fetchRecords(const QStringList &names)
{
    PostgresConnection &c = connection();
    const PostgresConnection::Call call(c);
    return decodableRecords(run(c, recordsNamed, {PostgresValue::text(zoneName), PostgresValue::textArray(names)}));
}

QList<SyncRecord> PostgresRecordStore::fetchChildren(const QString &parentName)
{
    PostgresConnection &c = connection();
    const PostgresConnection::Call call(c);
    return decodableRecords(run(c, recordsChildren, {PostgresValue::text(zoneName), PostgresValue::text(parentName)}));
}

SeenRecords PostgresRecordStore::locate(const QList<SeenRecord> &seen)
{
    QStringList names;
    QList<qint64> tags;
    for (const SeenRecord &record : seen) {
        names << record.name;
        tags << record.tag;
    }
    PostgresConnection &c = connection();
    const PostgresConnection::Call call(c);
    const PostgresResult result =
        run(c, seenRecords,
            {PostgresValue::text(zoneName), PostgresValue::textArray(names), PostgresValue::int8Array(tags)});
    if (result.rows() == 0)
        throw zoneNotFound();
    SeenRecords located;
    located.epoch = result.uuid(0, 0);
    for (int row = 0; row < result.rows() && !seen.isEmpty(); ++row) {
        SeenRecords::Now now;
        if (!result.isNull(row, 1)) {
            now.tag = result.int8(row, 1);
            now.digest = result.bytes(row, 3);
        }
        if (!result.isNull(row, 2))
            now.holderOfTag = result.text(row, 2);
        located.records.append(now);
    }
    if (located.records.size() != seen.size())
        throw RecordStoreError(Kind::failed, QStringLiteral("The sync server answered for other records than asked."));
    return located;
}

TimerHandle PostgresRecordStore::subscribe(std::function<void()> onChange)
{
    connection();
    auto listener = std::make_shared<Listener>(m_parameters, changeChannel().toLatin1(), uuidTextLower(m_deviceID),
                                               std::move(onChange), m_listenerLost);
    {
        const std::lock_guard lock(m_connectionMutex);
        if (m_listener)
            m_listener->stop();
        m_listener = listener;
    }
    try {
        listener->start(m_connectTimeout);
    } catch (...) {
        const std::lock_guard lock(m_connectionMutex);
        m_listener.reset();
        throw;
    }
    return TimerHandle([weak = std::weak_ptr<Listener>(listener)] {
        if (const auto listening = weak.lock())
            listening->stop();
    });
}

void PostgresRecordStore::cancel()
{
    const std::lock_guard lock(m_connectionMutex);
    if (m_connection)
        m_connection->cancel();
    if (m_listener)
        m_listener->connection.cancel();
}

void PostgresRecordStore::close()
{
    std::shared_ptr<Listener> listener;
    {
        const std::lock_guard lock(m_connectionMutex);
        listener = std::move(m_listener);
    }
    if (listener)
        listener->stop();
    listener.reset();
    takeConnection();
}

} // namespace quorin
