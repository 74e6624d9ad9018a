/*
 * Reads a row column by column through RowReader and turns each value into its optional C++ form.
 * When a value will not convert, it throws RowDecodingError naming the table and the column.
 * present() is the gate that every typed read passes: it reports NULL as absent and, for required
 * reads, remembers only the first such column. A NULL is only recorded, so a later conversion
 * failure in the same row still throws first, and checkRequired() reports the recorded column
 * afterwards.
 */
#include "Domain/RowDecoder.h"

#include "Domain/SqlEncoding.h"

namespace quorin {

namespace {

// The offending text for an error message, shortened: a corrupted column may
// hold anything.
QString shown(const QString &raw)
{
    constexpr qsizetype limit = 64;
    // For example, a 100-character value is shown as its first 64 characters followed by an
    // ellipsis.
    return raw.size() <= limit ? raw : raw.first(limit) + QStringLiteral("…");
}

} // namespace

RowDecoder::RowDecoder(const RowReader &row, const TableDescription &table) : m_row(row), m_table(table)
{
    // Checked up front so that positional reads and fail's lookup of the column name never run
    // past the row or the table's column list.
    if (row.columnCount() != table.columnCount())
        throw RowDecodingError(
            RowDecodingError::Kind::columnCountMismatch, QString(table.name()), -1, QString(),
            QStringLiteral("expected %1 columns, the row has %2").arg(table.columnCount()).arg(row.columnCount()));
}

bool RowDecoder::present(int column, Need need)
{
    if (!m_row.isNull(column))
        return true;
    // Only the first required NULL is kept; later ones leave it unchanged.
    if (need == Need::required && m_firstMissing < 0)
        m_firstMissing = column;
    return false;
}

std::optional<QString> RowDecoder::text(int column, Need need)
{
    return present(column, need) ? std::optional(m_row.text(column)) : std::nullopt;
}

std::optional<qint64> RowDecoder::integer(int column, Need need)
{
    return present(column, need) ? std::optional(m_row.integer(column)) : std::nullopt;
}

std::optional<QByteArray> RowDecoder::bytes(int column, Need need)
{
    return present(column, need) ? std::optional(m_row.bytes(column)) : std::nullopt;
}

std::optional<QDateTime> RowDecoder::date(int column, Need need)
{
    const std::optional<QString> raw = text(column, need);
    if (!raw)
        return std::nullopt;
    if (auto date = SqlEncoding::parseDate(*raw))
        return date;
    // fail is noreturn, so control never falls off the end here without a value.
    fail(RowDecodingError::Kind::invalidDate, column, QStringLiteral("invalid date text \"%1\"").arg(shown(*raw)));
}

std::optional<ContentKind> RowDecoder::kind(int column, Need need)
{
    const std::optional<QString> raw = text(column, need);
    if (!raw)
        return std::nullopt;
    if (const auto kind = contentKindFromName(*raw))
        return kind;
    fail(RowDecodingError::Kind::dataCorrupted, column, QStringLiteral("unknown kind \"%1\"").arg(shown(*raw)));
}

void RowDecoder::failInvalidUuid(int column, const QString &raw) const
{
    fail(RowDecodingError::Kind::invalidUuid, column, QStringLiteral("invalid UUID text \"%1\"").arg(shown(raw)));
}

void RowDecoder::checkRequired() const
{
    if (m_firstMissing >= 0)
        fail(RowDecodingError::Kind::missingRequiredColumn, m_firstMissing, QStringLiteral("required column is NULL"));
}

void RowDecoder::fail(RowDecodingError::Kind kind, int column, const QString &detail) const
{
    throw RowDecodingError(kind, QString(m_table.name()), column, QString(m_table.columns().at(column)), detail);
}

} // namespace quorin
