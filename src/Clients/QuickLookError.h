#pragma once

#include "Clients/ServiceError.h"

#include <QHashFunctions>

namespace quorin {

class QuickLookError : public ServiceError<QuickLookError> {
public:
    enum class Kind {
        noPreviewableContent,    // nothing in the request can be previewed
        couldNotCreateDirectory, // the temporary file for the preview cannot be made
        couldNotWriteFile,
        couldNotPresent, // the preview window cannot be shown
    };

    explicit QuickLookError(Kind kind);

    Kind kind() const noexcept { return m_kind; }

    friend bool operator==(const QuickLookError &a, const QuickLookError &b) noexcept { return a.m_kind == b.m_kind; }
    friend size_t qHash(const QuickLookError &error, size_t seed = 0) noexcept
    {
        return ::qHash(int(error.m_kind), seed);
    }

private:
    Kind m_kind;
};

} // namespace quorin
