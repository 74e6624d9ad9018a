/*
 * Defines the error the login-item client throws. Its only content is a free-form description,
 * which is stored as the ServiceError message.
 */
#pragma once

#include "Clients/ServiceError.h"

#include <QHashFunctions>

namespace quorin {

// The login item could not be changed; the description says why.
class LaunchAtLoginError : public ServiceError<LaunchAtLoginError> {
public:
    // The only way to make one, since the constructor is private.
    static LaunchAtLoginError serviceFailed(const QString &description) { return LaunchAtLoginError(description); }

    QString description() const { return message(); }

    // Equality and hashing both use the description alone, so two errors with the same text are
    // equal and hash alike, as QHash requires of a key.
    friend bool operator==(const LaunchAtLoginError &a, const LaunchAtLoginError &b)
    {
        return a.description() == b.description();
    }
    friend size_t qHash(const LaunchAtLoginError &error, size_t seed = 0) { return ::qHash(error.description(), seed); }

private:
    explicit LaunchAtLoginError(const QString &description) : ServiceError(description) {}
};

} // namespace quorin
