#pragma once

#include "ClientsLive/Maps/MapTileKey.h"

#include <QByteArray>
#include <QDateTime>
#include <QMap>
#include <QString>

#include <mutex>
#include <optional>

namespace quorin {

// The tiles of the web map on disk: "{zoom}/{x}/{y}.png" under its folder,
// each with a record beside it ("{y}.meta": when it was stored or last
// renewed, when it expires, and its validators). Folders are private (0700)
// and files are written atomically (0600).
//
// The cache is bounded: after each write the tiles stored or renewed longest
// ago are removed until the tiles and their records take at most maxBytes.
// Nothing here throws or logs: a tile that cannot be read is missing, and one
// that cannot be written is not kept. Safe to use from several threads.
class MapTileCache {
public:
    struct Validators {
        QByteArray etag;
        QByteArray lastModified;

        friend bool operator==(const Validators &, const Validators &) = default;
    };
    struct Tile {
        QByteArray png;
        QDateTime expires;
        Validators validators;
    };

    // What the running program keeps: 64 MiB.
    static constexpr qint64 defaultMaxBytes = qint64(64) << 20;

    // `folder` must be an absolute path; with an empty one nothing is kept.
    MapTileCache(QString folder, qint64 maxBytes = defaultMaxBytes);

    // The stored tile, fresh or not; nothing when there is none. A tile whose
    // record is missing or damaged counts as expired, without validators.
    std::optional<Tile> read(const MapTileKey &key) const;

    // Stores (or replaces) a tile dated `now`.
    void store(const MapTileKey &key, const QByteArray &png, const QDateTime &expires, const Validators &validators,
               const QDateTime &now);
    // Renews a stored tile the server confirmed: its expiry and validators
    // change and it is dated `now`; the picture stays.
    void renew(const MapTileKey &key, const QDateTime &expires, const Validators &validators, const QDateTime &now);

    // The bytes the tiles and their records take, as far as the cache knows.
    qint64 bytesStored() const;

private:
    struct Entry {
        QDateTime stored;
        qint64 bytes = 0;
    };

    // Whether there is a folder to keep tiles in.
    bool isUsable() const;
    QString tilePath(const MapTileKey &key) const;
    QString recordPath(const MapTileKey &key) const;
    void loadIndex() const;
    bool writeRecord(const MapTileKey &key, const QDateTime &stored, const QDateTime &expires,
                     const Validators &validators);
    void noteWritten(const MapTileKey &key, const QDateTime &stored);
    void evict();

    const QString m_folder;
    const qint64 m_maxBytes;
    mutable std::mutex m_mutex;
    mutable bool m_indexLoaded = false;
    mutable QMap<MapTileKey, Entry> m_index;
    mutable qint64 m_bytes = 0;
};

} // namespace quorin
