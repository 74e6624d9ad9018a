#pragma once

#include "Database/Connection.h"
#include "Database/DatabaseValue.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <memory>
#include <optional>

namespace quorin::testing {

// Payload of a snippet: the archive inline, or a reference to an external
// payload file by its 36-character name.
QByteArray inlinePayload(const QByteArray &archive);
QByteArray externalPayload(const QString &name);

// Seconds since 2001-01-01 00:00:00 UTC, as the store keeps its times.
double storeTime(const QDateTime &date);

// A small store of the other application, made from scratch in `folder`:
// "Paste.db" with the Core Data tables the importer reads, and the
// external-data folder beside it. Rows are added one by one; each add
// returns the new row's key.
class PasteStoreFixture {
public:
    explicit PasteStoreFixture(const QString &folder);

    QString path() const;
    QString externalDataFolder() const;

    qint64 addApplication(const QString &bundleID);
    // A snippet with its payload (none: no data row), the key of its
    // application row, and its two times as stored.
    qint64 addSnippet(const std::optional<QByteArray> &payload, std::optional<qint64> application = std::nullopt,
                      const DatabaseValue &timestamp = std::monostate{},
                      const DatabaseValue &createdAt = std::monostate{});
    // A snippet whose payload is `archive` inline, dated `timestamp`.
    qint64 addInlineSnippet(const QByteArray &archive, const DatabaseValue &timestamp = std::monostate{});
    qint64 addList(const DatabaseValue &name, const DatabaseValue &identifier = std::monostate{});
    void addMembership(qint64 snippet, qint64 list);
    // Writes `archive` as an external payload file and returns its name.
    QString writeExternalPayload(const QByteArray &archive);

    void execute(const char *sql);

private:
    QString m_folder;
    std::unique_ptr<Connection> m_connection;
};

} // namespace quorin::testing
