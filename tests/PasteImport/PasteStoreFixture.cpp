/*
 * Builds a throwaway copy of the other application's clipboard store for the import tests: a
 * "Paste.db" SQLite file with five Core Data tables, and an external-data folder beside it. The
 * free functions shape the bytes and times that go into rows. The constructor creates the folders
 * and the schema, so it must run before any add call. Each add method inserts one row through the
 * shared connection and returns its new key, which later calls take to link rows: an application
 * key goes into addSnippet, and snippet and list keys go into addMembership.
 */
#include "PasteStoreFixture.h"

#include "Core/UuidText.h"

#include <QDir>
#include <QFile>
#include <QUuid>

namespace quorin::testing {

QByteArray inlinePayload(const QByteArray &archive)
{
    // A leading byte of 1 tags the rest as an inline archive; the decoder tests show that any
    // other first byte except 2 is rejected.
    return QByteArray(1, '\x01') + archive;
}

QByteArray externalPayload(const QString &name)
{
    // A leading byte of 2 tags a reference; the name goes in as Latin-1 bytes with no terminator,
    // and the decoder reads exactly 36 of them.
    return QByteArray(1, '\x02') + name.toLatin1();
}

double storeTime(const QDateTime &date)
{
    // Shifts the Unix millisecond count back by the store's epoch offset, then divides to get
    // fractional seconds: a date whose toMSecsSinceEpoch is 978307201500 yields 1.5.
    return double(date.toMSecsSinceEpoch() - qint64(978307200) * 1000) / 1000.0;
}

PasteStoreFixture::PasteStoreFixture(const QString &folder) : m_folder(folder)
{
    // mkpath also creates m_folder itself, which must exist before the database file inside it can
    // be opened on the next line.
    QDir().mkpath(externalDataFolder());
    m_connection = Connection::open(path(), Connection::Access::readWrite, {});
    // With synchronous off, SQLite does not wait for each write to reach the disk. The schema
    // holds only the columns the fixture writes.
    m_connection->executeScript(
        "PRAGMA synchronous = OFF;"
        "CREATE TABLE ZAPPLICATION (Z_PK INTEGER PRIMARY KEY, Z_ENT INTEGER, Z_OPT INTEGER,"
        "  ZBUNDLEIDENTIFIER VARCHAR, ZNAME VARCHAR);"
        "CREATE TABLE ZSNIPPETDATA (Z_PK INTEGER PRIMARY KEY, Z_ENT INTEGER, Z_OPT INTEGER, ZPASTEBOARDITEMS BLOB);"
        "CREATE TABLE ZSNIPPET (Z_PK INTEGER PRIMARY KEY, Z_ENT INTEGER, Z_OPT INTEGER, ZDATA INTEGER,"
        "  ZSOURCEAPPLICATION INTEGER, ZCREATEDAT TIMESTAMP, ZTIMESTAMP TIMESTAMP, ZTITLE VARCHAR);"
        "CREATE TABLE ZSNIPPETLIST (Z_PK INTEGER PRIMARY KEY, Z_ENT INTEGER, Z_OPT INTEGER,"
        "  ZIDENTIFIER VARCHAR, ZNAME VARCHAR);"
        "CREATE TABLE Z_6LISTS (Z_6SNIPPETS INTEGER, Z_13LISTS INTEGER, PRIMARY KEY (Z_6SNIPPETS, Z_13LISTS));");
}

QString PasteStoreFixture::path() const
{
    return QDir(m_folder).filePath(QStringLiteral("Paste.db"));
}

QString PasteStoreFixture::externalDataFolder() const
{
    return QDir(m_folder).filePath(QStringLiteral(".Paste_SUPPORT/_EXTERNAL_DATA"));
}

qint64 PasteStoreFixture::addApplication(const QString &bundleID)
{
    m_connection->execute("INSERT INTO ZAPPLICATION (Z_ENT, Z_OPT, ZBUNDLEIDENTIFIER) VALUES (1, 1, ?)", bundleID);
    // Read at once, before any other insert on this connection replaces the last row id.
    return m_connection->lastInsertRowId();
}

qint64 PasteStoreFixture::addSnippet(const std::optional<QByteArray> &payload, std::optional<qint64> application,
                                     const DatabaseValue &timestamp, const DatabaseValue &createdAt)
{
    // Stays empty when no payload is given, so the snippet has no data row.
    std::optional<qint64> data;
    if (payload) {
        m_connection->execute("INSERT INTO ZSNIPPETDATA (Z_ENT, Z_OPT, ZPASTEBOARDITEMS) VALUES (7, 1, ?)", *payload);
        data = m_connection->lastInsertRowId();
    }
    // The title column always gets the same literal, so a test can check that titles are never
    // carried over.
    m_connection->execute(
        "INSERT INTO ZSNIPPET (Z_ENT, Z_OPT, ZDATA, ZSOURCEAPPLICATION, ZTIMESTAMP, ZCREATEDAT, ZTITLE)"
        " VALUES (6, 1, ?, ?, ?, ?, 'a title that is never imported')",
        data, application, timestamp, createdAt);
    return m_connection->lastInsertRowId();
}

qint64 PasteStoreFixture::addInlineSnippet(const QByteArray &archive, const DatabaseValue &timestamp)
{
    // Inline payloads go without an application, and createdAt is left at its empty default.
    return addSnippet(inlinePayload(archive), std::nullopt, timestamp);
}

qint64 PasteStoreFixture::addList(const DatabaseValue &name, const DatabaseValue &identifier)
{
    m_connection->execute("INSERT INTO ZSNIPPETLIST (Z_ENT, Z_OPT, ZNAME, ZIDENTIFIER) VALUES (13, 1, ?, ?)", name,
                          identifier);
    return m_connection->lastInsertRowId();
}

void PasteStoreFixture::addMembership(qint64 snippet, qint64 list)
{
    m_connection->execute("INSERT INTO Z_6LISTS (Z_6SNIPPETS, Z_13LISTS) VALUES (?, ?)", snippet, list);
}

QString PasteStoreFixture::writeExternalPayload(const QByteArray &archive)
{
    // Upper-case UUID text gives the 36-character name that externalPayload later refers to.
    const QString name = uuidTextUpper(QUuid::createUuid());
    QFile file(QDir(externalDataFolder()).filePath(name));
    // If the file cannot be opened, nothing is written, yet the name is still returned.
    if (file.open(QIODevice::WriteOnly))
        file.write(archive);
    return name;
}

void PasteStoreFixture::execute(const char *sql)
{
    // Runs a raw SQL script, so a test can put the store into a state the add methods cannot make.
    m_connection->executeScript(sql);
}

} // namespace quorin::testing
