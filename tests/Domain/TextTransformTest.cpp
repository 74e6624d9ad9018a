/*
 * Checks applyTransform on plain text across case styles, whitespace handling, encodings, hashes,
 * JSON and colour conversions. It also checks transformedRepresentations, which applies one
 * transform to a list of pasteboard representations. Each expectation is a transform, an input,
 * and either the exact output or none, meaning the transform refuses the input. expectCases runs a
 * batch and reports the transform number, input and output of any mismatch.
 */
#include "Domain/TextTransform.h"
#include "Domain/PasteboardTypeID.h"

#include <gtest/gtest.h>

namespace quorin {
namespace {

using T = TextTransform;
constexpr auto none = std::nullopt;

struct TransformCase {
    TextTransform transform;
    const char16_t *input;
    // An absent expectation means applyTransform must return no text.
    std::optional<const char16_t *> expected;
};

QString text(const char16_t *utf16)
{
    return QString::fromUtf16(utf16);
}

void expectCases(std::initializer_list<TransformCase> cases)
{
    for (const TransformCase &c : cases) {
        const std::optional<QString> result = applyTransform(c.transform, text(c.input));
        const std::optional<QString> expected = c.expected ? std::optional(text(*c.expected)) : std::nullopt;
        EXPECT_EQ(result, expected) << "transform " << int(c.transform) << " of \"" << text(c.input).toStdString()
                                    << "\" gave \"" << result.value_or(u"<none>"_qs).toStdString() << "\"";
    }
}

// Camel, snake and kebab case split words at spaces, punctuation, underscores, and a lower-case
// letter followed by an upper-case one. They do not split inside a run of capitals or after a
// digit, so XMLHttpRequest becomes xmlhttp_request and version2Update stays one word. Combining
// accents and non-ASCII digits stay inside their word, and text without letters or digits gives an
// empty result.
TEST(TextTransform, CasesMapFullyAndIndependentlyOfTheLocale)
{
    // Case maps are full and ignore the locale: ß grows to SS and i upper-cases to a plain I.
    // Title case capitalises the first letter of each whitespace-separated word and lowers the
    // rest. It keeps the whitespace, does not split at hyphens, and leaves a word starting with a
    // digit alone.
    expectCases({
        {T::uppercase, u"straße i", u"STRASSE I"},
        {T::lowercase, u"\u039f\u0394\u039f\u03a3 IZMIR", u"\u03bf\u03b4\u03bf\u03c2 izmir"}, // final sigma in context
        {T::titlecase, u"hELLO wORLD", u"Hello World"},
        {T::titlecase, u"  ßa\tb\nc\u3000d", u"  SSa\tB\nC\u3000D"},
        {T::titlecase, u"hello-world 3rd", u"Hello-world 3rd"},
        {T::camelCase, u"hello world", u"helloWorld"},
        {T::camelCase, u"Hello_World", u"helloWorld"},
        {T::camelCase, u"XML http request", u"xmlHttpRequest"},
        {T::camelCase, u"userID_value", u"userIdValue"},
        {T::camelCase, u"!!! \U0001F389 --", u""},
        {T::snakeCase, u"userID_value", u"user_id_value"},
        {T::snakeCase, u"parseHTML XMLHttpRequest", u"parse_html_xmlhttp_request"},
        {T::snakeCase, u"version2Update HTMLParser", u"version2update_htmlparser"},
        {T::snakeCase, u"Ça va, déjà vu", u"ça_va_déjà_vu"},
        {T::snakeCase, u"e\u0301Te\u0301", u"e\u0301_te\u0301"},        // decomposed characters
        {T::snakeCase, u"abc\u0663def \u00bd", u"abc\u0663def_\u00bd"}, // other digits and fractions
        {T::kebabCase, u"userID_value", u"user-id-value"},
        {T::kebabCase, u"  Hello, World!  ", u"hello-world"},
    });
}

TEST(TextTransform, WhitespaceTransforms)
{
    // Trimming and collapsing treat Unicode whitespace, such as U+2028, no-break space and U+0085,
    // as space. stripTrailingNewline removes one line break at the very end, with CRLF counting as
    // one. It removes nothing when anything, even a space, follows the break.
    expectCases({
        {T::trimmed, u" \t\n hi  there \u2028\u00a0\u0085", u"hi  there"},
        {T::collapseWhitespace, u"  a \t\n b\u3000c  ", u"a b c"},
        {T::collapseWhitespace, u" \n\t ", u""},
        {T::stripTrailingNewline, u"a\r\n", u"a"},
        {T::stripTrailingNewline, u"a\n\n", u"a\n"},
        {T::stripTrailingNewline, u"a \n", u"a "},
        {T::stripTrailingNewline, u"a\u2028", u"a"},
        {T::stripTrailingNewline, u"\u00e9\u0085", u"\u00e9"},
        {T::stripTrailingNewline, u"a\n ", u"a\n "},
    });
}

TEST(TextTransform, EncodingsRefuseWhatTheyCannotRead)
{
    // Encodings work on UTF-8 bytes. Base64 decoding refuses line breaks and foreign characters,
    // and any decode whose bytes are not UTF-8 gives nothing. URL encoding escapes space, percent,
    // hash and non-ASCII bytes but keeps the other reserved characters. URL decoding leaves +
    // alone and refuses a lone or non-hex escape. Hashes come out as lowercase hex.
    expectCases({
        {T::base64Encode, u"héllo", u"aMOpbGxv"},
        {T::base64Decode, u"aMOpbGxv", u"héllo"},
        {T::base64Decode, u"aGVs\nbG8=", none},
        {T::base64Decode, u"aGVs*bG8=", none},
        {T::base64Decode, u"/w==", none}, // the byte 0xFF is not UTF-8
        {T::urlEncode, u"a b&c=d+e%f#g/h?i:j@k~é!", u"a%20b&c=d+e%25f%23g/h?i:j@k~%C3%A9!"},
        {T::urlDecode, u"a%20b+c%C3%A9", u"a b+cé"},
        {T::urlDecode, u"no escapes", u"no escapes"},
        {T::urlDecode, u"100%", none},
        {T::urlDecode, u"%zz", none},
        {T::urlDecode, u"%FF", none},
        {T::md5, u"abc", u"900150983cd24fb0d6963f7d28e17f72"},
        {T::sha1, u"abc", u"a9993e364706816aba3e25717850c26c9cd0d89d"},
        {T::sha256, u"abc", u"ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    });
}

TEST(TextTransform, JsonAcceptsBareScalarsAndWritesItsOwnForm)
{
    // Both forms sort object keys and put a backslash before each slash, and pretty printing
    // indents by two spaces. A bare number, string or null is accepted, but trailing commas,
    // several values or plain words are refused.
    expectCases({
        {T::jsonMinify, u" { \"b\": [1, 2.5], \"a\": \"x/y\" } ", u"{\"a\":\"x\\/y\",\"b\":[1,2.5]}"},
        {T::jsonPretty, u"{\"b\":1,\"a\":[true,{}]}", u"{\n  \"a\": [\n    true,\n    {}\n  ],\n  \"b\": 1\n}"},
        {T::jsonMinify, u"42", u"42"},
        {T::jsonPretty, u"\"a/b\"", u"\"a\\/b\""},
        {T::jsonMinify, u"null", u"null"},
        {T::jsonMinify, u"[1,]", none},
        {T::jsonMinify, u"1,2", none},
        {T::jsonMinify, u"1][2", none},
        {T::jsonMinify, u"hello world", none},
    });
}

// A number may be written again only as the same value: every number keeps
// the text it came with, beyond what a double or a 64-bit integer holds too.
TEST(TextTransform, JsonNumbersKeepTheirText)
{
    expectCases({
        {T::jsonMinify, u"12345678901234567890", u"12345678901234567890"},
        {T::jsonMinify, u"[-9223372036854775809, 18446744073709551616]",
         u"[-9223372036854775809,18446744073709551616]"},
        {T::jsonMinify, u"0.12345678901234567890123", u"0.12345678901234567890123"},
        {T::jsonPretty, u"{\"n\": 3.141592653589793238462643383279}",
         u"{\n  \"n\": 3.141592653589793238462643383279\n}"},
        {T::jsonMinify, u"[1E400, 1e-400, 2.50e+3, 1.0]", u"[1E400,1e-400,2.50e+3,1.0]"},
        {T::jsonMinify, u"[-0, -0.0]", u"[-0,-0.0]"},
        {T::jsonMinify, u"{\"b\":1,\"a\":2,\"b\":3}", u"{\"a\":2,\"b\":3}"},
        {T::jsonMinify, u"\"\\u00e9\\ud83d\\ude00\"", u"\"\u00e9\U0001F600\""},
        {T::jsonMinify, u"[01]", none},
        {T::jsonMinify, u"[1.]", none},
        {T::jsonMinify, u"[.5]", none},
        {T::jsonMinify, u"[+1]", none},
        {T::jsonMinify, u"[1e]", none},
        {T::jsonMinify, u"[NaN]", none},
        {T::jsonMinify, u"\"\\x\"", none},
        {T::jsonMinify, u"\"\\u12G4\"", none},
        {T::jsonMinify, u"\"a\tb\"", none},
        {T::jsonMinify, u"{\"a\" 1}", none},
        {T::jsonMinify, u"tru", none},
    });
}

TEST(TextTransform, JsonNestingDeeperThan512LevelsGivesNothing)
{
    // Depth 512 passes and 513 fails, and a hundred thousand unclosed braces give nothing as well.
    const auto nested = [](int depth) { return QString(depth, u'[') + QString(depth, u']'); };
    EXPECT_EQ(applyTransform(T::jsonMinify, nested(512)), nested(512));
    EXPECT_FALSE(applyTransform(T::jsonMinify, nested(513)));
    EXPECT_FALSE(applyTransform(T::jsonPretty, QString(100000, u'{')));
    // Brackets inside strings do not count.
    const QString inString = QStringLiteral("\"") + QString(600, u'[') + QStringLiteral("\\\"\"");
    EXPECT_EQ(applyTransform(T::jsonMinify, inString), inString);
}

TEST(TextTransform, ColoursUseTheColourParserAndFormatters)
{
    // Colour text goes through the colour parser: "bad" reads as three hex digits, each doubled,
    // and surrounding whitespace is ignored. 0x with eight digits puts alpha first, so 80ff8800
    // becomes #FF880080. Alpha 0x80 is 128/255, printed as 0.50, and rgb(255,136,0) has hue 60 ×
    // 136/255 = 32 degrees.
    expectCases({
        {T::colorToHex, u"bad", u"#BBAADD"},
        {T::colorToHex, u" 123\n", u"#112233"},
        {T::colorToHex, u"0x80ff8800", u"#FF880080"},
        {T::colorToRGB, u"#ff880080", u"rgba(255, 136, 0, 0.50)"},
        {T::colorToHSL, u"rgb(255,136,0)", u"hsl(32, 100%, 50%)"},
        {T::colorToRGB, u"not a colour", none},
    });
}

TEST(TextTransform, EmptyTextGivesEmptyTextExceptForJsonAndColours)
{
    for (const TextTransform transform : allTextTransforms) {
        const std::optional<QString> result = applyTransform(transform, QString());
        // Empty input is refused by the JSON and colour parsers, the hashes give the digest of
        // zero bytes, and every other transform returns empty text.
        switch (transform) {
        case T::jsonPretty:
        case T::jsonMinify:
        case T::colorToHex:
        case T::colorToRGB:
        case T::colorToHSL:
            EXPECT_FALSE(result) << int(transform);
            break;
        case T::md5:
            EXPECT_EQ(result, u"d41d8cd98f00b204e9800998ecf8427e"_qs);
            break;
        case T::sha1:
            EXPECT_EQ(result, u"da39a3ee5e6b4b0d3255bfef95601890afd80709"_qs);
            break;
        case T::sha256:
            EXPECT_EQ(result, u"e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"_qs);
            break;
        default:
            EXPECT_EQ(result, QString()) << int(transform);
        }
    }
}

TEST(TextTransform, RewritesOnlyTheFirstPlainTextRepresentation)
{
    const RawRepresentation rtf{QString(PasteboardTypeID::rtf), "{\\rtf1 hello}"};
    const RawRepresentation first{QString(PasteboardTypeID::plainText), "hello"};
    const RawRepresentation second{QString(PasteboardTypeID::plainText), "second"};

    // Only the first plain-text representation changes; rtf and the second plain text stay as they
    // were and in place.
    EXPECT_EQ(transformedRepresentations({rtf, first, second}, T::uppercase),
              QList<RawRepresentation>({rtf, {QString(PasteboardTypeID::plainText), "HELLO"}, second}));

    // If the first plain text is not UTF-8, the list stays unchanged rather than moving on to the
    // second. A refused transform also leaves the list untouched.
    const QList<RawRepresentation> unchanged[] = {
        {rtf},                                                        // no plain text
        {{QString(PasteboardTypeID::plainText), "\xff\xfe"}, second}, // first one not UTF-8
        {rtf, first},                                                 // transform refuses the text
    };
    EXPECT_EQ(transformedRepresentations(unchanged[0], T::uppercase), unchanged[0]);
    EXPECT_EQ(transformedRepresentations(unchanged[1], T::uppercase), unchanged[1]);
    EXPECT_EQ(transformedRepresentations(unchanged[2], T::colorToHex), unchanged[2]);
}

} // namespace
} // namespace quorin
