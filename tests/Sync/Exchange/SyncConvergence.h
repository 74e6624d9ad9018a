#pragma once

// The convergence run: replicas, each with its own history, metadata and
// exchange, against one record store, through a seeded random sequence of
// edits, deletions, prunes, partial sends and fetches, store failures,
// conflicts from another device and restarts; then full rounds until one
// changes nothing, and the invariants that must hold. Some replicas begin
// with a list longer than a page of changes, now and then one longer than a
// call to the server holds, whose send an engine stopped between two calls
// leaves half done; and after every step each card that shows on a replica
// for the first time holds all the representations that one computer that
// made or changed its content had.

#include "SyncReplica.h"

#include "support/ScopedEnvironment.h"

#include <QTemporaryDir>

#include <deque>
#include <functional>
#include <map>
#include <random>
#include <set>

namespace quorin::testing {

// What the server holds, as a third connection reads it: every record's
// latest change, live or deleted.
inline std::map<QString, std::optional<SyncRecord>> serverState(RecordStore &store)
{
    std::map<QString, std::optional<SyncRecord>> state;
    QString token;
    for (;;) {
        const ZoneChanges changes = store.fetchChanges(token, 500);
        for (const SyncRecord &record : changes.records)
            state[record.name] = record;
        for (const RecordID &deletion : changes.deletions)
            state[deletion.name] = std::nullopt;
        token = changes.token;
        if (!changes.moreComing)
            return state;
    }
}

struct ConvergenceOptions {
    quint64 seed = 1;
    int steps = 400;
    int replicas = 2;
    bool files = false; // histories on files, restarted after a crash
    bool prunes = true; // retention per replica and prunes
    bool conflicts = true;
    bool faults = true; // store failures injected
    // One list in this many is longer than a call to the server holds
    // (0: none): copied, or there at the start.
    int longLists = 12;
    // Engines stopped between two calls of a send that takes several, and
    // started again later.
    bool stopsMidSend = true;
};

// Makes stores for the run: the first replica's, the second's, ...; and the
// store through which "another device" changes records.
struct ConvergenceStores {
    std::function<std::shared_ptr<RecordStore>()> makeStore;
    // Writes `record` over the server's copy as another device would; false
    // when the change did not happen.
    std::function<bool(const SyncRecord &record)> changeAsAnotherDevice;
    std::function<QList<SyncRecord>()> liveRecords;
    // The bytes of the asset `digest` (as the records name it) on the server;
    // called after liveRecords.
    std::function<FetchedAsset(const QByteArray &digest)> fetchAsset;
    std::function<QStringList()> deletedRecordNames;
    // Fails the next call of `operation` (afterApplying: its reply is lost).
    std::function<void(RecordStore::Operation operation, bool afterApplying)> injectFailure;
    std::function<void()> clearFaults;
};

class ConvergenceRun {
public:
    ConvergenceRun(ConvergenceOptions options, ConvergenceStores stores);
    ~ConvergenceRun();

    // Runs the steps and the rounds; returns the violated invariants, each
    // with the seed and the last operations (none when all hold).
    QStringList run();

private:
    struct Member;
    // One write of a column that several computers may write.
    struct ColumnWrite {
        qint64 realTime = 0;
        QString value; // unique among the column's writes (empty: NULL)
        // The earlier writes the writer had seen (by index): its value then
        // was that of the last of them.
        std::set<size_t> seen;
    };
    // A pin made on a replica: its entry's item and pinboard.
    struct Pin {
        QString item;
        QString pinboard;
    };

    void log(int member, const QString &operation);
    QString trail() const;
    template<typename T>
    const T &pick(const QList<T> &list);
    int chance(int below);
    // Draws for the long lists and the stops mid-send, from a sequence of
    // their own: until one of them happens, a seed runs as it did without.
    int rareChance(int below);
    bool pastACall();

