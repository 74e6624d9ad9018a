#pragma once

#include "Clients/ServiceError.h"

#include <QHashFunctions>

namespace quorin {

// Why sending Ctrl+V failed.
class PasteInjectionError : public ServiceError<PasteInjectionError> {
public:
    enum class Kind {
        notTrusted,          // the process may not send keystrokes
        secureInputActive,   // an application holds secure keyboard entry
        eventCreationFailed, // the key events could not be made
        focusMoved,          // the window the paste was for does not have the focus: nothing was sent
    };

    explicit PasteInjectionError(Kind kind);

    Kind kind() const noexcept { return m_kind; }

    friend bool operator==(const PasteInjectionError &a, const PasteInjectionError &b) noexcept
    {
        return a.m_kind == b.m_kind;
    }
    friend size_t qHash(const PasteInjectionError &error, size_t seed = 0) noexcept
    {
        return ::qHash(int(error.m_kind), seed);
    }

private:
    Kind m_kind;
};

} // namespace quorin
