#include "Sync/Sealing/SyncKeyFile.h"

#include "Core/AppPaths.h"
#include "Core/PrivateFile.h"
#include "Core/PrivateFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <sodium.h>

namespace quorin {

namespace {

constexpr QLatin1StringView keyField("key");
constexpr QLatin1StringView saltField("salt");
constexpr QLatin1StringView passesField("passes");
constexpr QLatin1StringView memoryField("memoryBytes");
constexpr QLatin1StringView plainUpToField("plainRecordsUpTo");
constexpr QLatin1StringView plainDigestsField("plainRecords");
// A digest per record from before the key: 10,000 records take 450 KB.
constexpr qint64 largestFile = 64 * 1024 * 1024;

QByteArray base64(const QJsonObject &object, QLatin1StringView field)
{
    return QByteArray::fromBase64(object.value(field).toString().toLatin1());
}

void wipe(QByteArray &bytes)
{
    if (!bytes.isEmpty() && bytes.isDetached())
        sodium_memzero(bytes.data(), size_t(bytes.size()));
}

// The file's object; an empty one when there is no file.
QJsonObject readObject(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray text = file.read(largestFile);
    const QJsonObject object = QJsonDocument::fromJson(text).object();
    wipe(text);
    return object;
}

} // namespace

SyncKeyFile SyncKeyFile::standard()
{
    return SyncKeyFile(QDir(AppPaths::dataFolder()).filePath(QStringLiteral("sync-key")));
}

std::optional<RecordKey> SyncKeyFile::read() const
{
    const QJsonObject object = readObject(m_path);
    QByteArray key = base64(object, keyField);
    const PassphraseLimits limits{quint64(object.value(passesField).toInteger()),
                                  quint64(object.value(memoryField).toInteger())};
    std::optional<RecordKey> read = RecordKey::fromBytes(key, base64(object, saltField), limits);
    wipe(key);
    return read;
}

std::optional<SyncKeyFile::PlainRecords> SyncKeyFile::plainRecords() const
{
    const QJsonObject object = readObject(m_path);
    const QJsonValue upTo = object.value(plainUpToField);
    if (!upTo.isDouble())
        return std::nullopt;
    PlainRecords records;
    records.upTo = ChangeTag(upTo.toInteger());
    // A file written before the digests were kept names none: nothing is
    // sealed from it.
    for (const QJsonValue &digest : object.value(plainDigestsField).toArray())
        records.digests.insert(QByteArray::fromBase64(digest.toString().toLatin1()));
    return records;
}

void SyncKeyFile::write(const RecordKey &key, const std::optional<PlainRecords> &plainRecords) const
{
    ensurePrivateFolder(QFileInfo(m_path).absolutePath());
    QJsonObject object;
    QByteArray encodedKey = key.bytes().toBase64();
    object.insert(keyField, QString::fromLatin1(encodedKey));
    wipe(encodedKey);
    object.insert(saltField, QString::fromLatin1(key.salt().toBase64()));
    object.insert(passesField, qint64(key.limits().passes));
    object.insert(memoryField, qint64(key.limits().memoryBytes));
    if (plainRecords) {
        object.insert(plainUpToField, qint64(plainRecords->upTo));
        QJsonArray digests;
        for (const QByteArray &digest : plainRecords->digests)
            digests.append(QString::fromLatin1(digest.toBase64()));
        object.insert(plainDigestsField, digests);
    }
    QByteArray text = QJsonDocument(object).toJson(QJsonDocument::Compact);
    // On the disk before the server is told of the key or records are sealed
    // with it: after a power cut, the key and what is left to seal are there.
    writePrivateFileAtomically(QFileInfo(m_path).absoluteFilePath(), text, FileFlush::toDisk);
    wipe(text);
}

void SyncKeyFile::remove() const
{
    QFile::remove(m_path);
}

} // namespace quorin
