#include "SyncConvergence.h"

#include "Domain/Classification.h"
#include "Sync/Records/RecordMerge.h"
#include "Sync/Records/SetRule.h"
#include "Sync/Stores/RecordStoreError.h"

#include <QDirIterator>

#include <algorithm>

namespace quorin::testing {

using namespace std::chrono_literals;

namespace {

// The operations printed with a failure (QUORIN_SYNC_TRAIL sets another number).
const qsizetype trailLength =
    qEnvironmentVariableIsSet("QUORIN_SYNC_TRAIL") ? qEnvironmentVariableIntValue("QUORIN_SYNC_TRAIL") : 40;

const QStringList mirroredTypes{u"clipboardItems"_qs, u"itemRepresentations"_qs, u"pinboards"_qs,
                                u"pinboardEntries"_qs};

// The replicas' clocks start two hours after 2026-01-01, each then off by up
// to an hour either way.
constexpr std::chrono::nanoseconds clockStart = 2h;
// A computer's change times share their remainder by this (see the capture).
// Offsets keep the replicas' remainders apart, but in some runs, where they
// share one (as two computers do by a chance of one in this).
constexpr qint64 stampModulus = 65536;

qint64 floorToStamp(qint64 time)
{
    return time - ((time % stampModulus) + stampModulus) % stampModulus;
}

QString shortName(const QString &name)
{
    return name.left(8) + name.mid(name.indexOf(u':'));
}

// A list of `files` files, longer than a page of changes when over 200.
ClassifiedContent longList(const QString &folder, int files)
{
    QList<RawRepresentation> list;
    for (int file = 0; file < files; ++file)
        list.append({QString(PasteboardTypeID::fileURL),
                     QStringLiteral("file:///tmp/list %1/%2").arg(folder).arg(file).toUtf8()});
    return *classify(list);
}

// A replica's connection to the server, through which its engine stops in
// the middle of a send (the laptop closed): at a chosen modify call from
// now, which either goes no further or reaches the server, its answer then
// coming after the stop. The exchange's stop check reads stopped(), as the
// engine's reads its flag.
class StoppingStore : public RecordStore {
public:
    explicit StoppingStore(std::shared_ptr<RecordStore> inner) : m_inner(std::move(inner)) {}

    // Stops at the `call`th modify call from now (1: the next), the server
    // applying it when `applied`.
    void stopAt(int call, bool applied)
    {
        m_stopAt = call;
        m_applied = applied;
        m_calls = 0;
    }
    // The engine starts again; a stop that did not come is forgotten.
    void resume()
    {
        m_stopAt = 0;
        m_stopped = false;
    }
    bool stopped() const { return m_stopped; }
    int calls() const { return m_calls; }

