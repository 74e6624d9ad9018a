#pragma once

#include "PasteImport/PasteImportResult.h"
#include "Persistence/ClipboardRepository.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

#include <atomic>
#include <optional>

// Import of the history and the lists of "Paste", another clipboard manager,
// from its Core Data store "Paste.db". The store is read in place and never
// written; every item and pinboard is written through the repository.
namespace quorin {

// One pasteboard item of the other application: type identifier -> bytes.
using PasteboardItemData = QHash<QString, QByteArray>;

// The largest snippet payload read, in bytes: an archive inline in the store
// or in an external-data file. Room for a few representations at the largest
// size a capture keeps; a larger payload is skipped (and logged) by its size
// alone, before any of it is read.
inline constexpr qint64 largestPastePayload = qint64(128) << 20;

// The first of ~/Library/Application Support/com.wiheads.paste/Paste.db and
// ~/Library/Containers/com.wiheads.paste/Data/Library/Application
// Support/Paste/Paste.db (under the home folder) at which anything exists;
// nothing when neither does. Never fails.
std::optional<QString> locatePasteStore();

// Stores every snippet of the store at `source` as a capture (deduplicated by
// content hash, dated with the snippet's time, or `now` when it has none) and
// recreates the store's lists as pinboards, joining pinboards of the same
// name. A list none of whose snippets was stored makes no pinboard (one
// without any snippet still does). An item that is already in the history
// keeps its later last-copied date. Fails with PersistenceError::database
// when the store cannot be opened or its snippets cannot be read; what was
// stored before a read failed stays. Every other failure is logged and
// skipped, and the work done so far stays.
//
// Snippets are stored as they are read: one snippet's payload at a time is
// held, and none larger than largestPastePayload.
//
// Blocking, and long for a big store: run it away from the GUI thread, one
// run at a time. Once `stop` is raised the run ends before the next snippet,
// without pinboards, also in the middle of a statement of the store that
// would never end; what it stored so far stays.
PasteImportResult importFromPaste(const QString &source, const ClipboardRepository &repository, const QDateTime &now,
                                  const std::atomic<bool> &stop);
PasteImportResult importFromPaste(const QString &source, const ClipboardRepository &repository, const QDateTime &now);

// The items of one snippet payload, in archive order: a keyed archive inline
// (first byte 1) or in the external-data file named by the 36 characters
// after a first byte 2. The file name must be a UUID and is read only from
// inside `externalDataDirectory`, never through a symbolic link, and only
// when its size is at most largestPastePayload. Empty bytes hold no items.
// Fails with PersistenceError::database.
QList<PasteboardItemData> decodePasteboardItems(QByteArrayView payload,
                                                const std::optional<QString> &externalDataDirectory);

} // namespace quorin
