#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <functional>
#include <optional>

namespace quorin {

// Bytes kept elsewhere (a row of the history, memory), read piece by piece so
// that a large value need never be held whole: its size, and a read of
// `count` bytes from `offset` into `into` that says whether it got them all
// (a value that went away or changed size fails). Reads may come from any
// thread, one at a time.
struct ByteSource {
    qint64 size = 0;
    std::function<bool(qint64 offset, char *into, qint64 count)> read;

    // Bytes in memory (shared, never copied).
    ByteSource(QByteArray bytes = {}); // NOLINT(google-explicit-constructor): bytes are a source
    ByteSource(qint64 size, std::function<bool(qint64 offset, char *into, qint64 count)> read);

    // All of it, or nothing when a read fails.
    std::optional<QByteArray> readAll() const;
};

} // namespace quorin
