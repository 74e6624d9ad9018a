/*
 * Tests cardInterpretation, which picks at most one card from a list of raw interpretation
 * candidates, given an input text and a caller's minimum confidence. A candidate competes only if
 * its format matches a known row exactly, the row's guard accepts the trimmed input, and its
 * confidence reaches the larger of the row's minimum and the caller's. The most confident survivor
 * wins, and the earlier candidate wins a tie. The winner's display becomes the kind, and its
 * values are filtered by a per-format label or priority policy, then stripped of repeated display
 * texts. A currency or conversion winner left with no values yields nothing.
 */
#include "Domain/Interpretation/CardInterpretation.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <cmath>

namespace quorin {
namespace {

using P = RawInterpretationPriority;

// Builds a candidate whose headline is derived from its format, so assertions can tell which
// candidate won; the trailing optional member is left unset.
RawInterpretation candidate(const QString &format, double confidence, QList<RawInterpretationValue> values = {},
                            std::optional<RawInterpretationDisplay> display = std::nullopt)
{
    return {format,      confidence, QStringLiteral("Headline of ") + format, std::move(values), std::move(display),
            std::nullopt};
}

RawInterpretationValue value(const QString &label, const QString &display, P priority = P::primary)
{
    return {label, display, priority};
}

// Collects the kept labels in order. An absent interpretation yields an empty list, so a refused
// card and a card with no values look alike here.
QStringList labelsOf(const std::optional<Interpretation> &interpretation)
{
    QStringList labels;
    if (interpretation) {
        for (const InterpretationValue &v : interpretation->values)
            labels.append(v.label);
    }
    return labels;
}

// Each row gives an input that the format's guard must accept and one that it must refuse. Some
// accepted inputs carry leading or trailing whitespace, which shows the guard sees the trimmed
// text. Refused inputs differ by digit count, a missing unit, missing spacing or the wrong shape.
TEST(CardInterpretation, EachGuardedRowTestsTheTrimmedInput)
{
    const struct {
        const char *format;
        const char16_t *accepted;
        const char16_t *refused;
    } rows[] = {
        {"epoch-seconds", u"1700000000", u"170000000"},
        {"epoch-millis", u" 1700000000000\n", u"1700000000.000"},
        {"epoch-micros", u"1700000000000000", u"17000000000000"},
        {"epoch-nanos", u"1700000000000000000", u"17000000000000000000"},
        {"datetime", u"2024-05-01T10:00", u"2024-05-01"},
        {"datetime", u"T10:00", u"2024t05"},
        {"duration", u"5 min", u"5"},
        {"cron", u"*/5 * * * *", u"0 0 1 1 0"},
        {"currency", u"\t$100 ", u"100 dollars"},
        {"convert-query", u"5 km to mi", u"km 5 to mi"},
        {"temperature", u"20 C", u"20"},
        {"datasize", u"1 GB", u"1024"},
        {"length", u"5 km", u"km"},
        {"weight", u"5 kg", u"5"},
        {"volume", u"2 l", u"2"},
        {"speed", u"5 kmh", u"5"},
        {"pressure", u"1 bar", u"1"},
        {"energy", u"5 kJ", u"5"},
        {"angle", u"90 deg", u"90"},
        {"area", u"5 m2", u"m"},
        {"expr", u"2 + 2", u"2+2"},
        {"hex", u"de ad be ef", u"deadbeef"},
        {"json", u"  {\"a\": 1}", u"a"},
        {"json", u"[1]", u"  \n"},
        {"base64", u"SGVsbG8=", u"SGVsbG8h"},
        {"permissions", u"rwxr-xr-x", u"755"},
        {"permissions", u"0o755", u"0x755"},
        {"permissions", u"drwxr-xr-x", u"drwxr-xr-xx"},
        {"permissions", u"0O17", u"o0755"},
    };
    // Values every row keeps, so that emptiness never decides here.
    const QList<RawInterpretationValue> values{value(QStringLiteral("result"), QStringLiteral("1"))};
    for (const auto &row : rows) {
        const QString format = QString::fromUtf8(row.format);
        const QList<RawInterpretation> candidates{candidate(format, 1.0, values)};
        const QString accepted = QString::fromUtf16(row.accepted);
        const QString refused = QString::fromUtf16(row.refused);
        // Confidence 1.0 clears every rule minimum used in this file, and a caller minimum of 0
        // adds nothing, so only the guard decides.
        const auto result = cardInterpretation(candidates, accepted, 0);
        ASSERT_TRUE(result.has_value()) << row.format << " " << accepted.toStdString();
        EXPECT_EQ(result->sourceFormat, format);
        // The same candidate must give nothing for the refused text, so the guard alone separates
        // the two inputs.
        EXPECT_FALSE(cardInterpretation(candidates, refused, 0).has_value())
            << row.format << " " << refused.toStdString();
    }
}

TEST(CardInterpretation, UnguardedRowsTakeAnyInput)
{
    // These formats have no guard: an empty input is accepted at confidence 1.0 even with no
    // values at all.
    for (const char *format : {"coords", "color", "color-hex", "color-rgb", "color-hsl", "ipv4", "ipv6", "mac-address",
                               "uuid", "jwt", "isbn"}) {
        const auto result = cardInterpretation({candidate(QString::fromUtf8(format), 1.0)}, u"", 0);
        EXPECT_TRUE(result.has_value()) << format;
    }
}

TEST(CardInterpretation, FormatsAreLookedUpExactly)
{
    // Lookup is sensitive to case and surrounding spaces, and formats without a row, such as text
    // or decimal, never produce a card.
    for (const char *format : {"Color", "COORDS", " coords", "coords ", "text", "decimal", "url-parser", ""})
        EXPECT_FALSE(cardInterpretation({candidate(QString::fromUtf8(format), 1.0)}, u"x", 0).has_value()) << format;

    // An unknown format is ignored even when it is the most confident.
    const auto result =
        cardInterpretation({candidate(QStringLiteral("Color"), 1.0), candidate(QStringLiteral("coords"), 0.9)}, u"", 0);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->sourceFormat, QStringLiteral("coords"));
}

TEST(CardInterpretation, ConfidenceMustReachTheLargerOfBothMinimums)
{
    const double nan = std::nan("");
    // The bar is the larger of the rule's minimum and minConfidence. Coords needs 0.85 from its
    // rule, so 0.8499 fails even when the caller asks only 0.7, and 0.9 fails once the caller asks
    // 0.95. A NaN confidence is refused in both rows, while 1.5 and infinity pass, so confidence
    // is not capped at 1.
    const struct {
        const char *format;
        double confidence;
        double minConfidence;
        bool accepted;
    } rows[] = {
        {"coords", 0.85, 0.7, true}, // equal to the rule's minimum
        {"coords", 0.8499, 0.7, false}, {"temperature", 0.8, 0, true}, {"temperature", 0.79, 0, false},
        {"expr", 0.75, 0, true},        {"color", 0.95, 0.95, true}, // minConfidence above the rule's raises the bar
        {"coords", 0.9, 0.95, false},   {"color", 0.9, 0.95, false},   {"color", 1.5, 0, true},
        {"color", nan, 0, false},       {"color", nan, nan, false},    {"color", INFINITY, 0, true},
    };
    for (const auto &row : rows) {
        const QString format = QString::fromUtf8(row.format);
        // Inputs that pass every guard of these rows.
        const auto result = cardInterpretation(
            {candidate(format, row.confidence, {value(QStringLiteral("result"), QStringLiteral("1"))})}, u"20 C + 1",
            row.minConfidence);
        EXPECT_EQ(result.has_value(), row.accepted) << row.format << " " << row.confidence << " " << row.minConfidence;
    }
}

TEST(CardInterpretation, TheMostConfidentWinsAndTheFirstWinsATie)
{
    // first and second tie at 0.9, so their input order decides; third beats both with 0.95.
    auto first = candidate(QStringLiteral("coords"), 0.9);
    first.headline = QStringLiteral("first");
    auto second = candidate(QStringLiteral("color"), 0.9);
    second.headline = QStringLiteral("second");
    auto third = candidate(QStringLiteral("ipv4"), 0.95);
    third.headline = QStringLiteral("third");
    // This candidate has the highest confidence of all, but an epoch-seconds guard cannot accept
    // the input "x".
    auto refused = candidate(QStringLiteral("epoch-seconds"), 1.0);

    EXPECT_EQ(cardInterpretation({first, second}, u"x", 0)->headline, QStringLiteral("first"));
    EXPECT_EQ(cardInterpretation({second, first}, u"x", 0)->headline, QStringLiteral("second"));
    EXPECT_EQ(cardInterpretation({first, second, third}, u"x", 0)->headline, QStringLiteral("third"));
    // A candidate refused by its guard does not compete.
    EXPECT_EQ(cardInterpretation({refused, first}, u"x", 0)->headline, QStringLiteral("first"));
    // An empty candidate list yields no card.
    EXPECT_FALSE(cardInterpretation({}, u"x", 0).has_value());
}

TEST(CardInterpretation, CurrencyAndConversionWithoutValuesGiveNothing)
{
    const auto coords = candidate(QStringLiteral("coords"), 0.9);
    // The winner loses every value to the filter: nothing, although the
    // coordinates candidate would have been acceptable.
    const auto currency =
        candidate(QStringLiteral("currency"), 0.95, {value(QStringLiteral("USD value"), QStringLiteral("100"))});
    // Currency outranks coords at 0.95 but keeps no values, because its policy drops the "USD
    // value" label; the lower candidate is not tried instead.
    EXPECT_FALSE(cardInterpretation({currency, coords}, u"$100", 0).has_value());
    const auto conversion =
        candidate(QStringLiteral("convert-query"), 0.95, {value(QStringLiteral("Miles"), QStringLiteral("3.1 mi"))});
    // The conversion winner likewise keeps none of its values, so again no card is produced.
    EXPECT_FALSE(cardInterpretation({conversion, coords}, u"5 km to mi", 0).has_value());
    // Other formats are shown without values.
    const auto ipv4 = cardInterpretation(
        {candidate(QStringLiteral("ipv4"), 0.9, {value(QStringLiteral("Binary"), QStringLiteral("1"))},
                   RawInterpretationDisplay::keyValue({{QStringLiteral("Class"), QStringLiteral("A")}}))},
        u"10.0.0.1", 0.7);
    ASSERT_TRUE(ipv4.has_value());
    // Even a primary-priority value is dropped for ipv4, yet the card is still returned.
    EXPECT_TRUE(ipv4->values.isEmpty());
    // The key-value display becomes the kind unchanged.
    EXPECT_EQ(ipv4->kind, InterpretationKind::keyValue({{QStringLiteral("Class"), QStringLiteral("A")}}));
}

TEST(CardInterpretation, TheDisplayBecomesTheKindAndTheRestIsCarriedOver)
{
    const QList<InterpretationValue> facts{{QStringLiteral("Key"), QStringLiteral("Value")}};
    const struct {
        std::optional<RawInterpretationDisplay> display;
        InterpretationKind kind;
    } rows[] = {
        {RawInterpretationDisplay::map(1, 2, QStringLiteral("here")),
         InterpretationKind::map(1, 2, QStringLiteral("here"))},
        {RawInterpretationDisplay::color(1, 2, 3, 4), InterpretationKind::color(1, 2, 3, 4)},
        {RawInterpretationDisplay::timestamp(7, QStringLiteral("iso"), QStringLiteral("rel")),
         InterpretationKind::timestamp(7, QStringLiteral("iso"), QStringLiteral("rel"))},
        {RawInterpretationDisplay::keyValue(facts), InterpretationKind::keyValue(facts)},
        {std::nullopt, InterpretationKind::plain()},
    };
    for (const auto &row : rows) {
        // uuid has no guard and 0.93 clears its minimum, so only the display differs between rows;
        // a missing display becomes the plain kind.
        RawInterpretation raw = candidate(QStringLiteral("uuid"), 0.93, {}, row.display);
        // The notice is carried through to the result, so it is fixed here to match the expected
        // value.
        raw.notice = QString();
        const auto result = cardInterpretation({raw}, u"x", 0);
        ASSERT_TRUE(result.has_value());
        // Format, confidence and headline pass through unchanged, and values stay empty because
        // none were given.
        EXPECT_EQ(*result,
                  (Interpretation{
                      QStringLiteral("uuid"), 0.93, QStringLiteral("Headline of uuid"), row.kind, {}, QString()}));
    }
}

TEST(CardInterpretation, ValuePolicies)
{
    // Color, temperature and coords filter by lower-cased label membership whatever the priority,
    // and keep labels as written; the Kelvin sign passes only because full lower-casing maps it to
    // "k". Length keeps only primary and structured values. jwt, left with no preferred value,
    // falls back to semantic. isbn drops encoding and raw. Currency keeps three-letter labels,
    // including non-ASCII and combining-accent spellings, and "Result", and drops labels that are
    // longer, shorter or contain a digit. cron keeps nothing.
    const struct {
        const char *name;
        const char *format;
        const char16_t *input;
        QList<RawInterpretationValue> values;
        QStringList kept;
    } rows[] = {
        {"labels: lower-cased membership, labels kept as given",
         "color",
         u"x",
         {value(QStringLiteral("Hex"), QStringLiteral("1")), value(QStringLiteral("hex-code"), QStringLiteral("2")),
          value(QStringLiteral("RGBA"), QStringLiteral("3"), P::raw),
          value(QStringLiteral("Color-HSL"), QStringLiteral("4"), P::encoding)},
         {QStringLiteral("Hex"), QStringLiteral("RGBA"), QStringLiteral("Color-HSL")}},
        {"labels: full lower-casing (Kelvin sign)",
         "temperature",
         u"20 C",
         {value(QString::fromUtf16(u"\u212aelvin"), QStringLiteral("293 K")),
          value(QStringLiteral("Rankine"), QStringLiteral("528 R"))},
         {QString::fromUtf16(u"\u212aelvin")}},
        {"labels: coordinates",
         "coords",
         u"x",
         {value(QStringLiteral("DMS"), QStringLiteral("1")), value(QStringLiteral("Plus-Code"), QStringLiteral("2")),
          value(QStringLiteral("Address"), QStringLiteral("3"))},
         {QStringLiteral("DMS"), QStringLiteral("Plus-Code")}},
        {"priorities: preferred only",
         "length",
         u"5 km",
         {value(QStringLiteral("a"), QStringLiteral("1"), P::semantic),
          value(QStringLiteral("b"), QStringLiteral("2"), P::encoding),
          value(QStringLiteral("c"), QStringLiteral("3"), P::primary),
          value(QStringLiteral("d"), QStringLiteral("4"), P::structured)},
         {QStringLiteral("c"), QStringLiteral("d")}},
        {"priorities: semantic fallback",
         "jwt",
         u"x",
         {value(QStringLiteral("a"), QStringLiteral("1"), P::semantic),
          value(QStringLiteral("b"), QStringLiteral("2"), P::encoding)},
         {QStringLiteral("a")}},
        {"priorities: encoding and raw never",
         "isbn",
         u"x",
         {value(QStringLiteral("a"), QStringLiteral("1"), P::encoding),
          value(QStringLiteral("b"), QStringLiteral("2"), P::raw)},
         {}},
        {"currency targets",
         "currency",
         u"$100",
         {value(QStringLiteral("EUR"), QStringLiteral("1")), value(QStringLiteral("Result"), QStringLiteral("2")),
          value(QStringLiteral("USD value"), QStringLiteral("3")), value(QStringLiteral("US"), QStringLiteral("4")),
          value(QStringLiteral("EURO"), QStringLiteral("5")), value(QStringLiteral("e1r"), QStringLiteral("6")),
          value(QString::fromUtf16(u"\u00c4bc"), QStringLiteral("7"), P::raw),
          value(QStringLiteral("e\u0301ur"), QStringLiteral("8"))},
         {QStringLiteral("EUR"), QStringLiteral("Result"), QString::fromUtf16(u"\u00c4bc"),
          QStringLiteral("e\u0301ur")}},
        {"none", "cron", u"* * * * *", {value(QStringLiteral("Next"), QStringLiteral("1"))}, {}},
    };
    // Every row uses confidence 1.0 and an input its guard accepts, so a missing card would point
    // at the guard, not at the policy.
    for (const auto &row : rows) {
        const auto result = cardInterpretation({candidate(QString::fromUtf8(row.format), 1.0, row.values)},
                                               QString::fromUtf16(row.input), 0);
        ASSERT_TRUE(result.has_value()) << row.name;
        EXPECT_EQ(labelsOf(result), row.kept) << row.name;
    }
}

TEST(CardInterpretation, RepeatedDisplaysAreDroppedAfterTheFilter)
{
    const QString composed = QString::fromUtf16(u"caf\u00e9");
    const QString decomposed = QString::fromUtf16(u"cafe\u0301");
    const auto result = cardInterpretation(
        {candidate(QStringLiteral("color"), 1.0,
                   {// Dropped by the policy: does not hide the later "Hex" with the same text.
                    value(QStringLiteral("hex-code"), QStringLiteral("#FF8800")),
                    value(QStringLiteral("Hex"), QStringLiteral("#FF8800")),
                    value(QStringLiteral("RGB"), QStringLiteral("#FF8800")), value(QStringLiteral("HSL"), composed),
                    value(QStringLiteral("rgba"), decomposed), value(QStringLiteral("color-hex"), decomposed),
                    value(QStringLiteral("color-rgb"), QStringLiteral("other"))})},
        u"x", 0);
    ASSERT_TRUE(result.has_value());
    // "RGB" repeats the kept "Hex" text and is dropped. "rgba" and "color-hex" pass the policy but
    // hold the decomposed form of the "HSL" text, so they are dropped as repeats under canonical
    // equivalence, leaving three values.
    const QList<InterpretationValue> expected{{QStringLiteral("Hex"), QStringLiteral("#FF8800")},
                                              {QStringLiteral("HSL"), composed},
                                              {QStringLiteral("color-rgb"), QStringLiteral("other")}};
    EXPECT_EQ(result->values, expected);
    // The first of two canonically equal texts is kept as written.
    EXPECT_EQ(result->values[1].display.size(), 4);
}

} // namespace
} // namespace quorin
