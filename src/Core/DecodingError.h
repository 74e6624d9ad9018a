#pragma once

#include <QString>

#include <stdexcept>

namespace quorin {

// A value read from JSON (or another serialised form) that does not have the
// expected shape.
class DecodingError : public std::runtime_error {
public:
    enum class Kind {
        dataCorrupted, // the value has the right type but unusable content
        typeMismatch,  // the value has another type than expected
        keyNotFound,   // a required key is missing
        valueNotFound, // a required value is null
    };

    DecodingError(Kind kind, const QString &description);

    Kind kind() const noexcept { return m_kind; }
    QString description() const { return QString::fromUtf8(what()); }

private:
    Kind m_kind;
};

} // namespace quorin
