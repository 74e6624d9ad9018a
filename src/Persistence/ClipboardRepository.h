#pragma once

#include "Core/ByteSource.h"
#include "Core/ID.h"
#include "Database/ObservationHandle.h"
#include "Domain/ClassifiedContent.h"
#include "Domain/ClipboardItem.h"
#include "Domain/HistoryCapacity.h"
#include "Domain/ItemRepresentation.h"
#include "Domain/LinkMetadata.h"
#include "Domain/Pinboard.h"
#include "Domain/StructuredSearch.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace quorin {

class DatabaseWriter;

// Every read and write of the history and the pinboards. A plain record of
// operations: copy it freely, every copy calls the same operations. Resolve it
// with Dependencies::value<ClipboardRepositoryKey>().
//
// Each operation is synchronous, may be called from any thread, and fails
// with PersistenceError only (observeChanges never fails). A read runs in one
// read of the database and sees one consistent state; a write runs in one
// transaction that is rolled back whole when any step fails. Item lists never
// load representation bytes; `representations` does.
struct ClipboardRepository {
    using ItemID = ID<ClipboardItem>;
    using PinboardID = ID<Pinboard>;

    // Stores a capture by its content hash. An item with the same hash (the
    // most recently copied one) gets `now` as its last-copied time and one
    // more copy; nothing else of it changes. Otherwise a new item with its
    // representations, in the content's order. Returns the item's identifier.
    std::function<ItemID(const ClassifiedContent &content, const std::optional<QString> &sourceBundleID,
                         const QDateTime &now)>
        upsertByHash;
    // Marks the item as used again at `date`, as a repeated capture does.
    // An unknown identifier changes nothing.
    std::function<void(const ItemID &item, const QDateTime &date)> touch;
    // The newest `limit` items by last-copied time (a negative limit: all).
    std::function<QList<ClipboardItem>(qint64 limit)> recentItems;
    std::function<std::optional<ClipboardItem>(const ItemID &item)> item;
    // Ranked full-text search: `match` is an FTS5 match expression (see
    // ftsQuery), best match first.
    std::function<QList<ClipboardItem>(const QString &match, qint64 limit)> search;
    // The filters of `query` (its free text is ignored), ranked by `match`
    // when one is given, else newest first.
    std::function<QList<ClipboardItem>(const StructuredSearch &query, const std::optional<QString> &match,
                                       qint64 limit)>
        searchStructured;
    // The item's representations, ordered by type identifier; those of one
    // type in the order they were stored.
    std::function<QList<ItemRepresentation>(const ItemID &item)> representations;
    // One representation as forEachRepresentation hands it over: its type
    // identifier and its bytes, both valid only during the call.
    using RepresentationVisitor = std::function<void(const QString &uti, QByteArrayView bytes)>;
    // Calls `visit` with each of the item's representations in the order
    // they were stored (the content's order: a file list's entries as they
    // were copied), in one read that makes no record of a row and leaves none
    // of the history's pages resident: a list of a million files goes by as
    // fast as the database gives its rows. Nothing for an unknown item. A
    // failure of `visit` ends the read and fails it like the database's own.
    std::function<void(const ItemID &item, const RepresentationVisitor &visit)> forEachRepresentation;
    // One representation as forEachRepresentationInParts hands it over: the
    // number of its part (from 0), its type identifier and its bytes, both
    // valid only during the call.
    using PartVisitor = std::function<void(int part, const QString &uti, QByteArrayView bytes)>;
    // forEachRepresentation() read in `parts` parts at once, each on a reader
    // and a thread of its own (the first on the calling thread): the item's
    // rows cut by their place in the table into parts of about as many rows,
    // fewer when the item has fewer rows or the database fewer readers than
    // four more than the parts (four are left to the rest of the program).
    // Each part's rows come in order from its own thread, the parts at
    // the same time: a part's rows all come after those of the parts before
    // it. The parts begin their reads at once and read the rows only when
    // each found them where the first look did: otherwise (a commit came in
    // between that added or took rows at the ends of the item's, or added
    // rows anywhere) the rows are read in one read on the calling thread,
    // still handed over in parts. A failure of a part (its read or `visit`)
    // stops the others and fails the whole read once every part has ended.
    std::function<void(const ItemID &item, int parts, const PartVisitor &visit)> forEachRepresentationInParts;
    // The item's distinct type identifiers in the same order, without reading
    // any bytes.
    std::function<QList<QString>(const ItemID &item)> representationTypes;
    // The item's first representation of type `uti`, in the order of
    // `representations`, with only that row's bytes; nothing for an unknown
    // item or one without that type.
    std::function<std::optional<ItemRepresentation>(const ItemID &item, const QString &uti)> representation;
    // The bytes of that same representation, to be read piece by piece (each
    // read a short read of its own), never whole in memory; nothing for an
    // unknown item or one without that type. Reads fail once the
    // representation is gone.
    std::function<std::optional<ByteSource>(const ItemID &item, const QString &uti)> representationBytes;
    // Deletes the unpinned items last copied before the retention cut-off;
    // returns how many. `unlimited` deletes nothing and touches no database.
    // The write carries pruneWriteTag(): retention is this computer's own
    // setting, and sync keeps on the other computers what it removes here.
    std::function<qint64(HistoryCapacity capacity, const QDateTime &now)> prune;
    // Deletes every item, or only the unpinned ones. Pinboards stay.
    std::function<void(bool keepPinned)> clearHistory;
    // Deletes the item, its representations and its pinboard entries in two
    // commits: the first records the deletion (pendingDeletions lists the
    // item from then on, and no capture of the same content touches it), the
    // second deletes, in one transaction that takes seconds for a list of a
    // million files. A deletion that does not end (stopDeletions, the program
    // killed) stays recorded, and the item whole, for a later deleteItem of it
    // to do. An unknown item changes nothing.
    std::function<void(const ItemID &item)> deleteItem;
    // The items whose deletion was recorded and is not done, in the order
    // they were recorded.
    std::function<QList<ItemID>()> pendingDeletions;
    // Interrupts the deletions under way, and makes every later one stop
    // once it is recorded: each throws PersistenceError and leaves its item
    // recorded. For the program's end, which then waits for none of them.
    std::function<void()> stopDeletions;
    // Set one column; an absent text stores none.
    std::function<void(const ItemID &item, const std::optional<QString> &name)> renameItem;
    std::function<void(const ItemID &item, const std::optional<QString> &summary)> updateSummary;
    // Sets all four link columns at once; absent fields clear theirs.
    std::function<void(const ItemID &item, const LinkMetadata &metadata)> updateLinkMetadata;
    // Stores recognised text of an image item that has none yet; false when
    // the item is missing, no image, or already has text.
    std::function<bool(const ItemID &item, const QString &text, const QString &preview, qint64 characterCount)>
        updateImageOCR;
    // Stores the thumbnail of an image item that has none yet and adds its
    // size to the item's; false when the item is missing, no image, or
    // already has a thumbnail.
    std::function<bool(const ItemID &item, const QByteArray &thumbnail)> storeImageThumbnail;
    // Replaces the item's content with `text`, classified anew: kind, title,
    // preview, text, size, hash and representations; summary and link
    // metadata are cleared. Throws emptyContent (before any database work)
    // for text that classifies to nothing, missingRow for an unknown item.
    std::function<void(const ItemID &item, const QString &text)> updateText;

