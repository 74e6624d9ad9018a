/*
 * Converts between a column's stored SQL value and a SyncValue, chosen by the column's
 * SyncColumnKind, and compares SyncValues. fromSql and toSql each switch on the kind. A value of
 * the wrong alternative ends in mismatch (typeMismatch), and one of the right alternative that
 * still does not read ends in corrupted (dataCorrupted); both throw DecodingError. A blob kind
 * always throws.
 */
#include "Sync/Records/SyncValue.h"

#include "Core/DecodingError.h"
#include "Core/UuidText.h"
#include "Domain/DateEncodingError.h"
#include "Domain/SqlEncoding.h"

#include <cmath>

namespace quorin {

namespace {

[[noreturn]] void mismatch(const char *expected)
{
    throw DecodingError(DecodingError::Kind::typeMismatch,
                        QStringLiteral("Expected %1").arg(QLatin1StringView(expected)));
}

[[noreturn]] void corrupted(const QString &description)
{
    throw DecodingError(DecodingError::Kind::dataCorrupted, description);
}

[[noreturn]] void blobHasNoValue()
{
    corrupted(QStringLiteral("A BLOB column travels as an asset, not as a value"));
}

// Returns the held alternative T by reference, or throws typeMismatch naming `expected`, so
// callers need no check of their own.
template<typename T>
const T &expect(const DatabaseValue &value, const char *expected)
{
    if (const T *held = std::get_if<T>(&value))
        return *held;
    mismatch(expected);
}

} // namespace

SyncValue SyncValue::date(const QDateTime &value)
{
    // Index 4 is the QDateTime slot: a valid date is kept in UTC, and an invalid one as a default
    // QDateTime.
    return SyncValue(Storage(std::in_place_index<4>, value.isValid() ? value.toUTC() : QDateTime()));
}

SyncValue SyncValue::uuid(const QUuid &value)
{
    // A UUID has no slot of its own and is stored as text, which is why the uuid case of toSql
    // reads toText.
    return text(uuidTextLower(value));
}

std::optional<SyncValue> SyncValue::fromSql(const DatabaseValue &value, SyncColumnKind kind)
{
    // NULL gives none for every kind, blob included, before any type is checked.
    if (std::holds_alternative<std::monostate>(value))
        return std::nullopt;
    switch (kind) {
    case SyncColumnKind::text:
        return text(expect<QString>(value, "text"));
    case SyncColumnKind::integer:
        return integer(expect<qint64>(value, "an integer"));
    case SyncColumnKind::real:
        // A REAL column hands back a whole number that it stores as an integer.
        if (const qint64 *whole = std::get_if<qint64>(&value))
            return real(double(*whole));
        // Otherwise the value must be a double; for example, a stored qint64 3 became real(3.0)
        // above.
        return real(expect<double>(value, "a real number"));
    case SyncColumnKind::boolean: {
        const qint64 number = expect<qint64>(value, "a truth value");
        // Only 0 and 1 are truth values: a stored 2 throws dataCorrupted instead of reading as
        // true.
        if (number != 0 && number != 1)
            corrupted(QStringLiteral("A truth value is 0 or 1"));
        return boolean(number == 1);
    }
    case SyncColumnKind::date:
        if (const auto parsed = SqlEncoding::parseDate(expect<QString>(value, "a date")))
            return date(*parsed);
        // corrupted never returns, so the date case cannot fall through into the uuid case.
        corrupted(QStringLiteral("Invalid date"));
    case SyncColumnKind::uuid:
        if (const auto parsed = parseUuidText(expect<QString>(value, "a UUID")))
            return uuid(*parsed);
        corrupted(QStringLiteral("Invalid UUID"));
    case SyncColumnKind::blob:
        break;
    }
    blobHasNoValue();
}

DatabaseValue SyncValue::toSql(SyncColumnKind kind) const
{
    switch (kind) {
    case SyncColumnKind::text:
        if (const auto value = toText())
            return *value;
        mismatch("text");
    case SyncColumnKind::integer:
        if (const auto value = toInteger())
            return *value;
        mismatch("an integer");
    case SyncColumnKind::real:
        if (const auto value = toReal())
            return *value;
        mismatch("a real number");
    case SyncColumnKind::boolean:
        if (const auto value = toBoolean())
            return qint64(*value ? 1 : 0);
        mismatch("a truth value");
    case SyncColumnKind::date:
        if (const auto value = toDate()) {
            try {
                return SqlEncoding::dateText(*value);
            } catch (const DateEncodingError &error) {
                corrupted(QString::fromUtf8(error.what()));
            }
        }
        mismatch("a date");
    case SyncColumnKind::uuid:
        if (const auto value = toText()) {
            const auto parsed = parseUuidText(*value);
            // The text must read as a UUID and be exactly its lower-case form: upper-case text
            // parses but differs from uuidTextLower, so it is refused.
            if (!parsed || uuidTextLower(*parsed) != *value)
                corrupted(QStringLiteral("Expected a UUID in lower case"));
            return *value;
        }
        mismatch("a UUID");
    case SyncColumnKind::blob:
        break;
    }
    blobHasNoValue();
}

bool operator==(const SyncValue &a, const SyncValue &b)
{
    // Different alternatives are never equal; this check also guarantees that std::get<double>
    // below finds a double.
    if (a.m_value.index() != b.m_value.index())
        return false;
    // NaN equals NaN here: a value that never equals itself would count as a
    // change every time it is written.
    if (const double *x = std::get_if<double>(&a.m_value)) {
        const double y = std::get<double>(b.m_value);
        return *x == y || (std::isnan(*x) && std::isnan(y));
    }
    return a.m_value == b.m_value;
}

} // namespace quorin