    void start();
    void step();
    void operate(Member &member);
    void exchange(Member &member, const std::function<void()> &call);
    void advanceRealTime(std::chrono::nanoseconds delta);
    std::chrono::nanoseconds clockDeviation(const Member &member) const;
    void recordWrite(const QString &key, const QString &value, const std::optional<QString> &before);
    void newOrBackAfterPrune(const ID<ClipboardItem> &item);
    QString uniqueValue(const QString &prefix);
    void recordPin(Member &member, const ID<ClipboardItem> &item, const ID<Pinboard> &board);
    void pinWhileAnotherClears(Member &pinner);
    void copyAgainWhileAnotherClears(Member &copier);
    void renameTogetherAfterAClockAhead(Member &member);
    QList<ID<ClipboardItem>> clearKeepingPins(Member &clearer);
    void recordPrune(Member &member, const std::function<void()> &prune);
    QStringList prunedItemsWithText(Member &member, const QString &text);
    void expectIdentityTakenBack(Member &member, const QString &text, const QStringList &pruned,
                                 const ID<ClipboardItem> &copied);
    void releaseRemoved(const QSet<QString> &removed);
    void restart(Member &member);
    std::shared_ptr<RecordStore> newConnection(Member &member);
    void watchStop(Member &member);
    bool stopMidSend(Member &member);
    void recordContent(Member &member, const ID<ClipboardItem> &item);
    void checkNewCards(Member &member);
    bool quiesce(QStringList &violations);
    void check(QStringList &violations);

    QList<ID<ClipboardItem>> itemsOf(Member &member);
    QList<Pinboard> pinboardsOf(Member &member);
    QSet<QString> namesInState(Member &member, RecordState state);
    QString snapshot();
    void injectConflict();
    bool changeAsAnotherDevice(const SyncRecord &record, const QString &column);

    ConvergenceOptions m_options;
    ConvergenceStores m_stores;
    std::mt19937_64 m_random;
    std::mt19937_64 m_rareRandom;
    QTemporaryDir m_folder;
    // The temporary and cache folders of the run, which the layer must leave
    // as it found them.
    QTemporaryDir m_temporaryBase;
    QTemporaryDir m_cacheBase;
    ScopedEnvironment m_tmpDir{"TMPDIR", m_temporaryBase.path()};
    ScopedEnvironment m_runtimeDir{"XDG_RUNTIME_DIR", m_temporaryBase.path()};
    ScopedEnvironment m_cacheDir{"XDG_CACHE_HOME", m_cacheBase.path()};
    std::vector<std::unique_ptr<Member>> m_members;
    std::deque<QString> m_trail;
    QStringList m_texts;
    QList<QByteArray> m_images;
    std::set<QString> m_explicitlyRemoved;
    std::map<QString, QString> m_pruned;                        // name: the item's name, for a representation
    std::map<QString, std::vector<ColumnWrite>> m_columnWrites; // "<record name>/<column>"
    // Pins no replica has taken back (by entry name): their items are kept
    // on every replica, whatever clears or deletions elsewhere did not know
    // of them.
    std::map<QString, Pin> m_pins;
    // Items copied again on a replica after it pruned them, while a clear
    // elsewhere had deleted them: the copy stays, until a replica removes it.
    std::set<QString> m_keptCopies;
    // The representations each computer that made or changed an item's
    // content held of it then, by the item's name: a card shows elsewhere
    // only with all of one of them.
    std::map<QString, std::vector<std::set<QString>>> m_contents;
    // The texts of the items each replica pruned, by the item's name.
    std::map<int, std::map<QString, QString>> m_prunedTexts;
    // What the steps found wrong, besides the checks at the end.
    QStringList m_stepViolations;
    // Real time since the start, which every replica's clock follows with an
    // offset of up to an hour either way and a drift of its own.
    std::chrono::nanoseconds m_realTime{0};
    std::chrono::nanoseconds m_largestDeviation{0};
    // Another device's clock: its offset and the residue of its change times
    // (in some runs, the replicas' residue too).
    std::chrono::nanoseconds m_otherDeviceOffset{0};
    qint64 m_otherDeviceResidue = 0;
    int m_nextValue = 0;
};

} // namespace quorin::testing
