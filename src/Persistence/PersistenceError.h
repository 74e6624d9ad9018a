#pragma once

#include <QException>
#include <QHashFunctions>
#include <QString>

#include <exception>
#include <string>

namespace quorin {

// The error of every history-store operation. `database` carries the debug
// description of whatever failed underneath (SQLite, the access layer, the
// file system, decoding a row); the other two cases carry nothing.
class PersistenceError : public QException {
public:
    enum class Kind { database, missingRow, emptyContent };

    static PersistenceError database(const QString &description);
    static PersistenceError missingRow();
    static PersistenceError emptyContent();

    // A PersistenceError in flight unchanged; any other error as `database`
    // with its description.
    static PersistenceError from(const std::exception_ptr &error);

    Kind kind() const noexcept { return m_kind; }
    // The description of a `database` error; empty for the other cases.
    const QString &description() const noexcept { return m_description; }

    const char *what() const noexcept override { return m_what.c_str(); }
    void raise() const override { throw *this; }
    PersistenceError *clone() const override { return new PersistenceError(*this); }

    friend bool operator==(const PersistenceError &a, const PersistenceError &b) noexcept
    {
        return a.m_kind == b.m_kind && a.m_description == b.m_description;
    }
    friend size_t qHash(const PersistenceError &error, size_t seed = 0) noexcept
    {
        return qHashMulti(seed, int(error.m_kind), error.m_description);
    }

private:
    PersistenceError(Kind kind, const QString &description);

    Kind m_kind;
    QString m_description;
    std::string m_what;
};

// The error as a developer reads it in logs and in the start-up alert: the
// module-qualified type, the case and its payload, e.g.
// `Persistence.PersistenceError.database(description: "disk I/O error")`
// (the text escaped as a string literal).
QString debugDescription(const PersistenceError &error);

} // namespace quorin
