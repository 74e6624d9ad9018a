#include "Persistence/PersistenceError.h"

#include "Database/DatabaseError.h"

namespace quorin {

namespace {

std::string whatText(PersistenceError::Kind kind, const QString &description)
{
    switch (kind) {
    case PersistenceError::Kind::database:
        return "database: " + description.toStdString();
    case PersistenceError::Kind::missingRow:
        return "missingRow";
    case PersistenceError::Kind::emptyContent:
        return "emptyContent";
    }
    return {};
}

} // namespace

PersistenceError::PersistenceError(Kind kind, const QString &description)
    : m_kind(kind)
    , m_description(description)
    , m_what(whatText(kind, description))
{}

PersistenceError PersistenceError::database(const QString &description)
{
    return PersistenceError(Kind::database, description);
}

PersistenceError PersistenceError::missingRow()
{
    return PersistenceError(Kind::missingRow, {});
}

PersistenceError PersistenceError::emptyContent()
{
    return PersistenceError(Kind::emptyContent, {});
}

QString debugDescription(const PersistenceError &error)
{
    const QString prefix = QStringLiteral("Persistence.PersistenceError.");
    switch (error.kind()) {
    case PersistenceError::Kind::database: {
        QString escaped;
        escaped.reserve(error.description().size());
        for (const QChar c : error.description()) {
            switch (c.unicode()) {
            case '"':
                escaped += QLatin1String("\\\"");
                break;
            case '\\':
                escaped += QLatin1String("\\\\");
                break;
            case '\n':
                escaped += QLatin1String("\\n");
                break;
            case '\r':
                escaped += QLatin1String("\\r");
                break;
            case '\t':
                escaped += QLatin1String("\\t");
                break;
            default:
                escaped += c;
            }
        }
        return prefix + QStringLiteral("database(description: \"") + escaped + QLatin1Char('"') + QLatin1Char(')');
    }
    case PersistenceError::Kind::missingRow:
        return prefix + QStringLiteral("missingRow");
    case PersistenceError::Kind::emptyContent:
        return prefix + QStringLiteral("emptyContent");
    }
    return prefix;
}

PersistenceError PersistenceError::from(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const PersistenceError &persistence) {
        return persistence;
    } catch (const DatabaseError &database) {
        return PersistenceError::database(database.description());
    } catch (const std::exception &other) {
        return PersistenceError::database(QString::fromUtf8(other.what()));
    } catch (...) {
        return PersistenceError::database(QStringLiteral("unknown error"));
    }
}

} // namespace quorin
