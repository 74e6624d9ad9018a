/*
 * Checks JSON output. writeJson writes a QJsonValue with object keys sorted, escapes "/" and
 * control characters, leaves non-ASCII text as it is, and lays the result out compactly or
 * indented by two spaces. The streaming JsonWriter writes members in the order they are called,
 * and its finish returns nothing when a number has no JSON form.
 */
#include "Core/JsonWriter.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <limits>

namespace quorin {
namespace {

// QJsonDocument::fromJson takes only an array or object at the top, so single values are wrapped
// in an array and taken back out with first().
QJsonValue parsed(const char *json)
{
    return QJsonDocument::fromJson(json).array().first();
}

TEST(JsonWriter, WritesValuesWithSortedKeysAndEscapedText)
{
    const QJsonValue value =
        parsed(R"([{"b":[1,2.5,-3e-7,12345678901234567890],"a":{"z":null,"y":true},"A":"a/b \"q\" \\ \n\t\u0001 é"}])");
    // 12345678901234567890 does not fit in 64 bits and is read as a double, whose nearest value
    // prints as 12345678901234567168. The exponent of -3e-7 is written with two digits.
    EXPECT_EQ(
        writeJson(value).value_or("").toStdString(),
        std::string(
            R"({"A":"a\/b \"q\" \\ \n\t\u0001 é","a":{"y":true,"z":null},"b":[1,2.5,-3e-07,12345678901234567168]})"));
    EXPECT_EQ(writeJson(value, JsonWriter::Layout::indented).value_or("").toStdString(),
              std::string("{\n"
                          "  \"A\": \"a\\/b \\\"q\\\" \\\\ \\n\\t\\u0001 é\",\n"
                          "  \"a\": {\n"
                          "    \"y\": true,\n"
                          "    \"z\": null\n"
                          "  },\n"
                          "  \"b\": [\n"
                          "    1,\n"
                          "    2.5,\n"
                          "    -3e-07,\n"
                          "    12345678901234567168\n"
                          "  ]\n"
                          "}"));
    // Empty containers stay on one line even in the indented layout.
    EXPECT_EQ(writeJson(parsed("[[{}, []]]"), JsonWriter::Layout::indented), QByteArray("[\n  {},\n  []\n]"));
    EXPECT_EQ(writeJson(QJsonValue(QStringLiteral("x"))), QByteArray("\"x\""));
    // Integers that fit in 64 bits stay exact.
    EXPECT_EQ(writeJson(parsed("[9007199254740993]")), QByteArray("9007199254740993"));
}

TEST(JsonWriter, KeepsMemberOrderAsWrittenAndFailsOnNonFiniteNumbers)
{
    JsonWriter writer;
    writer.beginObject();
    writer.key(u"z");
    writer.integer(-1);
    writer.key(u"a");
    writer.beginArray();
    writer.number(0.1);
    writer.boolean(false);
    writer.null();
    writer.endArray();
    writer.endObject();
    // Keys come out as z before a, in call order rather than sorted. finish is called on an
    // rvalue, so the writer is used up.
    EXPECT_EQ(std::move(writer).finish(), QByteArray(R"({"z":-1,"a":[0.1,false,null]})"));

    JsonWriter infinite;
    infinite.beginArray();
    infinite.number(std::numeric_limits<double>::infinity());
    infinite.endArray();
    // Infinity has no JSON form, so finish returns nothing instead of text.
    EXPECT_FALSE(std::move(infinite).finish());
}

} // namespace
} // namespace quorin
