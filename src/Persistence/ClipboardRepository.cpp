/*
 * Builds the three values that the dependency registry can resolve for the clipboard repository.
 * The live and preview values both wrap a database handle with ClipboardRepository::live; they
 * differ only in what they do when no default database is installed. The test value is a record of
 * placeholder operations, made once and copied out on each resolve. A live or preview repository
 * built over a null handle still resolves, and then fails each database call with a
 * PersistenceError at the time of the call.
 */
#include "Persistence/ClipboardRepository.h"

#include "Core/Logging.h"
#include "Database/DatabaseWriter.h"
#include "Dependencies/Dependencies.h"
#include "Dependencies/IssueReporter.h"
#include "Persistence/AppDatabase.h"
#include "Persistence/PersistenceError.h"

namespace quorin {

namespace {

using ItemID = ClipboardRepository::ItemID;
using PinboardID = ClipboardRepository::PinboardID;

// Makes one placeholder operation with the signature given by Result and Args. Its body takes no
// arguments and always throws missingRow, so a call fails the way a lookup of an absent row would,
// whatever arguments the caller passed.
template<typename Result, typename... Args>
std::function<Result(Args...)> failing(const char *name)
{
    return placeholderOperation<Result, Args...>(name, []() -> Result { throw PersistenceError::missingRow(); });
}

ClipboardRepository makePlaceholder()
{
    // Designated initializers must follow the struct's declaration order. A field left out here
    // would hold an empty std::function, which throws std::bad_function_call when called. Only
    // stopDeletions and observeChanges do not throw: the first does nothing and the second returns
    // an empty handle, which keeps the header's rule that these two never fail.
    return ClipboardRepository{
        .upsertByHash = failing<ItemID, const ClassifiedContent &, const std::optional<QString> &, const QDateTime &>(
            "ClipboardRepository.upsertByHash"),
        .touch = failing<void, const ItemID &, const QDateTime &>("ClipboardRepository.touch"),
        .recentItems = failing<QList<ClipboardItem>, qint64>("ClipboardRepository.recentItems"),
        .item = failing<std::optional<ClipboardItem>, const ItemID &>("ClipboardRepository.item"),
        .search = failing<QList<ClipboardItem>, const QString &, qint64>("ClipboardRepository.search"),
        .searchStructured =
            failing<QList<ClipboardItem>, const StructuredSearch &, const std::optional<QString> &, qint64>(
                "ClipboardRepository.searchStructured"),
        .representations = failing<QList<ItemRepresentation>, const ItemID &>("ClipboardRepository.representations"),
        .forEachRepresentation = failing<void, const ItemID &, const ClipboardRepository::RepresentationVisitor &>(
            "ClipboardRepository.forEachRepresentation"),
        .forEachRepresentationInParts = failing<void, const ItemID &, int, const ClipboardRepository::PartVisitor &>(
            "ClipboardRepository.forEachRepresentationInParts"),
        .representationTypes = failing<QList<QString>, const ItemID &>("ClipboardRepository.representationTypes"),
        .representation = failing<std::optional<ItemRepresentation>, const ItemID &, const QString &>(
            "ClipboardRepository.representation"),
        .representationBytes = failing<std::optional<ByteSource>, const ItemID &, const QString &>(
            "ClipboardRepository.representationBytes"),
        .prune = failing<qint64, HistoryCapacity, const QDateTime &>("ClipboardRepository.prune"),
        .clearHistory = failing<void, bool>("ClipboardRepository.clearHistory"),
        .deleteItem = failing<void, const ItemID &>("ClipboardRepository.delete"),
        .pendingDeletions = failing<QList<ItemID>>("ClipboardRepository.pendingDeletions"),
        .stopDeletions = placeholderOperation<void>("ClipboardRepository.stopDeletions", [] {}),
        .renameItem = failing<void, const ItemID &, const std::optional<QString> &>("ClipboardRepository.renameItem"),
        .updateSummary =
            failing<void, const ItemID &, const std::optional<QString> &>("ClipboardRepository.updateSummary"),
        .updateLinkMetadata =
            failing<void, const ItemID &, const LinkMetadata &>("ClipboardRepository.updateLinkMetadata"),
        .updateImageOCR = failing<bool, const ItemID &, const QString &, const QString &, qint64>(
            "ClipboardRepository.updateImageOCR"),
        .storeImageThumbnail =
            failing<bool, const ItemID &, const QByteArray &>("ClipboardRepository.storeImageThumbnail"),
        .updateText = failing<void, const ItemID &, const QString &>("ClipboardRepository.updateText"),
        .createPinboard = failing<Pinboard, const QString &, const QString &>("ClipboardRepository.createPinboard"),
        .renamePinboard = failing<void, const PinboardID &, const QString &>("ClipboardRepository.renamePinboard"),
        .recolorPinboard = failing<void, const PinboardID &, const QString &>("ClipboardRepository.recolorPinboard"),
        .deletePinboard = failing<void, const PinboardID &>("ClipboardRepository.deletePinboard"),
        .pinboards = failing<QList<Pinboard>>("ClipboardRepository.pinboards"),
        .addToPinboard = failing<void, const ItemID &, const PinboardID &>("ClipboardRepository.addToPinboard"),
        .removeFromPinboard =
            failing<void, const ItemID &, const PinboardID &>("ClipboardRepository.removeFromPinboard"),
        .items = failing<QList<ClipboardItem>, const PinboardID &>("ClipboardRepository.items"),
        .observeChanges = placeholderOperation<ObservationHandle, std::function<void()>>(
            "ClipboardRepository.observeChanges", [] { return ObservationHandle(); }),
    };
}

} // namespace

ClipboardRepository ClipboardRepositoryKey::liveValue()
{
    // The default database is looked up again on each call of liveValue, so a database installed
    // after an earlier resolve is picked up by the next one.
    std::shared_ptr<DatabaseWriter> database = Dependencies::defaultDatabase();
    // A missing database is logged but does not stop the build. Store::database() then throws "No
    // history database is open" as a PersistenceError from each operation, instead of failing here
    // at resolve time.
    if (!database)
        qCCritical(lcDatabase) << "The clipboard repository was resolved before a history database was installed";
    return ClipboardRepository::live(std::move(database));
}

ClipboardRepository ClipboardRepositoryKey::previewValue()
{
    std::shared_ptr<DatabaseWriter> database = Dependencies::defaultDatabase();
    if (!database) {
        // A preview without an installed database gets a fresh, empty one of
        // its own (a temporary file), as the history database's preview mode
        // opens it.
        try {
            // Only a PersistenceError from opening is caught. Any other exception type leaves
            // previewValue without being handled here.
            database = AppDatabase::appDatabase(false);
        } catch (const PersistenceError &error) {
            // After this warning, the database stays null and the preview resolves to a repository
            // whose operations fail at call time, as the live value's do.
            qCWarning(lcDatabase) << "No history database for the preview:" << error.description();
        }
    }
    return ClipboardRepository::live(std::move(database));
}

ClipboardRepository ClipboardRepositoryKey::testValue()
{
    // A function-local static is initialised once, and that initialisation is thread-safe. Each
    // test resolve returns a copy of the same record, so every copy calls the same placeholder
    // operations.
    static const ClipboardRepository placeholder = makePlaceholder();
    return placeholder;
}

} // namespace quorin
