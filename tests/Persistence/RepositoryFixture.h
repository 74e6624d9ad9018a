#pragma once

#include "Database/DatabaseWriter.h"
#include "Domain/Classification.h"
#include "Domain/PasteboardTypeID.h"
#include "Persistence/AppDatabase.h"
#include "Persistence/ClipboardRepository.h"
#include "Persistence/PersistenceError.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QTime>

#include <functional>
#include <vector>

namespace quorin::testing {

// An instant `seconds` after 2024-03-07 12:00:00 UTC.
inline QDateTime at(qint64 seconds)
{
    return QDateTime(QDate(2024, 3, 7), QTime(12, 0), Qt::UTC).addSecs(seconds);
}

// A capture as the pasteboard monitor hands it over, classified.
inline ClassifiedContent captured(const QList<RawRepresentation> &representations)
{
    std::optional<ClassifiedContent> content = classify(representations);
    EXPECT_TRUE(content.has_value());
    return content.value_or(ClassifiedContent{});
}

inline ClassifiedContent plainText(const QString &text)
{
    return captured({{QString(PasteboardTypeID::plainText), text.toUtf8()}});
}

inline ClassifiedContent image(const QByteArray &bytes = QByteArrayLiteral("\x89PNG fake image bytes"))
{
    return captured({{QString(PasteboardTypeID::png), bytes}});
}

// One text per record, in order.
template<typename Record, typename Text>
QStringList each(const QList<Record> &records, Text text)
{
    QStringList values;
    for (const Record &record : records)
        values << text(record);
    return values;
}

inline QStringList texts(const QList<ClipboardItem> &items)
{
    return each(items, [](const ClipboardItem &item) { return item.textContent.value_or(QStringLiteral("<none>")); });
}

inline QStringList utis(const QList<ItemRepresentation> &representations)
{
    return each(representations, [](const ItemRepresentation &representation) { return representation.uti; });
}

// The error a call throws, or nothing when it returns normally.
inline std::optional<PersistenceError> failure(const std::function<void()> &call)
{
    try {
        call();
    } catch (const PersistenceError &error) {
        return error;
    }
    return std::nullopt;
}

// Damage to the full-text index's own records that makes every later write
// through it fail, each leaving the items whole: its structure, every record.
inline const std::vector<const char *> fullTextIndexDamages{
    R"(UPDATE "clipboardItemsFTS_data" SET "block" = x'0000' WHERE "id" = 10)",
    R"(DELETE FROM "clipboardItemsFTS_data")",
};

inline const QString rebuiltIndex = QStringLiteral("Rebuilt the damaged full-text index from the history's items.");

// A fresh in-memory history database with the live repository over it.
class RepositoryTest : public ::testing::Test {
protected:
    std::shared_ptr<DatabaseWriter> database = AppDatabase::appDatabase(true);
    ClipboardRepository repository = ClipboardRepository::live(database);

    ClipboardItem storedItem(const ID<ClipboardItem> &id)
    {
        std::optional<ClipboardItem> item = repository.item(id);
        EXPECT_TRUE(item.has_value());
        return std::move(item).value();
    }

    qint64 count(const char *sql)
    {
        return database->read([&](Connection &db) {
            return db.query(sql).first([](const Row &row) { return row.integer(0); }).value_or(-1);
        });
    }
};

} // namespace quorin::testing
