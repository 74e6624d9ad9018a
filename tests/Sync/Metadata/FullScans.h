#pragma once

// Which statements of the sync layer read a whole metadata table, and how
// much the database does for a piece of work.

#include "Database/DatabaseWriter.h"
#include "Sync/Metadata/SyncCapture.h"

#include <QStringList>

#include <sqlite3.h>

#include <algorithm>
#include <functional>
#include <string_view>

namespace quorin::testing {

// The statements that `work` runs on `database`'s writer whose plan reads the
// whole of the table `table` (a scan without an index), each with its plan.
inline QStringList fullScansOf(DatabaseWriter &database, const QString &table, const std::function<void()> &work)
{
    QStringList statements;
    const auto trace = [](unsigned, void *context, void *statement, void *) {
        static_cast<QStringList *>(context)->append(
            QString::fromUtf8(sqlite3_sql(static_cast<sqlite3_stmt *>(statement))));
        return 0;
    };
    database.write(SyncCapture::writeTag(),
                   [&](Connection &c) { sqlite3_trace_v2(c.handle(), SQLITE_TRACE_STMT, trace, &statements); });
    work();
    database.write(SyncCapture::writeTag(), [](Connection &c) { sqlite3_trace_v2(c.handle(), 0, nullptr, nullptr); });

    QStringList scans;
    for (const QString &statement : std::as_const(statements)) {
        if (!statement.contains(table))
            continue;
        const QStringList plan = database.write(SyncCapture::writeTag(), [&](Connection &c) {
            QStringList steps;
            for (const Row &row : c.query(QStringLiteral("EXPLAIN QUERY PLAN ") + statement))
                steps << row.text(3);
            return steps;
        });
        if (std::any_of(plan.cbegin(), plan.cend(), [&](const QString &step) {
                return step.startsWith(QStringLiteral("SCAN ")) && step.contains(table)
                       && !step.contains(QStringLiteral("INDEX"));
            }))
            scans << statement + QStringLiteral(" -- ") + plan.join(QStringLiteral("; "));
    }
    return scans;
}

// The steps of SQLite's virtual machine that the statements `work` runs on
// `database`'s writer take, triggers included: what they read and write,
// counted alike on every machine.
inline qint64 databaseStepsOf(DatabaseWriter &database, const std::function<void()> &work)
{
    qint64 steps = 0;
    const auto profile = [](unsigned, void *context, void *statement, void *) {
        *static_cast<qint64 *>(context) +=
            sqlite3_stmt_status(static_cast<sqlite3_stmt *>(statement), SQLITE_STMTSTATUS_VM_STEP, 1);
        return 0;
    };
    database.write(SyncCapture::writeTag(), [&](Connection &c) {
        // Statements kept prepared count from now.
        for (sqlite3_stmt *statement = sqlite3_next_stmt(c.handle(), nullptr); statement;
             statement = sqlite3_next_stmt(c.handle(), statement))
            sqlite3_stmt_status(statement, SQLITE_STMTSTATUS_VM_STEP, 1);
        sqlite3_trace_v2(c.handle(), SQLITE_TRACE_PROFILE, profile, &steps);
    });
    work();
    database.write(SyncCapture::writeTag(), [](Connection &c) { sqlite3_trace_v2(c.handle(), 0, nullptr, nullptr); });
    return steps;
}

// The rows that the statements `work` runs on `database`'s writer hand the
// program, counted over the statements that name `table`: what the sync
// layer reads of that table into memory.
inline qsizetype rowsReadOf(DatabaseWriter &database, const QString &table, const std::function<void()> &work)
{
    struct Count {
        QByteArray table;
        qsizetype rows = 0;
    } count{table.toUtf8()};
    const auto trace = [](unsigned, void *context, void *statement, void *) {
        auto *counted = static_cast<Count *>(context);
        if (std::string_view(sqlite3_sql(static_cast<sqlite3_stmt *>(statement))).find(counted->table.constData())
            != std::string_view::npos)
            ++counted->rows;
        return 0;
    };
    database.write(SyncCapture::writeTag(),
                   [&](Connection &c) { sqlite3_trace_v2(c.handle(), SQLITE_TRACE_ROW, trace, &count); });
    work();
    database.write(SyncCapture::writeTag(), [](Connection &c) { sqlite3_trace_v2(c.handle(), 0, nullptr, nullptr); });
    return count.rows;
}

} // namespace quorin::testing
