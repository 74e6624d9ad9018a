#pragma once

#include <chrono>
#include <cstdint>

namespace quorin {

// How the connections of a database are opened. Every connection also offers
// the SQL function uuid() (a fresh random UUID in lower case).
struct DatabaseConfiguration {
    // PRAGMA foreign_keys on every connection.
    bool foreignKeysEnabled = true;
    // Open without creating or writing anything (another application's store).
    bool readOnly = false;
    // How long a statement waits for a lock held by another process before it
    // fails with SQLITE_BUSY.
    std::chrono::milliseconds busyTimeout{5000};
    // Reader connections of a pool, opened on demand.
    int maximumReaderCount = 5;
    // PRAGMA mmap_size on every connection, in bytes: reads of the first that
    // many bytes of the file go through one shared memory map instead of a
    // read call per page into each connection's small page cache. 0 leaves
    // SQLite's default (no map).
    std::int64_t memoryMapSize = 0;
    // PRAGMA journal_size_limit of a pool's writer, in bytes: after a
    // checkpoint the write-ahead log is cut back to this size, rather than
    // keeping the size of the largest write it ever took. The default is
    // what SQLite's own checkpoints (every 1,000 pages) let it reach anyway.
    std::int64_t writeAheadLogSizeLimit = std::int64_t(4) << 20;
    // Whether a pool's file gives back to the file system the pages that
    // its deletions free. The file is kept in incremental auto-vacuum mode
    // (one made in another mode is rewritten in it once, by VACUUM, which
    // keeps every row and rowid); after a write that leaves more than
    // `freePagesKept` free pages or a log longer than writeAheadLogSizeLimit,
    // the pool's own thread gives the pages back, at most `freePagesPerStep`
    // in one write, and cuts the log to nothing. Off: nothing is written
    // but what the pool's users write.
    bool givesBackFreePages = false;
    // With givesBackFreePages: that rewrite, which holds the writer for as
    // long as it takes (seconds for a file of hundreds of megabytes), waits
    // for DatabaseWriter::allowLongUpkeep(), so that the writes its opener
    // makes while it starts never wait for it.
    bool rewriteWaitsForAllow = false;
    int freePagesKept = 1024;
    int freePagesPerStep = 64;
};

} // namespace quorin
