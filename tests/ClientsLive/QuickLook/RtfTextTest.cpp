/*
 * Tests the RTF reader without any window: read turns RTF bytes into paragraphs of runs with bold,
 * italic and underline flags, and plainText flattens them into one string. The cases cover
 * escapes, code pages, skipped destinations, binary data, damaged input and a nesting limit.
 */
#include "ClientsLive/QuickLook/RtfText.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

namespace quorin {

// gtest finds PrintTo by argument-dependent lookup in RtfText's namespace, so it sits in quorin,
// outside the unnamed namespace; failures then print each paragraph as flagged, quoted runs.
void PrintTo(const RtfText &text, std::ostream *out)
{
    for (const RtfText::Paragraph &paragraph : text.paragraphs) {
        *out << "\n¶";
        for (const RtfText::Run &run : paragraph)
            *out << " [" << (run.bold ? "b" : "") << (run.italic ? "i" : "") << (run.underline ? "u" : "") << "]\""
                 << run.text.toStdString() << '"';
    }
}

namespace {

using TextRun = RtfText::Run;

TEST(RtfText, ReadsFormattedParagraphs)
{
    const RtfText text = RtfText::read(
        "{\\rtf1\\ansi\\ansicpg1252{\\fonttbl{\\f0\\fswiss Helvetica;}}{\\colortbl;\\red255\\green0\\blue0;}\n"
        "{\\*\\generator Writer;}\\pard\\f0 Plain {\\b bold} \\i italic\\i0  \\ul under\\ulnone\\par\n"
        "Caf\\'e9 \\u8364? and \\u-10179?\\u-8704? {\\pict\\pngblip 89504e47}done\\line next}");
    const RtfText expected{
        .paragraphs = {
            {TextRun{.text = QStringLiteral("Plain ")}, TextRun{.text = QStringLiteral("bold"), .bold = true},
             TextRun{.text = QStringLiteral(" ")}, TextRun{.text = QStringLiteral("italic"), .italic = true},
             TextRun{.text = QStringLiteral(" ")}, TextRun{.text = QStringLiteral("under"), .underline = true}},
            {TextRun{.text = QStringLiteral("Café € and 😀 done\u2028next")}},
        }};
    EXPECT_EQ(text, expected);
}

TEST(RtfText, DecodesEscapes)
{
    struct Case {
        QByteArray rtf;
        QString text;
    };
    const Case cases[] = {
        {"{\\rtf1 a\\{b\\}c\\\\d}", QStringLiteral("a{b}c\\d")},
        {"{\\rtf1 x\\~y\\_z\\-w}", QStringLiteral("x\u00A0y\u2011zw")},
        // The "\uc" count of fallback characters, "\'hh" counting as one.
        {"{\\rtf1\\uc2 \\u233\\'65\\'27!}", QStringLiteral("é!")},
        {"{\\rtf1\\uc0 \\u233 e}", QStringLiteral("ée")},
        {"{\\rtf1 \\emdash\\tab\\ldblquote q\\rdblquote}", QStringLiteral("—\t“q”")},
        // The code page of the document.
        {"{\\rtf1\\ansi\\ansicpg1251 \\'e4\\'e0}", QStringLiteral("да")},
        {"{\\rtf1\\ansi \\'80}", QStringLiteral("€")},
        // Binary data may hold anything, braces included.
        {"{\\rtf1 a{\\*\\blob\\bin3 }}{}b}", QStringLiteral("ab")},
        {"{\\rtf1 a\\bin3 {{{b}", QStringLiteral("ab")},
        // Unknown destinations marked with "\*" are skipped; fields show their result.
        {"{\\rtf1 {\\*\\unknown hidden}{\\field{\\*\\fldinst HYPERLINK \"x\"}{\\fldrslt shown}}}",
         QStringLiteral("shown")},
        // Damaged input ends quietly.
        {"{\\rtf1 cut\\'e", QStringLiteral("cut")},
        {"}}}{\\rtf1 x", QStringLiteral("x")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(RtfText::read(c.rtf).plainText(), c.text) << c.rtf.toStdString();
}

TEST(RtfText, DeepNestingIsBounded)
{
    const int depth = 10'000;
    const QByteArray rtf = "{\\rtf1 before" + QByteArray(depth, '{') + "deep" + QByteArray(depth, '}') + " after}";
    const RtfText text = RtfText::read(rtf);
    // Only the over-deep group is lost; "before" and " after" around it are both kept.
    EXPECT_EQ(text.plainText(), QStringLiteral("before") + QStringLiteral(" after"));

    // Up to the bound, groups are kept.
    const int kept = RtfText::maxDepth - 1;
    const QByteArray shallow = "{\\rtf1 " + QByteArray(kept, '{') + "\\b in" + QByteArray(kept, '}') + " out}";
    EXPECT_EQ(RtfText::read(shallow).paragraphs,
              QList<RtfText::Paragraph>(
                  {{TextRun{.text = QStringLiteral("in"), .bold = true}, TextRun{.text = QStringLiteral(" out")}}}));
}

} // namespace
} // namespace quorin
