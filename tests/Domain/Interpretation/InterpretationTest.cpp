/*
 * Checks the value rules of Interpretation and InterpretationKind: equality and qHash over every
 * field, text comparison by canonical equivalence, signed zeros and NaN in doubles, and which rows
 * actionableValues offers for each kind. colourInterpretation builds one fixed colour result. Each
 * check copies it and alters one field, so a failure points at that single field.
 */
#include "Domain/Interpretation/Interpretation.h"

#include <gtest/gtest.h>

#include <QSet>

#include <cmath>

namespace quorin {
namespace {

// Builds a fresh, fully populated result on each call. The tests compare two separate calls, so
// equality cannot rest on object identity, and a change to any one field shows.
Interpretation colourInterpretation()
{
    return {QStringLiteral("color"),
            0.95,
            QStringLiteral("Color"),
            InterpretationKind::color(255, 136, 0, 255),
            {{QStringLiteral("Hex"), QStringLiteral("#FF8800")},
             {QStringLiteral("RGB"), QStringLiteral("rgb(255, 136, 0)")}},
            std::nullopt};
}

TEST(Interpretation, EqualityFollowsEveryField)
{
    const Interpretation base = colourInterpretation();
    EXPECT_EQ(base, colourInterpretation());
    // Equal values must hash alike, or QSet and QHash lookups would miss them.
    EXPECT_EQ(qHash(base), qHash(colourInterpretation()));

    // Texts compare by canonical equivalence: precomposed and decomposed "é".
    Interpretation composed = base;
    composed.headline = QString::fromUtf16(u"Caf\u00e9");
    Interpretation decomposed = base;
    decomposed.headline = QString::fromUtf16(u"Cafe\u0301");
    EXPECT_EQ(composed, decomposed);
    EXPECT_EQ(qHash(composed), qHash(decomposed));

    Interpretation withEmptyNotice = base;
    // The base has no notice, so an engaged but empty notice must still compare unequal: presence
    // counts, not just content.
    withEmptyNotice.notice = QString();
    EXPECT_NE(base, withEmptyNotice);

    Interpretation nanA = base;
    nanA.confidence = std::nan("");
    // NaN makes the value unequal even to itself, as IEEE comparison of doubles does.
    EXPECT_NE(nanA, nanA);

    Interpretation negativeZero = base;
    negativeZero.confidence = -0.0;
    Interpretation positiveZero = base;
    positiveZero.confidence = 0.0;
    // -0.0 and 0.0 have different bit patterns, so the hash has to fold them together to stay
    // consistent with ==.
    EXPECT_EQ(negativeZero, positiveZero);
    EXPECT_EQ(qHash(negativeZero), qHash(positiveZero));

    Interpretation reordered = base;
    std::swap(reordered.values[0], reordered.values[1]);
    // Values are an ordered list: the same two rows swapped make a different result.
    EXPECT_NE(base, reordered);
}

TEST(Interpretation, KindsCompareByCaseAndPayload)
{
    // Leaving out the third argument differs from passing an empty QString, so that argument is
    // kept as present or absent.
    EXPECT_NE(InterpretationKind::map(52.52, 13.405), InterpretationKind::map(52.52, 13.405, QString()));
    EXPECT_EQ(InterpretationKind::map(0.0, 1), InterpretationKind::map(-0.0, 1));
    EXPECT_NE(InterpretationKind::color(1, 2, 3, 255), InterpretationKind::color(1, 2, 3, 254));
    // A plain kind and an empty key-value kind differ: the case is compared before the payload.
    EXPECT_NE(InterpretationKind::plain(), InterpretationKind::keyValue({}));
    EXPECT_EQ(InterpretationKind::timestamp(5, QStringLiteral("iso"), QStringLiteral("now")),
              InterpretationKind::timestamp(5, QStringLiteral("iso"), QStringLiteral("now")));
    // A default-constructed kind holds the payload alternative at index 4, so reordering the
    // payload's alternatives breaks this line.
    EXPECT_EQ(InterpretationKind().payload().index(), 4u);

    const QSet<InterpretationKind> kinds{InterpretationKind::plain(), InterpretationKind::plain(),
                                         InterpretationKind::keyValue({{QStringLiteral("a"), QStringLiteral("b")}}),
                                         InterpretationKind::map(1, 2)};
    // The two plain entries collapse into one, leaving three distinct kinds.
    EXPECT_EQ(kinds.size(), 3);
    // as<T>() yields a pointer only when the kind holds T, and nullptr otherwise. ASSERT stops the
    // test before the next line if the map case is missing.
    ASSERT_NE(InterpretationKind::map(1, 2).as<InterpretationKind::Map>(), nullptr);
    EXPECT_EQ(InterpretationKind::map(1, 2).as<InterpretationKind::Color>(), nullptr);
}

TEST(Interpretation, ActionableValuesFollowTheKind)
{
    const QList<InterpretationValue> own{{QStringLiteral("Hex"), QStringLiteral("#FF8800")},
                                         {QStringLiteral("RGB"), QStringLiteral("rgb(255, 136, 0)")}};
    const QList<InterpretationValue> table{{QStringLiteral("Size"), QStringLiteral("1 KB")},
                                           {QStringLiteral("Bytes"), QStringLiteral("1024")}};
    const QString iso = QStringLiteral("2024-05-01T10:00:00Z");
    const struct {
        const char *name;
        InterpretationKind kind;
        QList<InterpretationValue> values;
        QList<InterpretationValue> expected;
    } cases[] = {
        {"map", InterpretationKind::map(1, 2), own, own},
        {"color", InterpretationKind::color(255, 136, 0, 255), own, own},
        {"plain", InterpretationKind::plain(), own, own},
        {"plain, no values", InterpretationKind::plain(), {}, {}},
        // A timestamp offers its ISO text alone, even with no values at all.
        {"timestamp",
         InterpretationKind::timestamp(0, iso, QStringLiteral("now")),
         own,
         {{QStringLiteral("ISO"), iso}}},
        {"timestamp, no values", InterpretationKind::timestamp(0, iso, QString()), {}, {{QStringLiteral("ISO"), iso}}},
        // A key-value table offers its own rows, whatever the values hold.
        {"keyValue", InterpretationKind::keyValue(table), own, table},
        {"keyValue, empty", InterpretationKind::keyValue({}), own, {}},
    };
    // Each case starts from the colour result and replaces only kind and values. Map, color and
    // plain pass the values through unchanged, timestamp yields a single ISO row, and keyValue
    // yields its own table.
    for (const auto &c : cases) {
        Interpretation interpretation = colourInterpretation();
        interpretation.kind = c.kind;
        interpretation.values = c.values;
        EXPECT_EQ(interpretation.actionableValues(), c.expected) << c.name;
    }
}

} // namespace
} // namespace quorin
