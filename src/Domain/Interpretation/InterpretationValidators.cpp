/*
 * Quick shape tests that decide whether text looks like a given kind of input: a quantity, cron
 * schedule, epoch number, conversion query, expression, hex bytes, Base64, permission string or
 * currency amount. Most tests walk the text one user-perceived character at a time and classify
 * each character by its first code point, using ICU properties. The currency tests build on one
 * another. isCurrencyAmount checks a bare amount, and isAttachedCurrencyAmount checks an amount
 * joined to a sign or code. isExplicitCurrencyInput splits the text into fields and combines both.
 */
#include "Domain/Interpretation/InterpretationValidators.h"

#include "Core/CaseMapping.h"
#include "Core/Graphemes.h"
#include "Domain/Interpretation/InterpretationValidatorsInternal.h"

#include <QList>
#include <QString>

#include <unicode/uchar.h>

#include <array>
#include <string_view>

namespace quorin {

namespace {

// Codes are matched against the full upper-casing of the text, so "usd" and "Usd" count too.
constexpr std::array<std::u16string_view, 26> currencyCodes{
    u"USD", u"EUR", u"GBP", u"JPY", u"CHF", u"CAD", u"AUD", u"NZD", u"CNY", u"HKD", u"SGD", u"SEK", u"NOK",
    u"DKK", u"ISK", u"PLN", u"CZK", u"HUF", u"RON", u"BGN", u"TRY", u"INR", u"KRW", u"BRL", u"MXN", u"ZAR",
};
constexpr std::u16string_view currencySymbols = u"$€£¥₹₩";
constexpr std::u16string_view amountSuffixes = u"kKmMbB";
constexpr std::u16string_view amountMarks = u".,_";
constexpr std::u16string_view permissionCharacters = u"rwxstST-ldbcps";
// The four arithmetic signs count only with a space on each side, so "1-2" or a path such as "a/b"
// does not match. The other operators count anywhere.
constexpr std::array<std::u16string_view, 8> expressionOperators{u" + ", u" - ", u" * ", u" / ",
                                                                 u"%",   u"<<",  u">>",  u"^"};
constexpr std::u16string_view hexSeparators = u" :,";
constexpr std::u16string_view base64Extras = u"+/=_-";

char32_t firstScalar(QStringView character)
{
    if (character.size() >= 2 && character[0].isHighSurrogate() && character[1].isLowSurrogate())
        return QChar::surrogateToUcs4(character[0], character[1]);
    return character[0].unicode();
}

bool isOneOf(char32_t scalar, std::u16string_view set)
{
    // The sets hold only 16-bit units. A scalar above U+FFFF therefore never matches, rather than
    // being truncated into one of them.
    return scalar <= 0xffff && set.find(char16_t(scalar)) != std::u16string_view::npos;
}

bool isNumeric(char32_t scalar)
{
    // Any numeric type counts, so digits of other scripts and characters such as "½" are numeric.
    return u_getIntPropertyValue(UChar32(scalar), UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

bool isLetter(char32_t scalar)
{
    return u_hasBinaryProperty(UChar32(scalar), UCHAR_ALPHABETIC);
}

bool isWhiteSpace(char32_t scalar)
{
    return u_hasBinaryProperty(UChar32(scalar), UCHAR_WHITE_SPACE);
}

// 0-9, a-f, A-F and their full-width forms.
bool isHexDigit(char32_t scalar)
{
    const auto inRange = [scalar](char32_t first, char32_t last) { return scalar >= first && scalar <= last; };
    return inRange(u'0', u'9') || inRange(u'a', u'f') || inRange(u'A', u'F') || inRange(0xff10, 0xff19)
           || inRange(0xff21, 0xff26) || inRange(0xff41, 0xff46);
}

// Whether `test` holds for the first scalar of some character of `text`.
template<typename Test>
bool anyCharacter(QStringView text, Test test)
{
    for (qsizetype start = 0; start < text.size();) {
        const qsizetype end = nextGraphemeBoundary(text, start);
        // Only the first scalar of each character is tested, so "e" followed by a combining accent
        // is tested as "e".
        if (test(firstScalar(text.sliced(start, end - start))))
            return true;
        start = end;
    }
    return false;
}

template<typename Test>
bool everyCharacter(QStringView text, Test test)
{
    return !anyCharacter(text, [&test](char32_t scalar) { return !test(scalar); });
}

qsizetype countCharacters(QStringView text, bool (*test)(char32_t))
{
    qsizetype count = 0;
    anyCharacter(text, [&](char32_t scalar) {
        count += test(scalar) ? 1 : 0;
        // Returning false keeps anyCharacter walking to the end, so every character is counted.
        return false;
    });
    return count;
}

bool hasNumeric(QStringView text)
{
    return anyCharacter(text, isNumeric);
}

// The pieces between white-space characters, empty ones dropped.
QList<QStringView> fields(QStringView text)
{
    QList<QStringView> result;
    qsizetype fieldStart = 0;
    for (qsizetype start = 0; start < text.size();) {
        const qsizetype end = nextGraphemeBoundary(text, start);
        if (isWhiteSpace(firstScalar(text.sliced(start, end - start)))) {
            // Runs of white space add no empty field: "  a  b " gives "a" and "b".
            if (start > fieldStart)
                result.append(text.sliced(fieldStart, start - fieldStart));
            fieldStart = end;
        }
        start = end;
    }
    if (text.size() > fieldStart)
        result.append(text.sliced(fieldStart));
    return result;
}

// Length of the first character; 0 for the empty text.
qsizetype firstCharacterLength(QStringView text)
{
    return graphemePrefixLength(text, 1);
}

// Start of the last character; 0 for the empty text.
qsizetype lastCharacterStart(QStringView text)
{
    return text.isEmpty() ? 0 : graphemeBoundaryAtOrBefore(text, text.size() - 1);
}

bool isCurrencyCode(QStringView text)
{
    const QString upper = uppercasedFull(text);
    for (const std::u16string_view code : currencyCodes) {
        if (QStringView(code) == upper)
            return true;
    }
    return false;
}

// A currency code in any case, or a currency sign standing alone.
bool namesCurrency(QStringView field)
{
    if (isCurrencyCode(field))
        return true;
    // The field must be exactly one character, so "$" names a currency but "$$" does not.
    return firstCharacterLength(field) == field.size() && !field.isEmpty()
           && isOneOf(firstScalar(field), currencySymbols);
}

} // namespace

namespace interpretation {

bool isQuantityInput(QStringView text)
{
    // A numeric character and a letter anywhere in the text are enough, as in "5kg" or "5 kg".
    return hasNumeric(text) && anyCharacter(text, isLetter);
}

bool isCronInput(QStringView text)
{
    const qsizetype count = fields(text).size();
    return (count == 5 || count == 6) && (text.contains(u'*') || text.contains(u'/'));
}

bool isEpochInput(QStringView text)
{
    const qsizetype length = graphemeCount(text);
    // The length counts characters, not code units, and every character must be numeric, so a
    // 12-digit number fails.
    return (length == 10 || length == 13 || length == 16 || length == 19) && everyCharacter(text, isNumeric);
}

bool isConversionQueryInput(QStringView text)
{
    const QList<QStringView> pieces = fields(text);
    if (pieces.size() < 3 || pieces.size() > 6 || !hasNumeric(pieces.first()))
        return false;
    // Padding lets "to" or "in" match as the last word as well as between fields, and the
    // lowercasing accepts "TO". So "5 km to mi" passes.
    const QString padded = u' ' + lowercasedFull(text) + u' ';
    return padded.contains(u" to ") || padded.contains(u" in ");
}

bool isExpressionInput(QStringView text)
{
    if (!hasNumeric(text))
        return false;
    for (const std::u16string_view op : expressionOperators) {
        if (text.contains(QStringView(op)))
            return true;
    }
    return false;
}

bool isHexInput(QStringView text)
{
    if (text.startsWith(u"0x") || text.startsWith(u"0X"))
        return true;
    bool hasSeparator = false;
    for (const char16_t separator : hexSeparators)
        hasSeparator = hasSeparator || text.contains(QChar(separator));
    // Hex digits are counted over the whole text, so "a cafe" passes with its space and five
    // hex-digit letters.
    return hasSeparator && countCharacters(text, isHexDigit) >= 4;
}

bool isBase64Input(QStringView text)
{
    const qsizetype length = graphemeCount(text);
    if (length < 8 || length % 4 != 0)
        return false;
    constexpr uint32_t letterMarkOrNumber = U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK;
    // Unlike the other tests, this loop walks code points. A combining mark is therefore checked
    // on its own and passes as a mark.
    for (const char32_t scalar : text.toUcs4()) {
        if (!(U_GET_GC_MASK(UChar32(scalar)) & letterMarkOrNumber) && !isOneOf(scalar, base64Extras))
            return false;
    }
    // Text made only of letters and digits is rejected, so a plain eight-letter word is not taken
    // as Base64.
    return text.endsWith(u'=') || text.contains(u'+') || text.contains(u'/');
}

bool hasOnlyPermissionCharacters(QStringView text)
{
    return everyCharacter(text, [](char32_t scalar) { return isOneOf(scalar, permissionCharacters); });
}

bool hasOnlyLetters(QStringView text)
{
    return everyCharacter(text, isLetter);
}

bool isCurrencyAmount(QStringView text)
{
    // A leading "+" or "-" is stripped, and then one trailing "k", "m" or "b" in either case.
    // "-1,5k" leaves "1,5", which passes. "k" alone leaves nothing and fails.
    if (!text.isEmpty() && isOneOf(firstScalar(text), u"+-"))
        text = text.sliced(firstCharacterLength(text));
    if (text.isEmpty())
        return false;
    const qsizetype lastStart = lastCharacterStart(text);
    if (isOneOf(firstScalar(text.sliced(lastStart)), amountSuffixes))
        text = text.first(lastStart);
    if (text.isEmpty())
        return false;
    return hasNumeric(text)
           && everyCharacter(text, [](char32_t scalar) { return isNumeric(scalar) || isOneOf(scalar, amountMarks); });
}

bool isAttachedCurrencyAmount(QStringView field)
{
    if (field.isEmpty())
        return false;
    // When the field starts with a currency sign, that check alone decides the result, and the
    // code forms are not tried.
    if (isOneOf(firstScalar(field), currencySymbols))
        return isCurrencyAmount(field.sliced(firstCharacterLength(field)));
    const qsizetype lastStart = lastCharacterStart(field);
    if (isOneOf(firstScalar(field.sliced(lastStart)), currencySymbols))
        return isCurrencyAmount(field.first(lastStart));

    const QString upper = uppercasedFull(field);
    const qsizetype length = graphemeCount(field);
    const QStringView withoutFirstThree = field.sliced(graphemePrefixLength(field, 3));
    const QStringView withoutLastThree = field.first(graphemePrefixLength(field, std::max<qsizetype>(length - 3, 0)));
    for (const std::u16string_view code : currencyCodes) {
        // If a code matches at the start, the end is not checked for that code. "USD12" passes
        // through "12", and "12eur" passes through its ending.
        if (upper.startsWith(QStringView(code))) {
            if (isCurrencyAmount(withoutFirstThree))
                return true;
        } else if (upper.endsWith(QStringView(code)) && isCurrencyAmount(withoutLastThree)) {
            return true;
        }
    }
    return false;
}

} // namespace interpretation

bool isExplicitCurrencyInput(QStringView text)
{
    using namespace interpretation;
    if (graphemeCount(text) > 32 || !hasNumeric(text))
        return false;
    const QList<QStringView> pieces = fields(text);
    switch (pieces.size()) {
    case 1:
        return isAttachedCurrencyAmount(pieces[0]);
    case 2:
        // Two fields pair a code or a lone sign with an amount, in either order, as in "$ 5" or "5
        // usd".
        return (namesCurrency(pieces[0]) && isCurrencyAmount(pieces[1]))
               || (isCurrencyAmount(pieces[0]) && namesCurrency(pieces[1]));
    case 4: {
        const QString preposition = lowercasedFull(pieces[2]);
        // Four fields must read like "100 usd to eur" or "usd 100 in eur". The third field must be
        // "to" or "in" in any case, and the last must be a currency code.
        if ((preposition != u"to" && preposition != u"in") || !isCurrencyCode(pieces[3]))
            return false;
        return (isCurrencyAmount(pieces[0]) && isCurrencyCode(pieces[1]))
               || (isCurrencyCode(pieces[0]) && isCurrencyAmount(pieces[1]));
    }
    default:
        return false;
    }
}

} // namespace quorin
