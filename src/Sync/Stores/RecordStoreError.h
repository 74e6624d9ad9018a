#pragma once

#include <QString>

#include <stdexcept>

namespace quorin {

// The failure of a record store operation. Its text is fit to show the user:
// it never holds a password, a field value or copied content.
class RecordStoreError : public std::runtime_error {
public:
    enum class Kind {
        unreachable,  // no answer: no such host, connection refused, timed out, server starting or stopping
        refused,      // the server answered no: authentication, TLS, an unknown role or database, the schema
        zoneNotFound, // the zone does not exist (any more)
        cancelled,    // cancel() ended the call
        failed,       // anything else
    };

    RecordStoreError(Kind kind, const QString &message);

    Kind kind() const noexcept { return m_kind; }
    QString message() const { return QString::fromUtf8(what()); }

private:
    Kind m_kind;
};

} // namespace quorin
