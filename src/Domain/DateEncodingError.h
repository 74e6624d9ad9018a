#pragma once

#include <stdexcept>

namespace quorin {

// A date that cannot be stored: it is invalid, or its UTC year lies outside
// 0000...9999, so its text would not read back.
class DateEncodingError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

} // namespace quorin
