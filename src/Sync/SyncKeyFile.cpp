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

QByteArray base64(const QJsonObject &object, QLatin1StringView field)
{
    return QByteArray::fromBase64(object.value(field).toString().toLatin1());
}

void wipe(QByteArray &bytes)
{
    if (!bytes.isEmpty() && bytes.isDetached())
        sodium_memzero(bytes.data(), size_t(bytes.size()));
}

} // namespace

SyncKeyFile SyncKeyFile::standard()
{
    return SyncKeyFile(QDir(AppPaths::dataFolder()).filePath(QStringLiteral("sync-key")));
}

std::optional<RecordKey> SyncKeyFile::read() const
{
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray text = file.read(4096);
    const QJsonObject object = QJsonDocument::fromJson(text).object();
    wipe(text);
    QByteArray key = base64(object, keyField);
    const PassphraseLimits limits{quint64(object.value(passesField).toInteger()),
                                  quint64(object.value(memoryField).toInteger())};
    std::optional<RecordKey> read = RecordKey::fromBytes(key, base64(object, saltField), limits);
    wipe(key);
    return read;
}

void SyncKeyFile::write(const RecordKey &key) const
{
    ensurePrivateFolder(QFileInfo(m_path).absolutePath());
    QJsonObject object;
    QByteArray encodedKey = key.bytes().toBase64();
    object.insert(keyField, QString::fromLatin1(encodedKey));
    wipe(encodedKey);
    object.insert(saltField, QString::fromLatin1(key.salt().toBase64()));
    object.insert(passesField, qint64(key.limits().passes));
    object.insert(memoryField, qint64(key.limits().memoryBytes));
    QByteArray text = QJsonDocument(object).toJson(QJsonDocument::Compact);
    writePrivateFileAtomically(QFileInfo(m_path).absoluteFilePath(), text);
    wipe(text);
}

void SyncKeyFile::remove() const
{
    QFile::remove(m_path);
}

} // namespace quorin
