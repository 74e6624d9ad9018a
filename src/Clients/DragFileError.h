#pragma once

#include "Clients/ServiceError.h"

#include <QHashFunctions>

namespace quorin {

class DragFileError : public ServiceError<DragFileError> {
public:
    enum class Kind {
        couldNotCreateDirectory, // the temporary folder cannot be made
        couldNotWriteFile,       // the file cannot be written
    };

    explicit DragFileError(Kind kind);

    Kind kind() const noexcept { return m_kind; }

    friend bool operator==(const DragFileError &a, const DragFileError &b) noexcept { return a.m_kind == b.m_kind; }
    friend size_t qHash(const DragFileError &error, size_t seed = 0) noexcept
    {
        return ::qHash(int(error.m_kind), seed);
    }

private:
    Kind m_kind;
};

} // namespace quorin
