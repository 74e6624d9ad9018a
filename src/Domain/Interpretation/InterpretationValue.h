#pragma once

#include <QString>

namespace quorin {

// One row of an interpretation: the content in one notation ("Hex", "#FF8800").
struct InterpretationValue {
    QString label;
    QString display;

    // Texts compare by canonical equivalence.
    friend bool operator==(const InterpretationValue &a, const InterpretationValue &b);
};

size_t qHash(const InterpretationValue &value, size_t seed = 0) noexcept;

} // namespace quorin
