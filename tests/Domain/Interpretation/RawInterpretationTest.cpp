/*
 * Checks equality and hashing for RawInterpretation, its values, its optional rich display and
 * DecimalDegrees, and that each display case maps to the matching InterpretationKind.
 * colourCandidate is the shared base. The first test applies one change per table row through a
 * lambda and asserts whether the copy stays equal. Where it does, the test also asserts the hashes
 * match.
 */
#include "Domain/Interpretation/RawInterpretation.h"
#include "Domain/Interpretation/DecimalDegrees.h"

#include <gtest/gtest.h>

#include <QSet>

#include <cmath>
#include <functional>

namespace quorin {
namespace {

using P = RawInterpretationPriority;

// Two values with different priorities, plus a colour display, so changes to priority, order and
// display each show up.
RawInterpretation colourCandidate()
{
    return {QStringLiteral("color"),
            0.95,
            QStringLiteral("Color"),
            {{QStringLiteral("Hex"), QStringLiteral("#FF8800"), P::primary},
             {QStringLiteral("HSL"), QStringLiteral("hsl(32, 100%, 50%)"), P::structured}},
            RawInterpretationDisplay::color(255, 136, 0, 255),
            std::nullopt};
}

TEST(RawInterpretation, EqualityAndHashFollowEveryField)
{
    const RawInterpretation base = colourCandidate();
    // Each change, and whether it leaves the candidate equal (then the hash
    // must agree too).
    const struct {
        const char *name;
        // Each lambda mutates a fresh copy of the base, so no change leaks into the next case.
        std::function<void(RawInterpretation &)> change;
        bool equal;
    } cases[] = {
        {"nothing", [](RawInterpretation &) {}, true},
        {"decomposed headline", [](RawInterpretation &c) { c.headline = QString::fromUtf16(u"Cafe\u0301"); }, false},
        {"source format case", [](RawInterpretation &c) { c.sourceFormat = QStringLiteral("Color"); }, false},
        {"empty notice", [](RawInterpretation &c) { c.notice = QString(); }, false},
        {"no display", [](RawInterpretation &c) { c.richDisplay.reset(); }, false},
        {"display alpha",
         [](RawInterpretation &c) { c.richDisplay = RawInterpretationDisplay::color(255, 136, 0, 254); }, false},
        {"value priority", [](RawInterpretation &c) { c.values[1].priority = P::semantic; }, false},
        {"value order", [](RawInterpretation &c) { std::swap(c.values[0], c.values[1]); }, false},
        {"one value fewer", [](RawInterpretation &c) { c.values.removeLast(); }, false},
    };
    for (const auto &c : cases) {
        RawInterpretation changed = base;
        c.change(changed);
        // Only equal pairs must share a hash; unequal pairs may collide, so their hashes are not
        // compared.
        EXPECT_EQ(changed == base, c.equal) << c.name;
        if (c.equal) {
            EXPECT_EQ(qHash(changed), qHash(base)) << c.name;
        }
    }

    // Canonically equal texts, and +0 against -0, compare and hash alike.
    RawInterpretation composed = base;
    composed.headline = QString::fromUtf16(u"Caf\u00e9");
    composed.values[0].label = QString::fromUtf16(u"\u00c5");
    // composed carries +0 and precomposed é and Å, while decomposed carries -0 and the decomposed
    // forms. One comparison thus covers the headline, a value label and the confidence at once.
    composed.confidence = 0.0;
    RawInterpretation decomposed = composed;
    decomposed.headline = QString::fromUtf16(u"Cafe\u0301");
    decomposed.values[0].label = QString::fromUtf16(u"A\u030a");
    decomposed.confidence = -0.0;
    EXPECT_EQ(composed, decomposed);
    EXPECT_EQ(qHash(composed), qHash(decomposed));

    // A NaN confidence equals nothing, itself included.
    RawInterpretation nan = base;
    nan.confidence = std::nan("");
    EXPECT_NE(nan, nan);
}

TEST(RawInterpretation, DisplaysCompareByCaseAndPayloadAndMapToTheKind)
{
    // Leaving out the third map argument differs from passing an empty QString.
    EXPECT_NE(RawInterpretationDisplay::map(1, 2), RawInterpretationDisplay::map(1, 2, QString()));
    EXPECT_EQ(RawInterpretationDisplay::map(0.0, 2), RawInterpretationDisplay::map(-0.0, 2));
    EXPECT_EQ(qHash(RawInterpretationDisplay::map(0.0, 2)), qHash(RawInterpretationDisplay::map(-0.0, 2)));
    // Different display cases stay unequal even when both payloads are empty.
    EXPECT_NE(RawInterpretationDisplay::keyValue({}), RawInterpretationDisplay::timestamp(0, QString(), QString()));
    const QSet<RawInterpretationDisplay> displays{RawInterpretationDisplay::color(1, 2, 3, 4),
                                                  RawInterpretationDisplay::color(1, 2, 3, 4),
                                                  RawInterpretationDisplay::keyValue({})};
    // The duplicate colour collapses, leaving two entries.
    EXPECT_EQ(displays.size(), 2);

    const QList<InterpretationValue> facts{{QStringLiteral("a"), QStringLiteral("b")}};
    // kind() carries each payload over unchanged into the matching InterpretationKind case,
    // including the third map argument.
    EXPECT_EQ(RawInterpretationDisplay::map(1, 2, QStringLiteral("x")).kind(),
              InterpretationKind::map(1, 2, QStringLiteral("x")));
    EXPECT_EQ(RawInterpretationDisplay::color(1, 2, 3, 4).kind(), InterpretationKind::color(1, 2, 3, 4));
    EXPECT_EQ(RawInterpretationDisplay::timestamp(5, QStringLiteral("iso"), QStringLiteral("now")).kind(),
              InterpretationKind::timestamp(5, QStringLiteral("iso"), QStringLiteral("now")));
    EXPECT_EQ(RawInterpretationDisplay::keyValue(facts).kind(), InterpretationKind::keyValue(facts));
}

TEST(RawInterpretation, ValuesAndDegreesCompareMemberWise)
{
    const RawInterpretationValue value{QStringLiteral("Hex"), QStringLiteral("#FF8800"), P::primary};
    EXPECT_EQ(value, (RawInterpretationValue{QStringLiteral("Hex"), QStringLiteral("#FF8800"), P::primary}));
    EXPECT_NE(value, (RawInterpretationValue{QStringLiteral("hex"), QStringLiteral("#FF8800"), P::primary}));
    EXPECT_NE(value, (RawInterpretationValue{QStringLiteral("Hex"), QStringLiteral("#FF8800"), P::raw}));
    // The test requires primary and raw to hash differently.
    EXPECT_NE(qHash(P::primary), qHash(P::raw));

    // Each coordinate compares on its own with signed zeros equal, yet swapping latitude and
    // longitude gives a different value.
    EXPECT_EQ((DecimalDegrees{0.0, -0.0}), (DecimalDegrees{-0.0, 0.0}));
    EXPECT_EQ(qHash(DecimalDegrees{0.0, -0.0}), qHash(DecimalDegrees{-0.0, 0.0}));
    EXPECT_NE((DecimalDegrees{1, 2}), (DecimalDegrees{2, 1}));
    // A NaN coordinate makes the degrees unequal even to an identical copy.
    EXPECT_NE((DecimalDegrees{std::nan(""), 0}), (DecimalDegrees{std::nan(""), 0}));
}

} // namespace
} // namespace quorin
