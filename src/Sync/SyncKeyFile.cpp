#include "Sync/SyncKeyFile.h"

#include "Core/AppPaths.h"
#include "Core/PrivateFile.h"
#include "Core/PrivateFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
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
    QByteArray text = file.read(4096);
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

std::optional<ChangeTag> SyncKeyFile::plainRecordsUpTo() const
{
    const QJsonValue upTo = readObject(m_path).value(plainUpToField);
    return upTo.isDouble() ? std::optional(ChangeTag(upTo.toInteger())) : std::nullopt;
}

void SyncKeyFile::write(const RecordKey &key, std::optional<ChangeTag> plainRecordsUpTo) const
{
    ensurePrivateFolder(QFileInfo(m_path).absolutePath());
    QJsonObject object;
    QByteArray encodedKey = key.bytes().toBase64();
    object.insert(keyField, QString::fromLatin1(encodedKey));
    wipe(encodedKey);
    object.insert(saltField, QString::fromLatin1(key.salt().toBase64()));
    object.insert(passesField, qint64(key.limits().passes));
    object.insert(memoryField, qint64(key.limits().memoryBytes));
    if (plainRecordsUpTo)
        object.insert(plainUpToField, qint64(*plainRecordsUpTo));
    QByteArray text = QJsonDocument(object).toJson(QJsonDocument::Compact);
    writePrivateFileAtomically(QFileInfo(m_path).absoluteFilePath(), text);
    wipe(text);
}

void SyncKeyFile::remove() const
{
    QFile::remove(m_path);
}

} // namespace quorin
