/*
 * Checks the settings option enumerations: the order of their cases, the text each stores and
 * shows, strict decoding from stored text and from JSON, and the derived clipboard properties.
 * Those properties are shared between plain-text handling and URL cleaning. A helper renders every
 * case of an enumeration as stored text and display text. One list comparison then covers the
 * declared order and both texts.
 */
#include "Settings/MenuBarIconStyle.h"
#include "Settings/PasteMode.h"
#include "Settings/PlainTextBehavior.h"
#include "Settings/PlainTextModifier.h"
#include "Settings/QuickPasteModifier.h"
#include "Settings/RemoteCopyOverlayMode.h"
#include "Settings/URLCleaningBehavior.h"

#include <gtest/gtest.h>

namespace quorin {
namespace {

// Each case's stored text and display text, in declaration order.
template<OptionEnumeration E>
QStringList describe(QString (*display)(E))
{
    QStringList rows;
    // When display is null the part after '=' stays empty, which the PasteMode row relies on.
    for (const E value : allCases<E>())
        rows << rawValue(value) + u'=' + (display ? display(value) : QString());
    return rows;
}

TEST(OptionEnumerations, CasesStoredTextsAndDisplayTextsInOrder)
{
    // title names functions for several enumerations, and the explicit template argument picks the
    // one taking that enumeration.
    EXPECT_EQ(describe<MenuBarIconStyle>(title),
              QStringList({"clipboard=Clipboard", "stack=Stack", "paperclip=Paperclip", "bolt=Bolt", "command=Command",
                           "monogram=Monogram"}));
    EXPECT_EQ(describe<MenuBarIconStyle>(systemImageName),
              QStringList({"clipboard=doc.on.clipboard.fill", "stack=square.stack.3d.up.fill", "paperclip=paperclip",
                           "bolt=bolt.fill", "command=command", "monogram=q.circle.fill"}));
    EXPECT_EQ(describe<PasteMode>(nullptr), QStringList({"directPaste=", "copyOnly="}));
    EXPECT_EQ(describe<PlainTextBehavior>(title),
              QStringList({"clipboardAndQuorin=Clipboard and Quorin", "quorinOnly=Quorin Only", "off=Off"}));
    // URL cleaning has exactly the same stored and display texts as plain-text behaviour, case for
    // case.
    EXPECT_EQ(describe<URLCleaningBehavior>(title), describe<PlainTextBehavior>(title));
    EXPECT_EQ(describe<PlainTextModifier>(symbol), QStringList({"shift=Shift", "option=Alt"}));
    EXPECT_EQ(describe<QuickPasteModifier>(symbol), QStringList({"command=Ctrl", "option=Alt", "control=Super"}));
    EXPECT_EQ(describe<RemoteCopyOverlayMode>(title), QStringList({"always=Always", "whenActive=When Active"}));
}

TEST(OptionEnumerations, OnlyTheExactStoredTextNamesACase)
{
    EXPECT_EQ(fromRawValue<PlainTextBehavior>(u"off"), PlainTextBehavior::off);
    EXPECT_EQ(fromRawValue<RemoteCopyOverlayMode>(u"whenActive"), RemoteCopyOverlayMode::whenActive);
    // Matching is exact: other letter case, an empty string, a leading space or a lowercased name
    // all yield no case.
    for (const QString text : {"Off", "", " off", "OFF", "quorinonly"})
        EXPECT_EQ(fromRawValue<PlainTextBehavior>(text), std::nullopt) << text.toStdString();

    // JSON carries the stored text, not the display text.
    EXPECT_EQ(optionFromJson<QuickPasteModifier>(QJsonValue(QStringLiteral("control"))), QuickPasteModifier::control);
    EXPECT_EQ(optionToJson(QuickPasteModifier::option), QJsonValue(QStringLiteral("option")));
    // The try block lets the test inspect the error kind, which EXPECT_THROW alone cannot.
    // Reaching FAIL means the display text "Ctrl" was accepted.
    try {
        optionFromJson<QuickPasteModifier>(QJsonValue(QStringLiteral("Ctrl")));
        FAIL() << "decoded a display text";
    } catch (const DecodingError &error) {
        EXPECT_EQ(error.kind(), DecodingError::Kind::dataCorrupted);
    }
    // A number instead of a string is rejected too; here only the exception type is checked.
    EXPECT_THROW(optionFromJson<QuickPasteModifier>(QJsonValue(3)), DecodingError);
}

TEST(OptionEnumerations, ClipboardBehavioursShareDerivedPropertiesNotExplanations)
{
    struct Row {
        PlainTextBehavior behavior;
        bool appliesToQuorinPastes;
        bool rewritesSystemClipboard;
    };
    const Row rows[] = {
        {PlainTextBehavior::clipboardAndQuorin, true, true},
        {PlainTextBehavior::quorinOnly, true, false},
        {PlainTextBehavior::off, false, false},
    };
    for (const Row &row : rows) {
        // The URL-cleaning case is looked up by the plain-text case's stored text, which works
        // only because both enumerations share those texts.
        const auto cleaning = *fromRawValue<URLCleaningBehavior>(rawValue(row.behavior));
        SCOPED_TRACE(rawValue(row.behavior).toStdString());
        EXPECT_EQ(appliesToQuorinPastes(row.behavior), row.appliesToQuorinPastes);
        EXPECT_EQ(appliesToQuorinPastes(cleaning), row.appliesToQuorinPastes);
        EXPECT_EQ(rewritesSystemClipboard(row.behavior), row.rewritesSystemClipboard);
        EXPECT_EQ(rewritesSystemClipboard(cleaning), row.rewritesSystemClipboard);
        // The two enumerations agree on every derived flag, yet each case keeps its own
        // explanation.
        EXPECT_NE(explanation(row.behavior), explanation(cleaning));
    }
    // Only the endings of the explanations are compared, so earlier wording can change freely.
    EXPECT_TRUE(
        explanation(URLCleaningBehavior::quorinOnly).endsWith(u"Choose Paste Original URL for a one-off exception."));
    EXPECT_TRUE(explanation(PlainTextBehavior::clipboardAndQuorin).endsWith(u"Images and files are unchanged."));
}

} // namespace
} // namespace quorin