    // A new pinboard after the last one. Names and colours are stored as
    // given.
    std::function<Pinboard(const QString &name, const QString &colorHex)> createPinboard;
    std::function<void(const PinboardID &pinboard, const QString &name)> renamePinboard;
    std::function<void(const PinboardID &pinboard, const QString &colorHex)> recolorPinboard;
    // Deletes the pinboard and its entries; the items stay in the history.
    std::function<void(const PinboardID &pinboard)> deletePinboard;
    // Every pinboard in position order.
    std::function<QList<Pinboard>()> pinboards;
    // Puts the item at the end of the pinboard; an item already on it stays
    // where it is. A missing item or pinboard fails with `database`.
    std::function<void(const ItemID &item, const PinboardID &pinboard)> addToPinboard;
    std::function<void(const ItemID &item, const PinboardID &pinboard)> removeFromPinboard;
    // The pinboard's items in the order they were added.
    std::function<QList<ClipboardItem>(const PinboardID &pinboard)> items;

    // Calls `onChange` after each committed transaction that changed items,
    // pinboards or pinboard entries, whoever wrote it; never for a rolled-back
    // one. The call comes on the writing thread once the database is free
    // again, so it may use the repository. Ends when the handle is cancelled
    // or its last copy is destroyed.
    std::function<ObservationHandle(std::function<void()> onChange)> observeChanges;

    // The repository over `database` (the history database, migrated).
    static ClipboardRepository live(std::shared_ptr<DatabaseWriter> database);

    // The write tag of `prune` (see DatabaseWriter::write): "retention".
    static QString pruneWriteTag();
};

// Registry key "clipboardRepository". Live and preview: the live repository
// over Dependencies::defaultDatabase(), read when first resolved. Test: a
// placeholder whose operations report "ClipboardRepository.<field>" and fail
// with missingRow; its observeChanges never calls back.
struct ClipboardRepositoryKey {
    using Value = ClipboardRepository;
    static constexpr const char *name = "clipboardRepository";
    static ClipboardRepository liveValue();
    static ClipboardRepository previewValue();
    static ClipboardRepository testValue();
};

} // namespace quorin
