/*
 * Keeps map tiles on disk as {zoom}/{x}/{y}.png, each with a JSON .meta record beside it holding
 * the stored time, the expiry and the ETag and Last-Modified validators. An in-memory index maps
 * each tile to its stored time and bytes. It is built from a folder scan on the first store, renew
 * or size query, and drives eviction of the oldest-stored tiles while the total exceeds
 * `m_maxBytes`. A mutex guards the files and the index. A folder that is not an absolute path
 * makes every call do nothing.
 */
#include "ClientsLive/Maps/MapTileCache.h"

#include "Core/PrivateFile.h"
#include "Core/PrivateFolder.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

namespace quorin {

namespace {

struct Record {
    QDateTime stored;
    QDateTime expires;
    MapTileCache::Validators validators;
};

QDateTime parseDate(const QJsonValue &value)
{
    // Parsed as ISO with milliseconds and converted to UTC. A missing or malformed value gives an
    // invalid date.
    QDateTime date = QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
    return date.isValid() ? date.toUTC() : QDateTime();
}

std::optional<Record> readRecord(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Reads at most 64 KiB. Truncated or malformed JSON gives an empty object, whose dates are
    // then invalid.
    const QJsonObject object = QJsonDocument::fromJson(file.read(64 * 1024)).object();
    Record record{
        .stored = parseDate(object.value(QLatin1StringView("stored"))),
        .expires = parseDate(object.value(QLatin1StringView("expires"))),
        .validators = {.etag = object.value(QLatin1StringView("etag")).toString().toLatin1(),
                       .lastModified = object.value(QLatin1StringView("lastModified")).toString().toLatin1()},
    };
    // Both dates are required; the validators may be empty.
    if (!record.stored.isValid() || !record.expires.isValid())
        return std::nullopt;
    return record;
}

qint64 fileSize(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() ? info.size() : 0;
}

bool parseInt(const QString &text, int &value)
{
    bool ok = false;
    value = text.toInt(&ok);
    // Rejects negative numbers such as "-1" as well as non-numbers.
    return ok && value >= 0;
}

} // namespace

MapTileCache::MapTileCache(QString folder, qint64 maxBytes) : m_folder(std::move(folder)), m_maxBytes(maxBytes)
{}

QString MapTileCache::tilePath(const MapTileKey &key) const
{
    // For example, folder "/c/Tiles" with key 12/2048/1361 gives "/c/Tiles/12/2048/1361.png".
    return QStringLiteral("%1/%2/%3/%4.png").arg(m_folder).arg(key.zoom).arg(key.x).arg(key.y);
}

QString MapTileCache::recordPath(const MapTileKey &key) const
{
    return QStringLiteral("%1/%2/%3/%4.meta").arg(m_folder).arg(key.zoom).arg(key.x).arg(key.y);
}

std::optional<MapTileCache::Tile> MapTileCache::read(const MapTileKey &key) const
{
    if (!isUsable())
        return std::nullopt;
    const std::lock_guard lock(m_mutex);
    QFile file(tilePath(key));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Without a readable record the tile keeps the epoch as its expiry, a time long past, and has
    // no validators.
    Tile tile{.png = file.readAll(), .expires = QDateTime::fromSecsSinceEpoch(0, Qt::UTC), .validators = {}};
    // An empty file counts as no tile.
    if (tile.png.isEmpty())
        return std::nullopt;
    if (const std::optional<Record> record = readRecord(recordPath(key))) {
        tile.expires = record->expires;
        tile.validators = record->validators;
    }
    return tile;
}

void MapTileCache::store(const MapTileKey &key, const QByteArray &png, const QDateTime &expires,
                         const Validators &validators, const QDateTime &now)
{
    if (!isUsable())
        return;
    const std::lock_guard lock(m_mutex);
    // The index is loaded before the write, so a tile already on disk is counted once by the scan
    // and then replaced by noteWritten, not counted twice.
    loadIndex();
    try {
        ensurePrivateFolder(m_folder);
        ensurePrivateFolder(QFileInfo(tilePath(key)).path());
        writePrivateFileAtomically(tilePath(key), png);
    } catch (const std::runtime_error &) {
        return;
    }
    // The record is written after the PNG. If it fails, the tile is still counted and later reads
    // give it the epoch expiry.
    writeRecord(key, now, expires, validators);
    noteWritten(key, now);
    evict();
}

void MapTileCache::renew(const MapTileKey &key, const QDateTime &expires, const Validators &validators,
                         const QDateTime &now)
{
    if (!isUsable())
        return;
    const std::lock_guard lock(m_mutex);
    loadIndex();
    // Only the record is rewritten, and only for a tile already on disk. Its stored time becomes
    // `now`, which makes it youngest for eviction.
    if (!QFileInfo::exists(tilePath(key)) || !writeRecord(key, now, expires, validators))
        return;
    noteWritten(key, now);
    evict();
}

qint64 MapTileCache::bytesStored() const
{
    const std::lock_guard lock(m_mutex);
    loadIndex();
    // The first call may scan the whole folder.
    return m_bytes;
}

bool MapTileCache::writeRecord(const MapTileKey &key, const QDateTime &stored, const QDateTime &expires,
                               const Validators &validators)
{
    const QJsonObject object{
        {QStringLiteral("stored"), stored.toUTC().toString(Qt::ISODateWithMs)},
        {QStringLiteral("expires"), expires.toUTC().toString(Qt::ISODateWithMs)},
        {QStringLiteral("etag"), QString::fromLatin1(validators.etag)},
        {QStringLiteral("lastModified"), QString::fromLatin1(validators.lastModified)},
    };
    try {
        writePrivateFileAtomically(recordPath(key), QJsonDocument(object).toJson(QJsonDocument::Compact));
        return true;
    } catch (const PrivateFileError &) {
        return false;
    }
}

void MapTileCache::noteWritten(const MapTileKey &key, const QDateTime &stored)
{
    // operator[] inserts a zeroed entry for a new key, so zero is subtracted the first time.
    Entry &entry = m_index[key];
    m_bytes -= entry.bytes;
    // Sizes are measured from disk and count both the PNG and its record.
    entry = Entry{.stored = stored, .bytes = fileSize(tilePath(key)) + fileSize(recordPath(key))};
    m_bytes += entry.bytes;
}

void MapTileCache::evict()
{
    // Each pass scans the whole index for the oldest stored time. For example, with a cap of 100
    // and 130 bytes held, tiles go oldest first until at most 100 remain.
    while (m_bytes > m_maxBytes && !m_index.isEmpty()) {
        auto oldest = m_index.begin();
        for (auto it = m_index.begin(); it != m_index.end(); ++it) {
            if (it->stored < oldest->stored)
                oldest = it;
        }
        // Removal failures are ignored, and the entry leaves the index and the byte count
        // regardless.
        QFile::remove(tilePath(oldest.key()));
        QFile::remove(recordPath(oldest.key()));
        m_bytes -= oldest->bytes;
        m_index.erase(oldest);
    }
}

bool MapTileCache::isUsable() const
{
    // A relative or empty folder path disables the cache.
    return QDir::isAbsolutePath(m_folder);
}

void MapTileCache::loadIndex() const
{
    if (m_indexLoaded || !isUsable())
        return;
    // Set before the scan, so the scan runs at most once even if it finds nothing.
    m_indexLoaded = true;
    // "{zoom}/{x}/{y}.png" under the folder; anything else is left alone.
    QDirIterator tiles(m_folder, {QStringLiteral("*.png")}, QDir::Files, QDirIterator::Subdirectories);
    while (tiles.hasNext()) {
        const QString path = tiles.next();
        const QStringList parts = QDir(m_folder).relativeFilePath(path).split(u'/');
        MapTileKey key;
        // Only paths of exactly zoom/x/y.png with non-negative numbers count; chopped(4) drops the
        // ".png".
        if (parts.size() != 3 || !parseInt(parts[0], key.zoom) || !parseInt(parts[1], key.x)
            || !parseInt(parts[2].chopped(4), key.y))
            continue;
        const std::optional<Record> record = readRecord(recordPath(key));
        // A tile without a readable record takes its file's modification time as its stored time.
        const Entry entry{.stored = record ? record->stored : tiles.fileInfo().lastModified().toUTC(),
                          .bytes = tiles.fileInfo().size() + fileSize(recordPath(key))};
        m_index.insert(key, entry);
        m_bytes += entry.bytes;
    }
}

} // namespace quorin
