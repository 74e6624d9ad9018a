/*
 * Reads and writes numbers as text independently of the process locale. Doubles are read with
 * strtod_l against a C locale built once, and written in shortest round-trip form with
 * std::to_chars. 64-bit integers are read digit by digit with overflow checks.
 */
#include "Core/CNumber.h"

#include <array>
#include <charconv>
#include <clocale>
#include <cstdlib>
#include <locale.h>

namespace quorin {

namespace {

locale_t cLocale()
{
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    return locale;
}

} // namespace

std::optional<double> parseDoubleC(QStringView text)
{
    if (text.isEmpty())
        return std::nullopt;
    // strtod reads bytes; a non-ASCII character can never be part of a number.
    for (const QChar c : text) {
        if (c.unicode() == 0 || c.unicode() >= 0x80)
            return std::nullopt;
    }
    const QByteArray bytes = text.toLatin1();
    char *end = nullptr;
    const double value = strtod_l(bytes.constData(), &end, cLocale());
    // The end pointer must reach the last byte, so trailing text such as "1.5x" or "1.5 " gives
    // nothing.
    if (end != bytes.constData() + bytes.size())
        return std::nullopt;
    return value;
}

QString formatDoubleShortest(double value)
{
    std::array<char, 64> buffer{};
    // No double's shortest form comes near 64 characters. The length is result.ptr minus the
    // start; no terminator is written.
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    return QString::fromLatin1(buffer.data(), result.ptr - buffer.data());
}

std::optional<qint64> parseInt64(QStringView text)
{
    bool negative = false;
    if (!text.isEmpty() && (text[0] == u'+' || text[0] == u'-')) {
        negative = text[0] == u'-';
        text = text.sliced(1);
    }
    if (text.isEmpty())
        return std::nullopt;
    qint64 value = 0;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        const int digit = c.unicode() - u'0';
        // Digits are accumulated toward the sign, so -9223372036854775808 parses even though its
        // magnitude overflows as a positive value.
        if (__builtin_mul_overflow(value, 10, &value)
            || (negative ? __builtin_sub_overflow(value, digit, &value) : __builtin_add_overflow(value, digit, &value)))
            return std::nullopt;
    }
    return value;
}

} // namespace quorin
