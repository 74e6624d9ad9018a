#pragma once

#include "Database/DatabaseConfiguration.h"
#include "Database/DatabaseError.h"
#include "Database/DatabaseMigrator.h"
#include "Database/DatabaseWriter.h"

#include <QString>
#include <QStringList>

#include <memory>

// The history database: where it lives, how it is opened, and the migrations
// that build its schema (four STRICT tables, their indexes, and the FTS5
// index "clipboardItemsFTS" kept in step by triggers).
namespace quorin::AppDatabase {

// $XDG_DATA_HOME/Quorin/Quorin.sqlite. Creates the data folder when it is
// missing. Throws PersistenceError::database when it can neither be found nor
// created.
QString liveStoreURL();

// Opens the history database, migrates it to the last migration and mends
// a damaged full-text index:
// - inMemory: a new, empty, private in-memory database on one connection;
// - otherwise, in the registry's preview and test contexts: a new, empty
//   database file in the private temporary folder (removed when closed);
// - otherwise (live): the store at liveStoreURL(), its folder made private
//   (0700) and the file owner-only (0600); a connection pool.
// Any failure, whatever its cause, throws PersistenceError::database with the
// reason; a file that is no database, is damaged or is locked keeps its bytes.
// The caller installs the result with Dependencies::setDefaultDatabase.
std::shared_ptr<DatabaseWriter> appDatabase(bool inMemory);

// Creates `path` as an empty file readable by its owner only (0600), or
// restricts an existing regular file to its owner. SQLite gives the -wal and
// -shm files the mode of the database file. Throws PersistenceError::database.
void createOwnerOnlyFile(const QString &path);

// Every connection of every mode: foreign keys on, the first 256 MiB of the
// file read through a memory map, and a file's free pages given back.
DatabaseConfiguration configuration();

// The columns of "clipboardItems" that the full-text index holds, in its
// order after the last migration.
QStringList fullTextColumns();

// How mendFullTextIndex tells a damaged full-text index.
enum class FullTextCheck {
    write,    // a write as a new copy makes (at start: cheap whatever the history's size)
    thorough, // the index against every item (after a write failed)
};

// Checks the full-text index and, when it is damaged, rebuilds it from the
// items, which stay as they are; both are logged. True when it was rebuilt.
// Never throws.
bool mendFullTextIndex(DatabaseWriter &database, FullTextCheck check);

// Whether a failed statement may have failed on a damaged full-text index.
bool mayComeFromADamagedFullTextIndex(const DatabaseError &error);

// Forgets the types kept beside the item whose representation row has the id
// `representationID`, so that they are read from its rows again. A writer
// that takes a row away from among an item's others, or changes one in
// place, calls it in the same transaction: the item's largest row stays the
// same (or is taken again by the next row added), so the kept types would
// still look in step. A change that may move the row to another item calls
// it before and after.
void forgetRepresentationTypes(Connection &connection, const QString &representationID);

// An item's types are kept beside it (see the migration
// "v6_representation_types") from this many representation rows on. From
// fewer rows they are read as soon as from the record, which would cost each
// item its bytes on disk.
inline constexpr int manyRepresentationRows = 64;

// "v1", "v2_snippet_names", "v3_snippet_summaries", "v4_link_metadata",
// "v5_recency_index_ascending", "v6_representation_types",
// "v7_pending_deletions", "v8_representation_types_of_long_items", each with
// deferred foreign-key checks.
DatabaseMigrator migrator();

} // namespace quorin::AppDatabase
