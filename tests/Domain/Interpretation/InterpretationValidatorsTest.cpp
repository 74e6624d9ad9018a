/*
 * Pins down the text predicates that decide whether an input looks like a quantity, cron line,
 * epoch number, conversion query, expression, hex dump, Base64 text, permission string or currency
 * amount. Each test feeds a table of texts to one predicate through expectRows and compares the
 * boolean it returns. The rows favour boundaries: field counts, digit lengths, required separators
 * and operators, and non-ASCII digits, numerals and letters. The predicates accept these wherever
 * digits or letters are expected.
 */
#include "Domain/Interpretation/InterpretationValidators.h"
#include "Domain/Interpretation/InterpretationValidatorsInternal.h"

#include <gtest/gtest.h>

#include <QString>

namespace quorin {
namespace {

// One table row: a UTF-16 literal and the answer the predicate must give for it.
struct Row {
    const char16_t *text;
    bool expected;
};

// Converts each literal to QString and runs it through the predicate. The text goes into the
// failure message as UTF-8, so a failing row is named.
void expectRows(bool (*predicate)(QStringView), std::initializer_list<Row> rows)
{
    for (const Row &row : rows) {
        const QString text = QString::fromUtf16(row.text);
        EXPECT_EQ(predicate(text), row.expected) << text.toStdString();
    }
}

TEST(InterpretationValidators, Quantity)
{
    // A quantity needs at least one numeric character and at least one letter, in either order. A
    // number with only a symbol such as % does not count.
    expectRows(interpretation::isQuantityInput, {
                                                    {u"5 km", true},
                                                    {u"\u00bd cup", true},    // ½ is numeric
                                                    {u"km5", true},           // any order
                                                    {u"\u2167 kg", true},     // Ⅷ
                                                    {u"\u0663 \u0645", true}, // Arabic-Indic three, a letter
                                                    {u"5", false},
                                                    {u"km", false},
                                                    {u"5 %", false},
                                                    {u"", false},
                                                });
}

TEST(InterpretationValidators, Cron)
{
    // The text must split on any white space into five or six fields and must hold * or /
    // somewhere. Five plain numbers fail, so they are left for other readers.
    expectRows(interpretation::isCronInput, {
                                                {u"*/5 * * * *", true},
                                                {u"0 0 1 1 0 /2", true},   // six fields
                                                {u"*\t0\n1  1 0", true},   // any white space between fields
                                                {u"0 0 1 1 0", false},     // no "*" or "/"
                                                {u"* * * *", false},       // four fields
                                                {u"* * * * * * *", false}, // seven
                                            });
}

TEST(InterpretationValidators, Epoch)
{
    // Only plain digit strings pass. The rows accept lengths of ten, thirteen, sixteen and
    // nineteen characters and reject nine, eleven and twenty, and any dot or minus sign fails.
    expectRows(interpretation::isEpochInput,
               {
                   {u"1700000000", true},
                   {u"1700000000000", true},
                   {u"1700000000000000", true},
                   {u"1700000000000000000", true},
                   {u"170000000", false},            // nine
                   {u"17000000000", false},          // eleven
                   {u"17000000000000000000", false}, // twenty
                   {u"1700000000.5", false},
                   {u"-700000000", false},
                   // Arabic-Indic digits are numeric characters.
                   {u"\u0661\u0667\u0660\u0660\u0660\u0660\u0660\u0660\u0660\u0660", true},
                   // A combining mark belongs to its digit: still ten characters.
                   {u"170000000\u0030\u0301", true},
                   {u"17000000\u0030\u0301", false},
               });
}

TEST(InterpretationValidators, ConversionQuery)
{
    // The connecting word " to " or " in " matches in any case but must stand alone, so "into"
    // fails. The first field must hold a number, which "5km" does. Of the field counts tried,
    // three and four pass while two and seven fail.
    expectRows(interpretation::isConversionQueryInput, {
                                                           {u"5 km to mi", true},
                                                           {u"5 km IN miles", true},
                                                           {u"5km to mi", true},
                                                           {u"\u00bd cup in ml", true},
                                                           {u"km 5 to mi", false},     // no number in the first field
                                                           {u"5kg into lb", false},    // neither " to " nor " in "
                                                           {u"5 to", false},           // two fields
                                                           {u"1 2 3 4 5 6 to", false}, // seven fields
                                                       });
}

TEST(InterpretationValidators, Expression)
{
    // An expression needs a number and an operator. Spacing rules differ by operator: ^, %, << and
    // >> pass without spaces, but + needs a space on each side.
    expectRows(interpretation::isExpressionInput, {
                                                      {u"2 + 2", true},
                                                      {u"10%", true},
                                                      {u"2^8", true},
                                                      {u"1 << 4", true},
                                                      {u"8>>1", true},
                                                      {u"6 / 3", true},
                                                      {u"2+2", false},   // "+" needs a space on either side
                                                      {u"a + b", false}, // no number
                                                  });
}

TEST(InterpretationValidators, Hex)
{
    // Without the prefix, the text needs at least four hex digits and a space, colon or comma
    // between groups. "0 x y z" fails because only 0 is a hex digit.
    expectRows(interpretation::isHexInput, {
                                               {u"0xZZ", true}, // the prefix alone decides
                                               {u"0Xff", true},
                                               {u"de ad be ef", true},
                                               {u"ff:ff", true},
                                               {u"a,b,c,d", true},
                                               // Full-width digits count toward the four.
                                               {u"\uff41\uff42 \uff11\uff12", true},
                                               {u"deadbeef", false}, // no separator
                                               {u"a b c", false},    // three digits
                                               {u"0 x y z", false},
                                           });
}

TEST(InterpretationValidators, Base64)
{
    // A passing text needs at least one of =, + or /, and may also use - and _. Rows of eight
    // characters pass while ten and four fail, and one space or dot rejects the whole text.
    expectRows(interpretation::isBase64Input, {
                                                  {u"SGVsbG8=", true},
                                                  {u"ab+/cd==", true},
                                                  {u"abcd/efg", true},
                                                  {u"abc_-de+", true},
                                                  {u"\u00e9t\u00e9abcd+", true}, // letters of any script
                                                  {u"SGVsbG8h", false},          // no "=", "+" or "/"
                                                  {u"SGVsbG8=ab", false},        // ten characters
                                                  {u"abc=", false},              // fewer than eight
                                                  {u"ab cdef=", false},          // a space
                                                  {u"abcdefg.", false},          // "."
                                              });
}

TEST(InterpretationValidators, PermissionCharacters)
{
    // Only lowercase permission letters and hyphens pass. The empty string passes because it holds
    // no other character, so this predicate says nothing about length.
    expectRows(interpretation::hasOnlyPermissionCharacters, {
                                                                {u"rwxr-xr-x", true},
                                                                {u"drwxr-xr-x", true},
                                                                {u"rwxrwxrwt", true},
                                                                {u"", true},
                                                                {u"rwxrwxrwz", false},
                                                                {u"RWX", false},
                                                            });
}

TEST(InterpretationValidators, CurrencyAmount)
{
    // An amount takes at most one leading sign, at least one digit, the separators . , and _, and
    // at most one trailing suffix letter. Separators are not checked for sense, so "1.2.3" and
    // ",5" pass. A second suffix letter, an inner space, two signs or no digit at all fail.
    expectRows(interpretation::isCurrencyAmount, {
                                                     {u"-5", true},
                                                     {u"+1.5k", true},
                                                     {u"1_000", true},
                                                     {u"1.2.3", true},
                                                     {u"2B", true},
                                                     {u",5", true},
                                                     {u"\u0661\u0662", true},
                                                     {u"k", false},
                                                     {u"+", false},
                                                     {u"", false},
                                                     {u"5kk", false},
                                                     {u"5 000", false},
                                                     {u"+-5", false},
                                                     {u"...", false},
                                                 });
}

TEST(InterpretationValidators, ExplicitCurrency)
{
    // An amount is explicit when a currency symbol or a known code is attached on either side,
    // with or without a space. The form amount, code, to or in, code needs codes, not symbols.
    // Words such as dollars, the letters ABC, a doubled symbol, and texts over 32 characters fail.
    expectRows(isExplicitCurrencyInput, {
                                            {u"$100", true},
                                            {u"100\u20ac", true},
                                            {u"usd5k", true},
                                            {u"5EUR", true},
                                            {u"100 EUR", true},
                                            {u"\u20ac 1.5M", true},
                                            {u"usd 100", true},
                                            {u"1,000,000.00 USD", true},
                                            {u"100 USD to EUR", true},
                                            {u"usd 100 in eur", true},
                                            {u"\u00a5-5", true},
                                            {u"100 dollars", false},
                                            {u"ABC 100", false},
                                            {u"100 $ to EUR", false}, // a symbol in the four-field form
                                            {u"100 USD EUR", false},  // three fields
                                            {u"100 USD into EUR", false},
                                            {u"$", false},
                                            {u"USD EUR", false},
                                            {u"$$100", false},
                                            // Over 32 characters.
                                            {u"1000000000000000000000000000000 USD", false},
                                        });
}

TEST(InterpretationValidators, CurrencyCodesMatchInAnyCase)
{
    // Codes match in any mix of case, whether attached, spaced, or in the conversion form.
    for (const char16_t *text : {u"usd 5", u"Usd 5", u"5 uSd", u"5 usd to eur", u"uSD5"})
        EXPECT_TRUE(isExplicitCurrencyInput(QString::fromUtf16(text))) << QString::fromUtf16(text).toStdString();
}

} // namespace
} // namespace quorin