    void open() override { m_inner->open(); }
    QUuid accountID() override { return m_inner->accountID(); }
    QString sealingKeyID() override { return m_inner->sealingKeyID(); }
    void requireSealedRecords() override { m_inner->requireSealedRecords(); }
    QUuid ensureZone() override { return m_inner->ensureZone(); }
    ZoneChanges fetchChanges(const QString &token, int limit) override { return m_inner->fetchChanges(token, limit); }
    QList<ModifyResult> modify(const QList<SyncRecord> &saves, const QList<RecordID> &deletions) override
    {
        if (m_stopAt > 0 && ++m_calls == m_stopAt) {
            m_stopped = true;
            if (!m_applied)
                throw RecordStoreError(RecordStoreError::Kind::cancelled,
                                       QStringLiteral("The sync operation was cancelled."));
        }
        return m_inner->modify(saves, deletions);
    }
    void putAsset(const QByteArray &digest, const QByteArray &bytes) override { m_inner->putAsset(digest, bytes); }
    FetchedAsset fetchAsset(const QByteArray &digest, qint64 maximumSize) override
    {
        return m_inner->fetchAsset(digest, maximumSize);
    }
    QList<FetchedAsset> fetchAssets(const QList<AssetReference> &assets) override
    {
        return m_inner->fetchAssets(assets);
    }
    bool hasAsset(const QByteArray &digest) override { return m_inner->hasAsset(digest); }
    QList<bool> hasAssets(const QList<QByteArray> &digests) override { return m_inner->hasAssets(digests); }
    void putAssets(const QList<std::pair<QByteArray, QByteArray>> &assets) override { m_inner->putAssets(assets); }
    QList<SyncRecord> fetchRecords(const QStringList &names) override { return m_inner->fetchRecords(names); }
    QList<SyncRecord> fetchChildren(const QString &parentName) override { return m_inner->fetchChildren(parentName); }
    SeenRecords locate(const QList<SeenRecord> &seen) override { return m_inner->locate(seen); }
    TimerHandle subscribe(std::function<void()> onChange) override { return m_inner->subscribe(std::move(onChange)); }
    void cancel() override { m_inner->cancel(); }
    void close() override { m_inner->close(); }

private:
    std::shared_ptr<RecordStore> m_inner;
    int m_stopAt = 0; // none
    bool m_applied = false;
    int m_calls = 0;
    bool m_stopped = false;
};

} // namespace

struct ConvergenceRun::Member {
    int index = 0;
    QString path; // the history file, in the file variant
    std::shared_ptr<ManualClock> clock;
    std::chrono::nanoseconds offset{0}; // from real time, at the start
    double drift = 0;                   // gained per unit of real time
    std::unique_ptr<SyncReplica> replica;
    std::shared_ptr<StoppingStore> connection; // the replica's store
    HistoryCapacity retention = HistoryCapacity::unlimited;
    int offline = 0; // steps left without exchanges
    bool connected = false;
    std::set<QString> shown; // the cards checked whole here, by name
};

ConvergenceRun::ConvergenceRun(ConvergenceOptions options, ConvergenceStores stores)
    : m_options(options)
    , m_stores(std::move(stores))
    , m_random(options.seed)
    , m_rareRandom(options.seed ^ 0x5ca1ab1e'0ddba11ULL)
{}

ConvergenceRun::~ConvergenceRun() = default;

void ConvergenceRun::log(int member, const QString &operation)
{
    m_trail.push_back(QStringLiteral("replica %1: %2").arg(member).arg(operation));
    if (qsizetype(m_trail.size()) > trailLength)
        m_trail.pop_front();
}

QString ConvergenceRun::trail() const
{
    QString text = QStringLiteral("seed %1 (%2 replicas, %3 steps%4%5%6%7); last operations:\n")
                       .arg(m_options.seed)
                       .arg(m_options.replicas)
                       .arg(m_options.steps)
                       .arg(m_options.files ? QStringLiteral(", files") : QString())
                       .arg(m_options.prunes ? QString() : QStringLiteral(", no prunes"))
                       .arg(m_options.longLists == ConvergenceOptions().longLists
                                ? QString()
                                : QStringLiteral(", long lists 1 in %1").arg(m_options.longLists))
                       .arg(m_options.stopsMidSend ? QString() : QStringLiteral(", no stops mid-send"));
    for (const QString &line : m_trail)
        text += QStringLiteral("  ") + line + u'\n';
    return text;
}

template<typename T>
const T &ConvergenceRun::pick(const QList<T> &list)
{
    return list[qsizetype(m_random() % quint64(list.size()))];
}

int ConvergenceRun::chance(int below)
{
    return int(m_random() % quint64(below));
}

int ConvergenceRun::rareChance(int below)
{
    return int(m_rareRandom() % quint64(below));
}

bool ConvergenceRun::pastACall()
{
    return m_options.longLists > 0 && rareChance(m_options.longLists) == 0;
}

QList<ID<ClipboardItem>> ConvergenceRun::itemsOf(Member &member)
{
    QList<ID<ClipboardItem>> ids;
    // In the history's own order: the run does not depend on the random
    // identifiers.
    for (const ClipboardItem &item : member.replica->repository.recentItems(-1))
        ids << item.id();
    return ids;
}

QList<Pinboard> ConvergenceRun::pinboardsOf(Member &member)
{
    return member.replica->repository.pinboards();
}

QSet<QString> ConvergenceRun::namesInState(Member &member, RecordState state)
{
    return member.replica->inspect([&](Connection &c) {
        QSet<QString> names;
        for (const Row &row :
             c.query(R"(SELECT "name" FROM "sync_records" WHERE "state" = ?)", SyncMetadata::stateText(state)))
            names.insert(row.text(0));
        return names;
    });
}

// ---------------------------------------------------------------- set-up

void ConvergenceRun::start()
{
    for (int i = 0; i < 30; ++i)
        m_texts
            << QStringLiteral("text %1%2").arg(i).arg(i % 7 == 0 ? QStringLiteral(" https://localhost/") : QString());
    for (int i = 0; i < 6; ++i) {
        QByteArray bytes("\x89PNG\r\n\x1a\n", 8);
        const int size = 200 + chance(3000);
        for (int b = 0; b < size; ++b)
            bytes.append(char(m_random() & 0xff));
        m_images << bytes;
    }
    const bool sharedResidue = chance(3) == 0;
    for (int index = 0; index < m_options.replicas; ++index) {
        auto member = std::make_unique<Member>();
        member->index = index;
        // Up to an hour either way, in whole steps of the change times, and
        // apart from the others' by less than one.
        const qint64 offset = floorToStamp((qint64(chance(7201)) - 3600) * 1'000'000'000 + chance(1000) * 1'000'000);
        member->offset = std::chrono::nanoseconds(offset + 137 * (sharedResidue ? 1 : index + 1));
        member->drift = (chance(401) - 200) * 1e-6;
        member->clock = std::make_shared<ManualClock>();
        member->clock->advance(clockStart + member->offset);
        std::shared_ptr<DatabaseWriter> database;
        if (m_options.files) {
            member->path = m_folder.filePath(QStringLiteral("history-%1.sqlite").arg(index));
            database = fileHistory(member->path);
        } else {
            database = AppDatabase::appDatabase(true);
        }
        // Some begin with a history, which the back-fill sends.
        if (index == 0 || chance(2) == 0) {
            const ClipboardRepository before = ClipboardRepository::live(database);
            const int count = 1 + chance(5);
            for (int i = 0; i < count; ++i) {
                const auto item =
                    before.upsertByHash(chance(3) == 0 ? imageContent(pick(m_images)) : textContent(pick(m_texts)),
                                        std::nullopt, member->clock->now());
                recordWrite(itemName(item) + u"/name"_qs, QString(), std::nullopt);
            }
            // Some hold a list longer than a page of changes, or than a call.
            if (chance(2) == 0) {
                int files = 201 + chance(250);
                if (pastACall()) {
                    files = 1000 + rareChance(601);
                    log(index, QStringLiteral("begins with a list of %1 files").arg(files));
                }
                const auto item =
                    before.upsertByHash(longList(QString::number(index), files), std::nullopt, member->clock->now());
                recordWrite(itemName(item) + u"/name"_qs, QString(), std::nullopt);
            }
            if (chance(2) == 0) {
                const Pinboard board = before.createPinboard(QStringLiteral("board %1").arg(index), u"#FF3B30"_qs);
                const auto pinned = before.recentItems(1).front().id();
                before.addToPinboard(pinned, board.id());
                recordWrite(pinboardName(board.id()) + u"/name"_qs, board.name, std::nullopt);
                recordWrite(pinboardName(board.id()) + u"/colorHex"_qs, board.colorHex, std::nullopt);
                const QString entry =
                    database
                        ->read([&](Connection &c) {
                            return c
                                .query(R"(SELECT lower("id") FROM "pinboardEntries" WHERE "itemID" = ?)",
                                       pinned.rawIdentifier())
                                .first([](const Row &row) { return row.text(0); });
                        })
                        .value_or(QString());
                m_pins[entry + u":pinboardEntries"_qs] = {itemName(pinned), pinboardName(board.id())};
            }
        }
        if (m_options.prunes) {
            const QList<HistoryCapacity> retentions{HistoryCapacity::unlimited, HistoryCapacity::day,
                                                    HistoryCapacity::week};
            member->retention = pick(retentions);
        }
        member->replica = std::make_unique<SyncReplica>(newConnection(*member), member->clock, database);
        watchStop(*member);
        m_members.push_back(std::move(member));
    }
    m_otherDeviceOffset = std::chrono::nanoseconds((qint64(chance(7201)) - 3600) * 1'000'000'000);
    for (const auto &member : m_members) {
        for (const ID<ClipboardItem> &item : itemsOf(*member))
            recordContent(*member, item);
    }
    m_otherDeviceResidue =
        (m_members.front()->clock->nanosecondsSinceEpoch() + (sharedResidue ? 0 : 99)) % stampModulus;
}

// ---------------------------------------------------------------- real time and column writes

std::chrono::nanoseconds ConvergenceRun::clockDeviation(const Member &member) const
{
    return member.offset + std::chrono::nanoseconds(qint64(std::llround(member.drift * double(m_realTime.count()))));
}

void ConvergenceRun::advanceRealTime(std::chrono::nanoseconds delta)
{
    m_realTime += delta;
    const qint64 start = ManualClock().nanosecondsSinceEpoch() + clockStart.count();
    for (const auto &member : m_members) {
        const std::chrono::nanoseconds deviation = clockDeviation(*member);
        m_largestDeviation = std::max(m_largestDeviation, deviation < 0ns ? -deviation : deviation);
        const qint64 target = start + m_realTime.count() + deviation.count();
        const qint64 current = member->clock->nanosecondsSinceEpoch();
        if (target > current)
            member->clock->advance(std::chrono::nanoseconds(target - current));
    }
}

void ConvergenceRun::newOrBackAfterPrune(const ID<ClipboardItem> &item)
{
    const QString name = itemName(item);
    if (!m_columnWrites.count(name + u"/name"_qs)) {
        recordWrite(name + u"/name"_qs, QString(), std::nullopt);
        return;
    }
    // Copied again after a prune here: the item is back under its identity,
    // with new representations; the old ones go.
    for (const auto &[pruned, owner] : m_pruned) {
        if (owner == name)
            m_explicitlyRemoved.insert(pruned);
    }
}

void ConvergenceRun::recordWrite(const QString &key, const QString &value, const std::optional<QString> &before)
{
    std::vector<ColumnWrite> &writes = m_columnWrites[key];
    ColumnWrite write{m_realTime.count(), value, {}};
    // The writer's value before: the write it had seen last, and so every
    // write that one had seen.
    for (size_t index = writes.size(); before && index-- > 0;) {
        if (writes[index].value == *before) {
            write.seen = writes[index].seen;
            write.seen.insert(index);
            break;
        }
    }
    writes.push_back(std::move(write));
}

QString ConvergenceRun::uniqueValue(const QString &prefix)
{
    return prefix + QString::number(++m_nextValue);
}

// ---------------------------------------------------------------- steps

void ConvergenceRun::exchange(Member &member, const std::function<void()> &call)
{
    try {
        if (!member.connected) {
            member.replica->connect();
            member.connected = true;
        }
        call();
    } catch (const RecordStoreError &error) {
        // What a failing exchange leaves: the engine closes the store and
        // opens it again for the next attempt.
        log(member.index, QStringLiteral("  failed: ") + error.message());
        member.replica->store->close();
        member.connected = false;
    }
}

// ---------------------------------------------------------------- pins and copies against clears

void ConvergenceRun::recordPin(Member &member, const ID<ClipboardItem> &item, const ID<Pinboard> &board)
{
    const std::optional<QString> entry = member.replica->inspect([&](Connection &c) {
        return c
            .query(R"(SELECT lower("id") FROM "pinboardEntries" WHERE "itemID" = ? AND "pinboardID" = ?)",
                   item.rawIdentifier(), board.rawIdentifier())
            .first([](const Row &row) { return row.text(0); });
    });
    if (!entry)
        return;
    m_pins[*entry + u":pinboardEntries"_qs] = {itemName(item), pinboardName(board)};
    log(member.index, QStringLiteral("  entry %1").arg(shortName(*entry + u":pinboardEntries"_qs)));
}

// A pin is taken back by removing its entry or its pinboard (a deletion of
// the item that knew the entry removes the entry with it); a copy kept
// against an earlier clear, by removing or pruning the item.
void ConvergenceRun::releaseRemoved(const QSet<QString> &removed)
{
    std::erase_if(
        m_pins, [&](const auto &pin) { return removed.contains(pin.first) || removed.contains(pin.second.pinboard); });
    std::erase_if(m_keptCopies, [&](const QString &item) { return removed.contains(item); });
}

// Clear History keeping pinned items; returns the items it removed.
QList<ID<ClipboardItem>> ConvergenceRun::clearKeepingPins(Member &clearer)
{
    const QList<ID<ClipboardItem>> before = itemsOf(clearer);
    const QSet<QString> deletedBefore = namesInState(clearer, RecordState::deleted);
    clearer.replica->repository.clearHistory(true);
    const QSet<QString> removed = namesInState(clearer, RecordState::deleted) - deletedBefore;
    for (const QString &name : removed)
        m_explicitlyRemoved.insert(name);
    releaseRemoved(removed);
    QList<ID<ClipboardItem>> gone = before;
    const QList<ID<ClipboardItem>> after = itemsOf(clearer);
    gone.removeIf([&](const ID<ClipboardItem> &item) { return after.contains(item); });
    return gone;
}

// A replica pins a shared item; another clears its history, keeping pinned
// items, without having seen the pin: either before the pin reached the
// server, or after, by a replica that has not fetched since.
void ConvergenceRun::pinWhileAnotherClears(Member &pinner)
{
    if (m_members.size() < 2)
        return;
    Member &clearer = *m_members[size_t(pinner.index + 1 + chance(int(m_members.size()) - 1)) % m_members.size()];
    const QList<ID<ClipboardItem>> cleared = itemsOf(clearer);
    QList<ID<ClipboardItem>> shared = itemsOf(pinner);
    shared.removeIf([&](const ID<ClipboardItem> &item) { return !cleared.contains(item); });
    if (shared.isEmpty())
        return;
    const ClipboardRepository &repository = pinner.replica->repository;
    const auto item = pick(shared);
    const QList<Pinboard> pinboards = pinboardsOf(pinner);
    const bool created = pinboards.isEmpty() || chance(2) == 0;
    const Pinboard board =
        created ? repository.createPinboard(uniqueValue(u"board "_qs), u"#34C759"_qs) : pick(pinboards);
    if (created) {
        recordWrite(pinboardName(board.id()) + u"/name"_qs, board.name, std::nullopt);
        recordWrite(pinboardName(board.id()) + u"/colorHex"_qs, board.colorHex, std::nullopt);
    }
    const bool synced = pinner.offline == 0 && chance(2) == 0;
    log(pinner.index, QStringLiteral("pin %1 on %2 %3 replica %4 clears")
                          .arg(shortName(itemName(item)), shortName(pinboardName(board.id())),
                               synced ? QStringLiteral("and sync before") : QStringLiteral("while"))
                          .arg(clearer.index));
    repository.addToPinboard(item, board.id());
    recordPin(pinner, item, board.id());
    if (synced)
        exchange(pinner, [&] { pinner.replica->sync(); });
    log(clearer.index, QStringLiteral("clear the history (keep pinned: 1)"));
    clearKeepingPins(clearer);
}

// A replica copies again the text of an item it pruned, after another
// replica cleared its history (and sent the deletion) and before it has
// fetched: the copy takes the item's identity back, and stays.
void ConvergenceRun::copyAgainWhileAnotherClears(Member &copier)
{
    if (m_members.size() < 2)
        return;
    QStringList candidates;
    for (const auto &[name, text] : m_prunedTexts[copier.index])
        candidates << prunedItemsWithText(copier, text);
    candidates.removeDuplicates();
    if (candidates.isEmpty())
        return;
    // In the server's order: the run does not depend on the random identifiers.
    std::sort(candidates.begin(), candidates.end(), [&](const QString &a, const QString &b) {
        return copier.replica->metadata(a)->changeTag < copier.replica->metadata(b)->changeTag;
    });
    const QString item = pick(candidates);
    const QString text = m_prunedTexts[copier.index][item];
    QList<Member *> clearers;
    for (const auto &member : m_members) {
        if (member.get() == &copier)
            continue;
        const bool clearable = member->replica->inspect([&](Connection &c) {
            return c
                .query(R"(SELECT 1 FROM "clipboardItems" WHERE lower("id") = ?
  AND NOT EXISTS (SELECT 1 FROM "pinboardEntries" WHERE "itemID" = "clipboardItems"."id"))",
                       item.section(u':', 0, 0))
                .next();
        });
        if (clearable)
            clearers << member.get();
    }
    if (clearers.isEmpty())
        return;
    Member &clearer = *pick(clearers);
    log(clearer.index, QStringLiteral("clear the history (keep pinned: 1) and send, while replica %1 copies %2 again")
                           .arg(copier.index)
                           .arg(shortName(item)));
    clearKeepingPins(clearer);
    if (clearer.offline == 0)
        exchange(clearer, [&] { clearer.replica->exchange->sendAll(); });
    // Kept only against a deletion the server made before the copy. A
    // deletion still queued elsewhere reaches the server after the copy and
    // takes it, as it takes a copy of an item not pruned here: nothing tells
    // it from one made after the copy.
    const bool deletedThere = m_stores.deletedRecordNames().contains(item);
    const bool deletionToCome = std::any_of(m_members.cbegin(), m_members.cend(), [&](const auto &member) {
        const std::optional<PendingChange> pending =
            member->replica->inspect([&](Connection &c) { return SyncMetadata::pendingChange(c, item); });
        return pending && pending->kind == PendingChange::Kind::deletion;
    });
    log(copier.index, QStringLiteral("copy \"%1\" again").arg(text));
    const QList<ID<ClipboardItem>> items = itemsOf(copier);
    const QStringList pruned = prunedItemsWithText(copier, text);
    const auto copied = copier.replica->repository.upsertByHash(textContent(text), std::nullopt, copier.clock->now());
    recordContent(copier, copied);
    if (items.contains(copied))
        return;
    expectIdentityTakenBack(copier, text, pruned, copied);
    newOrBackAfterPrune(copied);
    if (itemName(copied) == item && deletedThere && !deletionToCome)
        m_keptCopies.insert(item);
}

// Another device, its clock ahead, changes a record that two replicas then
// rename, each before it has seen the other's: both stamp their change after
// the device's, and when their stamps share a residue, at the same time.
void ConvergenceRun::renameTogetherAfterAClockAhead(Member &member)
{
    if (m_members.size() < 2)
        return;
    Member &other = *m_members[size_t(member.index + 1 + chance(int(m_members.size()) - 1)) % m_members.size()];
    if (member.offline > 0 || other.offline > 0)
        return;
    QList<SyncRecord> records = m_stores.liveRecords();
    records.removeIf([](const SyncRecord &record) { return record.type != u"clipboardItems"_qs; });
    // In the server's order: the run does not depend on the random identifiers.
    std::sort(records.begin(), records.end(),
              [](const SyncRecord &a, const SyncRecord &b) { return a.changeTag < b.changeTag; });
    if (records.isEmpty())
        return;
    SyncRecord record = pick(records);
    const QString before = record.value(u"name"_qs).value_or(SyncValue::text(QString())).toText().value_or(QString());
    const QString ahead = uniqueValue(u"device name "_qs);
    qint64 time = record.recordTime() + 1;
    for (const auto &replica : m_members)
        time = std::max(time, replica->clock->nanosecondsSinceEpoch() + std::chrono::nanoseconds(10min).count());
    time += ((m_otherDeviceResidue - time % stampModulus) % stampModulus + stampModulus) % stampModulus;
    setColumn(record, u"name"_qs, SyncValue::text(ahead), time);
    log(member.index, QStringLiteral("another device ahead renames %1; replica %2 and this one fetch and rename it")
                          .arg(shortName(record.name))
                          .arg(other.index));
    if (!changeAsAnotherDevice(record, u"name"_qs))
        return;
    recordWrite(record.name + u"/name"_qs, ahead, before);
    const auto id = ID<ClipboardItem>::fromRawIdentifier(record.name.section(u':', 0, 0));
    for (Member *renamer : {&member, &other}) {
        exchange(*renamer, [&] { renamer->replica->exchange->fetchAll(); });
        const std::optional<ClipboardItem> item = renamer->replica->repository.item(*id);
        if (!item || item->name.value_or(QString()) != ahead)
            continue;
        const QString name = uniqueValue(u"name "_qs);
        renamer->replica->repository.renameItem(*id, name);
        recordWrite(record.name + u"/name"_qs, name, ahead);
    }
}

// The items whose identity a copy of `text` on `member` takes back: pruned
// there while the server had them, with every change of theirs sent, and
// holding, as the server's copy known there says, what a copy of the text
// makes (one that another computer gave the content of two changes made at
// once since the prune holds other content than either text).
QStringList ConvergenceRun::prunedItemsWithText(Member &member, const QString &text)
{
    QStringList pruned;
    const QString copied = contentHash(textContent(text).representations);
    for (const auto &[name, prunedText] : m_prunedTexts[member.index]) {
        if (prunedText != text)
            continue;
        const std::optional<RecordMetadata> metadata = member.replica->metadata(name);
        if (!metadata || metadata->state != RecordState::pruned || !metadata->changeTag || metadata->prunedRow)
            continue;
        const std::optional<SyncRecord> known = metadata->known();
        const std::optional<SyncValue> hash = known ? known->value(u"contentHash"_qs) : std::nullopt;
        if (!hash || hash->toText() == copied)
            pruned << name;
    }
    return pruned;
}

// A copy of a text whose item the replica pruned is that item again, not a
// second one that other computers would show beside it.
void ConvergenceRun::expectIdentityTakenBack(Member &member, const QString &text, const QStringList &pruned,
                                             const ID<ClipboardItem> &copied)
{
    if (!pruned.isEmpty() && !pruned.contains(itemName(copied)))
        m_stepViolations << QStringLiteral("replica %1 copied \"%2\" again after pruning %3, yet made a new item %4")
                                .arg(member.index)
                                .arg(text, pruned.join(u", "_qs), itemName(copied));
}

// Runs a prune and records what it removed.
void ConvergenceRun::recordPrune(Member &member, const std::function<void()> &prune)
{
    const auto rows = [&] {
        return member.replica->inspect([](Connection &c) {
            std::map<QString, QString> names; // name: its item's name, for a representation
            for (const Row &row : c.query(R"(SELECT lower("id") FROM "clipboardItems")"))
                names[row.text(0) + u":clipboardItems"_qs] = QString();
            for (const Row &row : c.query(R"(SELECT lower("id"), lower("itemID") FROM "itemRepresentations")"))
                names[row.text(0) + u":itemRepresentations"_qs] = row.text(1) + u":clipboardItems"_qs;
            return names;
        });
    };
    const std::map<QString, QString> before = rows();
    prune();
    const std::map<QString, QString> after = rows();
    QSet<QString> removed;
    for (const auto &[name, item] : before) {
        if (after.count(name))
            continue;
        m_pruned[name] = item;
        removed.insert(name);
        // The text of the server's copy, which a later copy takes back: a
        // change of it pruned before it went does not go.
        const std::optional<RecordMetadata> metadata = member.replica->metadata(name);
        const std::optional<SyncRecord> known = metadata ? metadata->known() : std::nullopt;
        const std::optional<SyncValue> text = known ? known->value(u"textContent"_qs) : std::nullopt;
        if (text && text->toText())
            m_prunedTexts[member.index][name] = *text->toText();
    }
    std::erase_if(m_keptCopies, [&](const QString &item) { return removed.contains(item); });
}

void ConvergenceRun::restart(Member &member)
{
    SyncReplica &replica = *member.replica;
    if (!m_options.files) {
        // A clean end and a new start of the engine and its store.
        SyncCapture::markCleanEnd(*replica.database);
        replica.exchange.reset();
        replica.store->close();
        replica.store = newConnection(member);
        replica.exchange = std::make_unique<SyncExchange>(replica.database, *replica.store);
        watchStop(member);
        replica.installCapture();
        member.connected = false;
        return;
    }
    // A crash: no clean-end marker, and some metadata commits lost (those of
    // saves: the history committed, the metadata file did not). Only the
    // last commits of a file can be lost: not the save of a record whose
    // metadata a later commit changed (a prune marked it pruned, a deletion
    // deleted) and kept.
    replica.inspect([&](Connection &c) {
        struct Save {
            QString name;
            bool unsent = false;
            bool live = false;
        };
        QList<Save> saves;
        for (const Row &row : c.query(R"(SELECT p."name", m."changeTag" IS NULL AND NOT m."offered", m."state" = 'live'
FROM "sync_pending" p JOIN "sync_records" m ON m."name" = p."name" WHERE p."kind" = 'save')"))
            saves.append({row.text(0), row.integer(1) != 0, row.integer(2) != 0});
        for (const auto &[name, unsent, live] : std::as_const(saves)) {
            if (chance(2) != 0 || !live)
                continue;
            SyncMetadata::dequeue(c, name);
            if (unsent)
                SyncMetadata::forgetRecord(c, name);
        }
    });
    member.replica.reset();
    member.replica = std::make_unique<SyncReplica>(newConnection(member), member.clock, fileHistory(member.path));
    watchStop(member);
    member.connected = false;
}

// A new connection to the server for `member`'s engine.
std::shared_ptr<RecordStore> ConvergenceRun::newConnection(Member &member)
{
    member.connection = std::make_shared<StoppingStore>(m_stores.makeStore());
    return member.connection;
}

void ConvergenceRun::watchStop(Member &member)
{
    member.replica->exchange->stopRequested = [connection = member.connection] { return connection->stopped(); };
}

// With more queued than a call holds, the engine sends it all and stops
// at the first or second call (which reaches the server or not): part of
// an item larger than a call has gone, its answer perhaps lost. The engine
// starts again at once or after some steps, or the computer restarts (on
// files: crashes). False when it did not send.
bool ConvergenceRun::stopMidSend(Member &member)
{
    if (!m_options.stopsMidSend || member.replica->exchange->pendingCount() < RecordSender::maximumCallRecords
        || rareChance(2) != 0)
        return false;
    const int call = 1 + rareChance(2);
    const bool applied = call == 1 || rareChance(2) == 0;
    log(member.index, QStringLiteral("send all, the engine stopping at call %1%2")
                          .arg(call)
                          .arg(applied ? QStringLiteral(" once the server has applied it") : QString()));
    member.connection->stopAt(call, applied);
    exchange(member, [&] { member.replica->exchange->sendAll(); });
    const bool stopped = member.connection->stopped();
    const int calls = member.connection->calls();
    member.connection->resume();
    if (!stopped) {
        log(member.index, QStringLiteral("  all sent in %1 calls").arg(calls));
        return true;
    }
    const qint64 unfinished = member.replica->count(R"(SELECT count(*) FROM "sync_unfinished_items")");
    switch (rareChance(3)) {
    case 0:
        log(member.index, QStringLiteral("  stopped (%1 items unfinished); started again").arg(unfinished));
        break;
    case 1:
        member.offline = 5 + rareChance(30);
        log(member.index,
            QStringLiteral("  stopped (%1 items unfinished) for %2 steps").arg(unfinished).arg(member.offline));
        break;
    default:
        log(member.index, QStringLiteral("  stopped (%1 items unfinished); %2")
                              .arg(unfinished)
                              .arg(m_options.files ? QStringLiteral("crash and reopen") : QStringLiteral("restart")));
        restart(member);
        break;
    }
    return true;
}

// Whether another device's change of `column` to `record`'s value happened:
// a failure meant for a replica can meet its call after the change was made.
bool ConvergenceRun::changeAsAnotherDevice(const SyncRecord &record, const QString &column)
{
    if (m_stores.changeAsAnotherDevice(record))
        return true;
    for (const SyncRecord &live : m_stores.liveRecords()) {
        if (live.name == record.name)
            return live.value(column) == record.value(column);
    }
    return false;
}

void ConvergenceRun::injectConflict()
{
    QList<SyncRecord> records = m_stores.liveRecords();
    std::sort(records.begin(), records.end(),
              [](const SyncRecord &a, const SyncRecord &b) { return a.changeTag < b.changeTag; });
    records.removeIf(
        [](const SyncRecord &record) { return record.type != u"clipboardItems"_qs && record.type != u"pinboards"_qs; });
    if (records.isEmpty())
        return;
    SyncRecord record = pick(records);
    const QString column = record.type == u"pinboards"_qs && chance(2) == 0 ? u"colorHex"_qs : u"name"_qs;
    const QString value = column == u"colorHex"_qs
                              ? QStringLiteral("#%1").arg(++m_nextValue, 6, 16, QLatin1Char('0')).toUpper()
                              : uniqueValue(u"device name "_qs);
    const std::optional<SyncValue> before = record.value(column);
    // Another device's clock, an hour off either way at most, and its change
    // time after every time of the record, as the replicas stamp theirs.
    const qint64 now = ManualClock().nanosecondsSinceEpoch() + (clockStart + m_realTime + m_otherDeviceOffset).count();
    qint64 time = std::max(now, record.recordTime() + 1);
    time += ((m_otherDeviceResidue - time % stampModulus) % stampModulus + stampModulus) % stampModulus;
    setColumn(record, column, SyncValue::text(value), time);
    if (!changeAsAnotherDevice(record, column))
        return;
    recordWrite(record.name + u'/' + column, value,
                before ? before->toText().value_or(QString()) : std::optional<QString>(QString()));
}

void ConvergenceRun::operate(Member &member)
{
    SyncReplica &replica = *member.replica;
    const ClipboardRepository &repository = replica.repository;
    const int index = member.index;
    const auto now = [&] { return member.clock->now(); };
    const QList<ID<ClipboardItem>> items = itemsOf(member);
    const QList<Pinboard> pinboards = pinboardsOf(member);

    // Removals are recorded as explicit by what the capture marks deleted.
    const auto removing = [&](const std::function<void()> &removal) {
        const QSet<QString> before = namesInState(member, RecordState::deleted);
        removal();
        const QSet<QString> removed = namesInState(member, RecordState::deleted) - before;
        for (const QString &name : removed)
            m_explicitlyRemoved.insert(name);
        releaseRemoved(removed);
    };

    enum Operation {
        copyText,
        copyImage,
        copyList,
        rename,
        updateText,
        touch,
        thumbnail,
        deleteItem,
        createPinboard,
        renamePinboard,
        recolorPinboard,
        deletePinboard,
        addToPinboard,
        removeFromPinboard,
        prune,
        advanceClock,
        clearHistory,
        pinWhileClearing,
        copyAgainWhileClearing,
        renameTogether,
        send,
        fetch,
        fault,
        conflict,
        goOffline,
        restartReplica,
    };
    static const std::vector<std::pair<Operation, int>> weights{
        {copyText, 12},
        {copyImage, 4},
        {copyList, 1},
        {rename, 8},
        {updateText, 3},
        {touch, 4},
        {thumbnail, 2},
        {deleteItem, 4},
        {createPinboard, 3},
        {renamePinboard, 2},
        {recolorPinboard, 2},
        {deletePinboard, 1},
        {addToPinboard, 5},
        {removeFromPinboard, 2},
        {prune, 4},
        {advanceClock, 4},
        {clearHistory, 1},
        {pinWhileClearing, 2},
        {copyAgainWhileClearing, 2},
        {renameTogether, 2},
        {send, 14},
        {fetch, 14},
        {fault, 3},
        {conflict, 3},
        {goOffline, 1},
        {restartReplica, 1},
    };
    int total = 0;
    for (const auto &[operation, weight] : weights)
        total += weight;
    int roll = chance(total);
    Operation operation = copyText;
    for (const auto &[candidate, weight] : weights) {
        if (roll < weight) {
            operation = candidate;
            break;
        }
        roll -= weight;
    }
    if (member.offline > 0 && (operation == send || operation == fetch))
        operation = copyText;

    switch (operation) {
    case copyText: {
        const QString text = pick(m_texts);
        log(index, QStringLiteral("copy \"%1\"").arg(text));
        const QStringList pruned = prunedItemsWithText(member, text);
        const auto item = repository.upsertByHash(textContent(text), std::nullopt, now());
        recordContent(member, item);
        if (!items.contains(item)) {
            expectIdentityTakenBack(member, text, pruned, item);
            newOrBackAfterPrune(item);
        }
        break;
    }
    case copyImage: {
        log(index, QStringLiteral("copy an image"));
        const auto item = repository.upsertByHash(imageContent(pick(m_images)), std::nullopt, now());
        recordContent(member, item);
        if (!items.contains(item))
            newOrBackAfterPrune(item);
        break;
    }
    case copyList: {
        // One of a few lists, shorter or longer than a page, which another
        // copy of it makes the same item again; or a new one. Now and then
        // one that fills a call or goes past it (just past, or well past).
        static const int sizes[] = {30, 230, 340, 450};
        static const int sizesPastACall[] = {1000, 1001, 1250, 1600};
        const int list = chance(6);
        QString folder = list < 4 ? QStringLiteral("copied %1").arg(list) : uniqueValue(u"copied "_qs);
        int files = list < 4 ? sizes[list] : 150 + chance(350);
        if (pastACall()) {
            folder = u"long "_qs + folder;
            files = list < 4 ? sizesPastACall[list] : 999 + rareChance(602);
        }
        log(index, QStringLiteral("copy the list \"%1\" of %2 files").arg(folder).arg(files));
        const auto item = repository.upsertByHash(longList(folder, files), std::nullopt, now());
        recordContent(member, item);
        if (!items.contains(item))
            newOrBackAfterPrune(item);
        break;
    }
    case rename:
        if (!items.isEmpty()) {
            const auto item = pick(items);
            const QString name = uniqueValue(u"name "_qs);
            log(index, QStringLiteral("rename %1 \"%2\"").arg(shortName(itemName(item)), name));
            const QString before = repository.item(item)->name.value_or(QString());
            repository.renameItem(item, name);
            recordWrite(itemName(item) + u"/name"_qs, name, before);
        }
        break;
    case updateText:
        if (!items.isEmpty()) {
            const auto item = pick(items);
            log(index, QStringLiteral("update the text of %1").arg(shortName(itemName(item))));
            removing([&] { repository.updateText(item, pick(m_texts) + QStringLiteral(" edited")); });
            recordContent(member, item);
        }
        break;
    case touch:
        if (!items.isEmpty()) {
            const auto item = pick(items);
            log(index, QStringLiteral("touch %1").arg(shortName(itemName(item))));
            repository.touch(item, now());
        }
        break;
    case thumbnail:
        if (!items.isEmpty()) {
            const auto item = pick(items);
            log(index, QStringLiteral("thumbnail of %1").arg(shortName(itemName(item))));
            repository.storeImageThumbnail(item, QByteArray("thumb") + QByteArray::number(index));
            recordContent(member, item);
        }
        break;
    case deleteItem:
        if (!items.isEmpty()) {
            const auto item = pick(items);
            log(index, QStringLiteral("delete %1").arg(shortName(itemName(item))));
            removing([&] { repository.deleteItem(item); });
        }
        break;
    case createPinboard: {
        const Pinboard board = repository.createPinboard(uniqueValue(u"board "_qs), u"#FF3B30"_qs);
        log(index, QStringLiteral("create %1").arg(shortName(pinboardName(board.id()))));
        recordWrite(pinboardName(board.id()) + u"/name"_qs, board.name, std::nullopt);
        recordWrite(pinboardName(board.id()) + u"/colorHex"_qs, board.colorHex, std::nullopt);
        break;
    }
    case renamePinboard:
        if (!pinboards.isEmpty()) {
            const Pinboard &board = pick(pinboards);
            const QString name = uniqueValue(u"board "_qs);
            log(index, QStringLiteral("rename %1 \"%2\"").arg(shortName(pinboardName(board.id())), name));
            repository.renamePinboard(board.id(), name);
            recordWrite(pinboardName(board.id()) + u"/name"_qs, name, board.name);
        }
        break;
    case recolorPinboard:
        if (!pinboards.isEmpty()) {
            const Pinboard &board = pick(pinboards);
            const QString color = QStringLiteral("#%1").arg(++m_nextValue, 6, 16, QLatin1Char('0')).toUpper();
            log(index, QStringLiteral("recolour %1").arg(shortName(pinboardName(board.id()))));
            repository.recolorPinboard(board.id(), color);
            recordWrite(pinboardName(board.id()) + u"/colorHex"_qs, color, board.colorHex);
        }
        break;
    case deletePinboard:
        if (!pinboards.isEmpty()) {
            const Pinboard &board = pick(pinboards);
            log(index, QStringLiteral("delete %1").arg(shortName(pinboardName(board.id()))));
            removing([&] { repository.deletePinboard(board.id()); });
        }
        break;
    case addToPinboard:
        if (!items.isEmpty() && !pinboards.isEmpty()) {
            const auto item = pick(items);
            const Pinboard &board = pick(pinboards);
            log(index,
                QStringLiteral("pin %1 on %2").arg(shortName(itemName(item)), shortName(pinboardName(board.id()))));
            repository.addToPinboard(item, board.id());
            recordPin(member, item, board.id());
        }
        break;
    case removeFromPinboard:
        if (!items.isEmpty() && !pinboards.isEmpty()) {
            const auto item = pick(items);
            const Pinboard &board = pick(pinboards);
            log(index,
                QStringLiteral("unpin %1 from %2").arg(shortName(itemName(item)), shortName(pinboardName(board.id()))));
            removing([&] { repository.removeFromPinboard(item, board.id()); });
        }
        break;
    case prune:
        if (m_options.prunes) {
            qint64 removed = 0;
            recordPrune(member, [&] { removed = repository.prune(member.retention, now()); });
            log(index, QStringLiteral("prune (%1): %2 items").arg(rawValue(member.retention)).arg(removed));
        }
        break;
    case advanceClock: {
        const auto delta =
            chance(2) == 0 ? std::chrono::hours(1 + chance(48)) : std::chrono::hours(24 * (1 + chance(10)));
        log(index, QStringLiteral("time +%1 h").arg(delta.count()));
        advanceRealTime(delta);
        break;
    }
    case clearHistory:
        if (chance(3) == 0) {
            const bool keepPinned = chance(2) == 0;
            log(index, QStringLiteral("clear the history (keep pinned: %1)").arg(keepPinned));
            if (keepPinned) {
                clearKeepingPins(member);
            } else {
                removing([&] { repository.clearHistory(false); });
            }
        }
        break;
    case send: {
        const int limit = 1 + chance(30);
        if (stopMidSend(member))
            break;
        log(index, QStringLiteral("send %1").arg(limit));
        exchange(member, [&] { replica.exchange->sendBatch(limit); });
        break;
    }
    case fetch: {
        const int limit = 1 + chance(30);
        log(index, QStringLiteral("fetch %1").arg(limit));
        exchange(member, [&] { replica.exchange->fetchPage(limit); });
        break;
    }
    case fault: {
        if (!m_options.faults)
            break;
        using Operation = RecordStore::Operation;
        const QList<Operation> operations{Operation::modify,     Operation::fetchChanges, Operation::putAsset,
                                          Operation::fetchAsset, Operation::hasAsset,     Operation::fetchRecords};
        const Operation failing = pick(operations);
        const bool afterApplying = failing == Operation::modify && chance(2) == 0;
        log(index, QStringLiteral("inject a failure (operation %1%2)")
                       .arg(int(failing))
                       .arg(afterApplying ? QStringLiteral(", after applying") : QString()));
        m_stores.injectFailure(failing, afterApplying);
        break;
    }
    case conflict:
        if (m_options.conflicts) {
            log(index, QStringLiteral("another device changes a record"));
            injectConflict();
        }
        break;
    case goOffline:
        member.offline = 5 + chance(30);
        log(index, QStringLiteral("engine stopped for %1 steps").arg(member.offline));
        member.replica->store->close();
        member.connected = false;
        break;
    case pinWhileClearing:
        pinWhileAnotherClears(member);
        break;
    case copyAgainWhileClearing:
        copyAgainWhileAnotherClears(member);
        break;
    case renameTogether:
        if (m_options.conflicts)
            renameTogetherAfterAClockAhead(member);
        break;
    case restartReplica:
        log(index, m_options.files ? QStringLiteral("crash and reopen") : QStringLiteral("restart"));
        restart(member);
        break;
    }
}

void ConvergenceRun::step()
{
    advanceRealTime(std::chrono::seconds(1 + chance(20)));
    Member &member = *m_members[size_t(chance(int(m_members.size())))];
    if (member.offline > 0)
        --member.offline;
    operate(member);
    for (const auto &each : m_members)
        checkNewCards(*each);
}

void ConvergenceRun::recordContent(Member &member, const ID<ClipboardItem> &item)
{
    std::set<QString> content;
    for (const ItemRepresentation &representation : member.replica->repository.representations(item))
        content.insert(SyncRecord::recordName(representation.id().rawIdentifier(), u"itemRepresentations"_qs));
    if (!content.empty())
        m_contents[itemName(item)].push_back(std::move(content));
}

// A card that shows on a computer for the first time holds every
// representation that one computer that made or changed its content had.
void ConvergenceRun::checkNewCards(Member &member)
{
    std::map<QString, std::set<QString>> cards;
    member.replica->inspect([&](Connection &c) {
        for (const Row &row : c.query(R"(SELECT lower("id") FROM "main"."clipboardItems")"))
            cards[row.text(0) + u":clipboardItems"_qs];
        for (const Row &row : c.query(R"(SELECT lower("itemID"), lower("id") FROM "main"."itemRepresentations")"))
            cards[row.text(0) + u":clipboardItems"_qs].insert(row.text(1) + u":itemRepresentations"_qs);
    });
    std::erase_if(member.shown, [&](const QString &name) { return !cards.count(name); });
    for (const auto &[name, held] : cards) {
        if (!member.shown.insert(name).second)
            continue;
        const auto holdsAll = [&](const std::set<QString> &content) {
            return std::includes(held.cbegin(), held.cend(), content.cbegin(), content.cend());
        };
        const auto made = m_contents.find(name);
        if (made != m_contents.end() && std::any_of(made->second.cbegin(), made->second.cend(), holdsAll))
            continue;
        const QString violation =
            QStringLiteral("replica %1 shows %2 with %3 representations, not all of any computer's")
                .arg(member.index)
                .arg(shortName(name))
                .arg(held.size());
        log(member.index, QStringLiteral("  ") + violation);
        m_stepViolations << violation;
    }
}

// ---------------------------------------------------------------- quiescence and checks

QString ConvergenceRun::snapshot()
{
    QStringList parts;
    QList<SyncRecord> live = m_stores.liveRecords();
    std::sort(live.begin(), live.end(), [](const auto &a, const auto &b) { return a.name < b.name; });
    for (const SyncRecord &record : std::as_const(live))
        parts << record.name + u'@' + QString::number(record.changeTag.value_or(-1));
    parts << QString::number(m_stores.deletedRecordNames().size());
    for (const auto &member : m_members) {
        parts << member->replica->inspect([](Connection &c) {
            return c
                .query(R"(SELECT count(*) || ':' || coalesce(group_concat(x, ','), '') FROM (
  SELECT "name" || '/' || "state" || '/' || coalesce("changeTag", '') || '/' || "modifiedAt" AS x
  FROM "sync_records" ORDER BY "name"))")
                .first([](const Row &row) { return row.text(0); })
                .value_or(QString());
        });
        parts << QString::number(member->replica->count(R"(SELECT count(*) FROM "sync_pending")"));
        parts << QString::number(member->replica->count(R"(SELECT count(*) FROM "sync_parked")"));
    }
    return parts.join(u'|');
}

bool ConvergenceRun::quiesce(QStringList &violations)
{
    m_stores.clearFaults();
    for (int round = 1; round <= 11; ++round) {
        // Time passes between the rounds, past any wait: a card never
        // shows with part of its content, however long the rest takes.
        advanceRealTime(11min);
        const QString before = snapshot();
        for (const auto &member : m_members) {
            member->offline = 0;
            log(member->index, QStringLiteral("round %1").arg(round));
            try {
                if (!member->connected) {
                    member->replica->connect();
                    member->connected = true;
                }
                member->replica->sync();
                checkNewCards(*member);
            } catch (const std::exception &error) {
                violations << QStringLiteral("replica %1 failed in round %2: %3")
                                  .arg(member->index)
                                  .arg(round)
                                  .arg(QString::fromUtf8(error.what()));
                return false;
            }
        }
        if (snapshot() == before)
            return true;
    }
    violations << QStringLiteral("no round without changes after 10 rounds");
    return false;
}

void ConvergenceRun::check(QStringList &violations)
{
    QMap<QString, SyncRecord> server;
    for (const SyncRecord &record : m_stores.liveRecords())
        server.insert(record.name, record);
    const QStringList tombstones = m_stores.deletedRecordNames();

    // Tombstones only for records removed by explicit operations and their
    // cascades, never for one that was only pruned.
    for (const QString &name : tombstones) {
        const auto pruned = m_pruned.find(name);
        if (pruned != m_pruned.end() && !m_explicitlyRemoved.count(name) && !m_explicitlyRemoved.count(pruned->second))
            violations << QStringLiteral("%1 was only pruned, yet deleted on the server").arg(name);
    }
    // No live child on the server with a deleted parent.
    for (const SyncRecord &record : std::as_const(server)) {
        for (const char *column : {"itemID", "pinboardID"}) {
            const auto key = record.value(QString::fromLatin1(column));
            if (!key)
                continue;
            const QString type =
                QLatin1StringView(column) == QLatin1StringView("itemID") ? u"clipboardItems"_qs : u"pinboards"_qs;
            if (!server.contains(SyncRecord::recordName(*key->toText(), type)))
                violations << QStringLiteral("%1 is live on the server without its %2").arg(record.name, type);
        }
    }

    // The user's promise for every card: it holds its content. On the server,
    // each live item has a live representation, with its bytes where it has
    // an asset (and on every replica, below).
    QMap<QString, int> serverRepresentations;
    for (const SyncRecord &record : std::as_const(server)) {
        if (record.type != u"itemRepresentations"_qs)
            continue;
        const auto item = record.value(u"itemID"_qs);
        ++serverRepresentations[SyncRecord::recordName(item ? item->toText().value_or(QString()) : QString(),
                                                       u"clipboardItems"_qs)];
        for (const AssetReference &asset : record.assets) {
            const FetchedAsset fetched = m_stores.fetchAsset(asset.digest);
            if (fetched.status != FetchedAsset::Status::found || SyncRows::digest(fetched.bytes) != asset.digest)
                violations << QStringLiteral("%1 is live on the server without its bytes").arg(record.name);
        }
    }
    for (const SyncRecord &record : std::as_const(server)) {
        if (record.type == u"clipboardItems"_qs && !serverRepresentations.value(record.name))
            violations << QStringLiteral("%1 is live on the server without a representation").arg(record.name);
    }

    // No file of the layer outside the histories and their metadata.
    for (const QTemporaryDir *base : {&m_temporaryBase, &m_cacheBase}) {
        for (QDirIterator it(base->path(), QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot,
                             QDirIterator::Subdirectories);
             it.hasNext();)
            violations << QStringLiteral("%1 is left behind").arg(it.next());
    }

    for (const auto &member : m_members) {
        SyncReplica &replica = *member->replica;
        const QString who = QStringLiteral("replica %1: ").arg(member->index);
        // What is left over, with what it waits for.
        replica.inspect([&](Connection &c) {
            for (const Row &row : c.query(R"(SELECT p."name", p."kind", coalesce(m."state", 'no metadata')
FROM "sync_pending" p LEFT JOIN "sync_records" m ON m."name" = p."name")"))
                violations
                    << who + QStringLiteral("%1 still queued (%2, %3)").arg(row.text(0), row.text(1), row.text(2));
            for (const Row &row : c.query(R"(SELECT p."name", coalesce(p."itemRef", ''), coalesce(p."pinboardRef", ''),
  (SELECT count(*) FROM "sync_assets" a WHERE a."digest" = p."digest") FROM "sync_parked" p)"))
                violations << who
                                  + QStringLiteral("%1 still parked (item %2, pinboard %3, %4 asset staged)")
                                        .arg(row.text(0), row.text(1), row.text(2), row.text(3));
        });
        if (const qint64 staged = replica.count(R"(SELECT count(*) FROM "sync_assets")"))
            violations << who + QStringLiteral("%1 assets still staged").arg(staged);

        // Metadata and rows agree.
        for (const QString &type : mirroredTypes) {
            const std::string table = '"' + type.toStdString() + '"';
            const qint64 rowsWithoutLiveMetadata =
                replica.count(("SELECT count(*) FROM \"main\"." + table
                               + " t LEFT JOIN \"sync_records\" m ON m.\"name\" = "
                                 "lower(t.\"id\") || ':"
                               + type.toStdString() + "' WHERE m.\"state\" IS NOT 'live'")
                                  .c_str());
            const qint64 liveWithoutRow =
                replica.count(("SELECT count(*) FROM \"sync_records\" m WHERE m.\"state\" = 'live' AND m.\"type\" = '"
                               + type.toStdString() + "' AND NOT EXISTS (SELECT 1 FROM \"main\"." + table
                               + " WHERE \"id\" = m.\"pk\")")
                                  .c_str());
            if (rowsWithoutLiveMetadata || liveWithoutRow)
                violations << who
                                  + QStringLiteral("%1: %2 rows without live metadata, %3 live metadata without rows")
                                        .arg(type)
                                        .arg(rowsWithoutLiveMetadata)
                                        .arg(liveWithoutRow);
        }

        // Every card here holds its content.
        replica.inspect([&](Connection &c) {
            for (const Row &row : c.query(R"(SELECT lower(i."id") FROM "main"."clipboardItems" i
WHERE NOT EXISTS (SELECT 1 FROM "main"."itemRepresentations" r WHERE r."itemID" = i."id"))"))
                violations << who + QStringLiteral("%1:clipboardItems holds no representation").arg(row.text(0));
            for (const Row &row :
                 c.query(R"(SELECT lower("id") FROM "main"."itemRepresentations" WHERE length("data") = 0)"))
                violations << who + QStringLiteral("%1:itemRepresentations holds no bytes").arg(row.text(0));
        });

        // Exactly the server's live records, minus what it pruned itself.
        const QSet<QString> pruned = namesInState(*member, RecordState::pruned);
        for (const QString &name : pruned) {
            if (!name.endsWith(u":clipboardItems"_qs) && !name.endsWith(u":itemRepresentations"_qs))
                violations << who + QStringLiteral("%1 is pruned, yet no item or representation").arg(name);
            if (!m_options.prunes)
                violations << who + QStringLiteral("%1 is pruned in a run without prunes").arg(name);
        }
        const QSet<QString> local = replica.inspect([](Connection &c) {
            QSet<QString> names;
            for (const QString &type : mirroredTypes) {
                for (const Row &row : c.query(std::string_view("SELECT lower(\"id\") || ':" + type.toStdString()
                                                               + "' FROM \"main\".\"" + type.toStdString() + '"')))
                    names.insert(row.text(0));
            }
            return names;
        });
        QStringList differences;
        for (const QString &name : local) {
            if (!server.contains(name))
                differences << QStringLiteral("%1 is here but not on the server").arg(name);
        }
        for (const QString &name : server.keys()) {
            if (!local.contains(name) && !pruned.contains(name)) {
                const auto metadata = replica.metadata(name);
                const auto key = [&](const char *column) {
                    const auto value = server[name].value(QString::fromLatin1(column));
                    return value ? shortName(value->toText().value_or(QString())) : u"-"_qs;
                };
                differences << QStringLiteral("%1 is on the server but not here (metadata %2 tag %3, server tag %4, "
                                              "parent %5, item %6, pinboard %7)")
                                   .arg(name, metadata ? SyncMetadata::stateText(metadata->state) : u"none"_qs)
                                   .arg(metadata ? metadata->changeTag.value_or(-1) : -2)
                                   .arg(server[name].changeTag.value_or(-1))
                                   .arg(server[name].parentName.value_or(QString()), key("itemID"), key("pinboardID"));
            }
        }
        // Every row equals the server's record, bytes included.
        replica.inspect([&](Connection &c) {
            for (const QString &name : local) {
                if (!server.contains(name))
                    continue;
                const auto parsed = SyncRows::parseName(name);
                const std::optional<LocalRow> row = SyncRows::read(c, *parsed->table, parsed->pk, std::nullopt);
                const SyncRecord &record = server[name];
                for (const SyncColumn &column : parsed->table->columns()) {
                    ColumnValue mine = row->value(QString(column.name));
                    ColumnValue theirs = recordColumnValue(record, column);
                    if (auto *asset = std::get_if<AssetReference>(&mine))
                        mine = SyncValue::bytes(asset->digest);
                    if (auto *asset = std::get_if<AssetReference>(&theirs))
                        theirs = SyncValue::bytes(asset->digest);
                    if (mine != theirs) {
                        const auto metadata = SyncMetadata::record(c, name);
                        const auto known = metadata ? metadata->known() : std::nullopt;
                        const auto show = [](const ColumnValue &v) {
                            if (const auto *s = std::get_if<SyncValue>(&v))
                                return s->toText().value_or(QString::number(s->toInteger().value_or(-999)));
                            return QStringLiteral("<other>");
                        };
                        differences << QStringLiteral("%1: the column %2 differs from the server's (here %3, server "
                                                      "%4 at %5 tag %6; K %7 at %8 tag %9; T %10)")
                                           .arg(name, QString(column.name), show(mine), show(theirs))
                                           .arg(record.columnTime(QString(column.name)))
                                           .arg(record.changeTag.value_or(-1))
                                           .arg(known ? show(recordColumnValue(*known, column)) : QStringLiteral("-"))
                                           .arg(known ? known->columnTime(QString(column.name)) : -1)
                                           .arg(known ? known->changeTag.value_or(-1) : -1)
                                           .arg(metadata ? metadata->modifiedAt : -1);
                    }
                }
            }
        });
        for (qsizetype i = 0; i < differences.size() && i < 8; ++i)
            violations << who + differences[i];

        // A column's last write in real time holds everywhere when its writer
        // had seen every other write, or when the others came earlier by
        // more than two clocks can differ. (Concurrent writes closer than
        // that go by the clocks' times.)
        const qint64 apart = 2 * m_largestDeviation.count() + 1'000'000'000;
        for (const auto &[key, writes] : m_columnWrites) {
            const QString name = key.section(u'/', 0, 0);
            const QString column = key.section(u'/', 1);
            if (!local.contains(name) || m_explicitlyRemoved.count(name))
                continue;
            const ColumnWrite &last = writes.back();
            bool decided = true;
            for (size_t index = 0; index + 1 < writes.size() && decided; ++index)
                decided = last.seen.count(index) || last.realTime - writes[index].realTime > apart;
            if (!decided)
                continue;
            const auto parsed = SyncRows::parseName(name);
            const QString value = replica.inspect([&](Connection &c) {
                const std::optional<LocalRow> row = SyncRows::read(c, *parsed->table, parsed->pk, std::nullopt);
                const ColumnValue held = row->value(column);
                const auto *text = std::get_if<SyncValue>(&held);
                return text ? text->toText().value_or(QString()) : QString();
            });
            if (value != last.value) {
                const auto md = replica.metadata(name);
                const auto k = md ? md->known() : std::nullopt;
                violations << who
                                  + QStringLiteral("%1 of %2 is \"%3\", not the last write's \"%4\" of %5 writes "
                                                   "(row time here %6, K's column time %7)")
                                        .arg(column, name, value, last.value)
                                        .arg(writes.size())
                                        .arg(md ? md->modifiedAt : -1)
                                        .arg(k ? k->columnTime(column) : -1);
            }
        }

        // An item pinned on a replica stays on every replica: also one that a
        // clear elsewhere removed while the pin had not reached the server
        // (unless the pin was taken back, or its pinboard removed, later).
        const QStringList pinnedItems = replica.inspect([](Connection &c) {
            QStringList items;
            for (const Row &row : c.query(R"(SELECT DISTINCT lower("itemID") FROM "pinboardEntries")"))
                items << row.text(0) + u":clipboardItems"_qs;
            return items;
        });
        for (const QString &item : pinnedItems) {
            for (const auto &other : m_members) {
                const std::optional<RecordMetadata> there = other->replica->metadata(item);
                if (!there || there->state != RecordState::live)
                    violations
                        << who + QStringLiteral("%1 is pinned here, yet not on replica %2").arg(item).arg(other->index);
            }
        }
    }
    // The user's promise: an item on a pinboard through an entry that no
    // replica removed (nor its pinboard) is on every replica, whatever a
    // clear or deletion elsewhere that did not know the pin removed.
    const auto liveEverywhere = [&](const QString &name) {
        QStringList missing;
        if (!server.contains(name))
            missing << u"the server"_qs;
        for (const auto &member : m_members) {
            const std::optional<RecordMetadata> there = member->replica->metadata(name);
            if (!there || there->state != RecordState::live)
                missing << QStringLiteral("replica %1").arg(member->index);
        }
        return missing;
    };
    for (const auto &[entry, pin] : m_pins) {
        // Removed elsewhere before the pin here (a pin of an item already
        // pinned there is that entry): the pin goes with it.
        if (m_explicitlyRemoved.count(entry) || m_explicitlyRemoved.count(pin.pinboard))
            continue;
        for (const QString &name : {pin.item, entry}) {
            const QStringList missing = liveEverywhere(name);
            if (!missing.isEmpty())
                violations << QStringLiteral(
                                  "%1 was pinned through %2, which no replica removed, yet %3 is gone from %4")
                                  .arg(pin.item, entry, name, missing.join(u", "_qs));
        }
    }
    // A copy made again after a prune stays against a clear made before it.
    for (const QString &item : m_keptCopies) {
        QStringList missing;
        if (!server.contains(item))
            missing << u"the server"_qs;
        for (const auto &member : m_members) {
            const std::optional<RecordMetadata> there = member->replica->metadata(item);
            if (!there || there->state == RecordState::deleted)
                missing << QStringLiteral("replica %1").arg(member->index);
        }
        if (!missing.isEmpty())
            violations << QStringLiteral("%1 was copied again after a clear elsewhere, and is gone from %2")
                              .arg(item, missing.join(u", "_qs));
    }
}

QStringList ConvergenceRun::run()
{
    QStringList violations;
    try {
        start();
        for (int i = 0; i < m_options.steps; ++i)
            step();
        if (quiesce(violations))
            check(violations);
        violations << m_stepViolations;
    } catch (const std::exception &error) {
        violations << QStringLiteral("a step threw: %1").arg(QString::fromUtf8(error.what()));
    }
    if (!violations.isEmpty())
        violations << trail();
    return violations;
}

} // namespace quorin::testing
