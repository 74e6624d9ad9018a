/*
 * Tests the two pure functions behind drag file names. sanitizedFileName turns optional text into
 * a single-line name without path separators. dragFileName builds the final name from an optional
 * name and a type identifier: it falls back to Quorin-Drag, adds an extension for known types and
 * keeps the result within 255 UTF-8 bytes.
 */
#include "ClientsLive/Desktop/DragFileName.h"

#include <gtest/gtest.h>

namespace quorin {
namespace {

TEST(DragFileName, SanitizedFileName)
{
    struct Case {
        std::optional<QString> text;
        QString cleaned;
    };
    // Surrounding whitespace is trimmed. Each run of slashes, colons, line breaks, control or
    // format characters becomes one hyphen, and such runs at either end are dropped. So "a//b::c"
    // gives "a-b-c" and "///" gives an empty name. Letters outside ASCII and emoji stay, and ".."
    // comes through sanitizing unchanged.
    const Case cases[] = {
        {std::nullopt, QString()},
        {QStringLiteral("  Meeting\nnotes  "), QStringLiteral("Meeting-notes")},
        {QStringLiteral("///"), QString()},
        {QStringLiteral("a//b::c"), QStringLiteral("a-b-c")},
        {QStringLiteral("/leading and trailing:"), QStringLiteral("leading and trailing")},
        {QStringLiteral("tab\there\r\nnull\u0000end"), QStringLiteral("tab-here-null-end")},
        // Line and paragraph separators, and format characters (a right-to-left
        // override that would disguise the extension).
        {QStringLiteral("one\u2028two\u2029three"), QStringLiteral("one-two-three")},
        {QStringLiteral("invoice\u202Etxt.exe"), QStringLiteral("invoice-txt.exe")},
        {QStringLiteral("Zeugnis Müller 😀.pdf"), QStringLiteral("Zeugnis Müller 😀.pdf")},
        {QStringLiteral(".."), QStringLiteral("..")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(sanitizedFileName(c.text), c.cleaned) << c.text.value_or(QStringLiteral("<none>")).toStdString();
}

TEST(DragFileName, ChoosesBaseAndExtension)
{
    struct Case {
        std::optional<QString> name;
        QString type;
        QString file;
    };
    // A name that ends up empty, "." or ".." falls back to Quorin-Drag. A name with its own
    // extension keeps it whatever the type, and an unknown type adds no extension. Known types map
    // to a short suffix, such as .jpg for JPEG and .tif for TIFF, and a MIME type such as
    // application/pdf is understood too.
    const Case cases[] = {
        {std::nullopt, QStringLiteral("public.png"), QStringLiteral("Quorin-Drag.png")},
        {QStringLiteral("///"), QStringLiteral("public.png"), QStringLiteral("Quorin-Drag.png")},
        {QStringLiteral("."), QStringLiteral("public.png"), QStringLiteral("Quorin-Drag.png")},
        {QStringLiteral(" .. "), QStringLiteral("public.utf8-plain-text"), QStringLiteral("Quorin-Drag.txt")},
        {std::nullopt, QStringLiteral("com.example.unknown"), QStringLiteral("Quorin-Drag")},
        {QStringLiteral("notes.txt"), QStringLiteral("public.png"), QStringLiteral("notes.txt")},
        {QStringLiteral("Holiday photo"), QStringLiteral("public.jpeg"), QStringLiteral("Holiday photo.jpg")},
        {QStringLiteral("Page"), QStringLiteral("public.html"), QStringLiteral("Page.html")},
        {QStringLiteral("Letter"), QStringLiteral("public.rtf"), QStringLiteral("Letter.rtf")},
        {QStringLiteral("Scan"), QStringLiteral("public.tiff"), QStringLiteral("Scan.tif")},
        {QStringLiteral("Shot"), QStringLiteral("public.heic"), QStringLiteral("Shot.heic")},
        {QStringLiteral("Report"), QStringLiteral("application/pdf"), QStringLiteral("Report.pdf")},
        // A leading or trailing full stop is no extension.
        {QStringLiteral(".profile"), QStringLiteral("public.utf8-plain-text"), QStringLiteral(".profile.txt")},
        {QStringLiteral("Wait."), QStringLiteral("public.utf8-plain-text"), QStringLiteral("Wait..txt")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(dragFileName(c.name, c.type), c.file) << c.name.value_or(QStringLiteral("<none>")).toStdString();
}

TEST(DragFileName, LongNamesFitIn255BytesKeepingTheExtension)
{
    // Two-byte letters and a four-byte emoji, so that a cut by bytes would
    // fall inside a character.
    const QString longText = QString(200, QChar(u'é')) + QStringLiteral("😀") + QString(100, QChar(u'x'));
    const QString appended = dragFileName(longText, QStringLiteral("public.png"));
    EXPECT_LE(appended.toUtf8().size(), 255);
    EXPECT_TRUE(appended.endsWith(QStringLiteral(".png")));
    // The base is a prefix of the input: characters are only dropped from its end, never altered.
    EXPECT_TRUE(longText.startsWith(appended.chopped(4)));
    EXPECT_FALSE(appended.contains(QChar::ReplacementCharacter));

    const QString kept = dragFileName(longText + QStringLiteral(".txt"), QStringLiteral("public.png"));
    // .txt is as long as .png, so the name's own extension is kept and the base is cut at the same
    // place.
    EXPECT_EQ(kept, appended.chopped(4) + QStringLiteral(".txt"));

    // A flag is one character of two code points (eight bytes): half of it
    // would fit, but it is left out whole.
    const QString cut = dragFileName(QString(244, QChar(u'a')) + QStringLiteral("🇩🇪"), QStringLiteral("public.png"));
    EXPECT_EQ(cut, QString(244, QChar(u'a')) + QStringLiteral(".png"));

    // An "extension" too long to keep is cut with the rest.
    const QString noRoom = dragFileName(QStringLiteral("a.") + QString(300, QChar(u'b')), QStringLiteral("public.png"));
    EXPECT_EQ(noRoom.toUtf8().size(), 255);
    EXPECT_TRUE(noRoom.startsWith(QStringLiteral("a.bbb")));
}

} // namespace
} // namespace quorin
