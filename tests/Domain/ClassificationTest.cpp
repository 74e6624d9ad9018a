#include "Domain/Classification.h"
#include "Core/Sha256Digest.h"
#include "Domain/PasteboardTypeID.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace quorin {
namespace {

namespace T = PasteboardTypeID;

RawRepresentation rep(QLatin1StringView uti, const QByteArray &data)
{
    return {QString(uti), data};
}

RawRepresentation text(const char *utf8)
{
    return rep(T::plainText, QByteArray(utf8));
}

const QByteArray pngBytes("\x89PNG\r\n\x1a\n", 8);

// What classification should make of one list; absent `kind` means nothing.
struct Case {
    const char *what;
    QList<RawRepresentation> representations;
    std::optional<ContentKind> kind;
    std::optional<QString> title = std::nullopt;
};

void expectClassifications(const std::initializer_list<Case> &cases)
{
    for (const Case &c : cases) {
        const std::optional<ClassifiedContent> content = classify(c.representations);
        ASSERT_EQ(content.has_value(), c.kind.has_value()) << c.what;
        if (content) {
            EXPECT_EQ(content->kind, *c.kind) << c.what;
            EXPECT_EQ(content->title, c.title) << c.what;
        }
    }
}

TEST(Classification, KindRulesInOrder)
{
    expectClassifications({
        {"nothing", {}, std::nullopt},
        {"only empty representations", {text(""), rep(T::png, {})}, std::nullopt},
        {"white space only", {text(" \n\t \r\n")}, std::nullopt},
        {"rich text without plain text", {rep(T::rtf, "{\\rtf1 hi}"), rep(T::html, "<b>hi</b>")}, std::nullopt},
        {"invalid UTF-8 alone", {text("caf\xC3")}, std::nullopt},
        {"marker types only", {rep(T::selfWrite, "x")}, std::nullopt},
        {"file beats image and text",
         {text("notes.txt"), rep(T::png, pngBytes), rep(T::fileURL, "file:///home/me/notes.txt")},
         ContentKind::file,
         QStringLiteral("notes.txt")},
        {"image beats a link caption", {text("https://example.com/"), rep(T::tiff, "II*")}, ContentKind::image},
        {"link", {text("https://example.com/a/b?q=1#top")}, ContentKind::link, QStringLiteral("example.com")},
        {"link with HTML",
         {rep(T::html, "<a>x</a>"), text("http://example.com")},
         ContentKind::link,
         QStringLiteral("example.com")},
        {"colour with RTF", {rep(T::rtf, "{\\rtf1 #abc}"), text("#abc")}, ContentKind::color},
        {"text with RTF", {rep(T::rtf, "{\\rtf1 hi}"), text("hi")}, ContentKind::richText},
        {"plain text", {text("hello")}, ContentKind::text},
        {"first plain text wins", {text("hello"), text("#abc")}, ContentKind::text},
    });
}

TEST(Classification, LinksAreOneWellFormedHttpAddress)
{
    expectClassifications({
        {"host as written", {text("HTTPS://Ex%41mple.COM:8443/x")}, ContentKind::link, QStringLiteral("Ex%41mple.COM")},
        {"line breaks around", {text("\nhttps://example.com/a\n")}, ContentKind::link, QStringLiteral("example.com")},
        {"user and port", {text("http://me:pw@localhost:8080/")}, ContentKind::link, QStringLiteral("localhost")},
        {"IPv6 literal", {text("http://[::1]:8080/")}, ContentKind::link, QStringLiteral("[::1]")},
        {"two tokens", {text("https://example.com/a word")}, ContentKind::text},
        {"no scheme", {text("example.com/path")}, ContentKind::text},
        {"mailto", {text("mailto:someone@example.com")}, ContentKind::text},
        {"ftp", {text("ftp://example.com/file")}, ContentKind::text},
        {"no host", {text("https:///path")}, ContentKind::text},
        {"no authority", {text("https:example.com")}, ContentKind::text},
        {"non-digit port", {text("https://example.com:8x/")}, ContentKind::text},
        {"bad escape", {text("https://example.com/%zz")}, ContentKind::text},
        {"character outside RFC 3986", {text("https://example.com/a|b")}, ContentKind::text},
        {"scheme folding to https", {text("httpſ://example.com/")}, ContentKind::text},
    });
    // The stored text keeps what the trim removed.
    const auto content = classify({text("\nhttps://example.com/a\n")});
    ASSERT_TRUE(content);
    EXPECT_EQ(content->textContent, QStringLiteral("\nhttps://example.com/a\n"));
}

TEST(Classification, ColourLiterals)
{
    const struct {
        const char *text;
        bool color;
    } cases[] = {
        {"#abc", true},
        {"#A1B2C3", true},
        {"#AABBCCDD", true},
        {"#\xEF\xBC\xA1\xEF\xBD\x82\xEF\xBC\x93", true}, // full-width A, b, 3
        {"  #abc\n", true},
        {"#abcd", false},
        {"#12345", false},
        {"#ggg", false},
        {"#", false},
        {"# abc", false},
        {"rgb(255, 0, 0)", true},
        {"RGB( 0,0,0 )", true},
        {"rgb(+1,2,3)", true},
        {"rgb(-0,0,0)", true},
        {"rgb(-1,0,0)", false},
        {"rgba(0,-00,0,1)", true},
        {"rgba(0,0,-255,1)", false},
        {"rgb(\xC2\xA0"
         "1,2,3\xE3\x80\x80)",
         true}, // no-break and ideographic spaces trimmed
        {"rgb(0255,0,0)", true},
        {"rgb(256,0,0)", false},
        {"rgb(1,2)", false},
        {"rgb(1.5,2,3)", false},
        {"rgb(1,2,3,4)", false},
        {"rgb(1,,2)", false},
        {"rgb(1 2,3,4)", false},
        {"rgb(+,2,3)", false},
        {"rgb(99999999999999999999,0,0)", false},
        {"rgb(10%,0,0)", false},
        {"rgb(1,2,3", false},
        {"hsl(0,0%,0%)", false},
        {"rgba(0,0,0,0.5)", true},
        {"rgba(0,0,0,1)", true},
        {"RGBA(0,0,0,.25)", true},
        {"rgba(0,0,0,1e0)", true},
        {"rgba(0,0,0,0x1p-1)", true},
        {"rgba(0,0,0,1.5)", false},
        {"rgba(0,0,0)", false},
        {"rgba(0,0,0,)", false},
        {"rgba(0,0,0,nan)", false},
        {"rgba(0,0,0,50%)", false},
        {"rgba(0,0,0,\n1)", false},
        {"rgba(0,0,0,1\n)", false},
        {"rgb(0,\n0,0)", false},
        {"rgba(0,0,0,0,5)", false},
    };
    for (const auto &c : cases) {
        const auto content = classify({text(c.text)});
        ASSERT_TRUE(content) << c.text;
        EXPECT_EQ(content->kind == ContentKind::color, c.color) << c.text;
    }
}

TEST(Classification, TextFieldsComeFromTheWholeUntrimmedText)
{
    const auto finderCopy = classify({rep(T::fileURL, "file:///home/me/My%20Notes.txt\n"), text("My Notes.txt")});
    ASSERT_TRUE(finderCopy);
    EXPECT_EQ(finderCopy->title, QStringLiteral("My Notes.txt"));
    EXPECT_EQ(finderCopy->preview, QStringLiteral("My Notes.txt"));
    EXPECT_EQ(finderCopy->characterCount, 12);

    const auto captioned = classify({rep(T::png, pngBytes), text("  a\tcaption\n")});
    ASSERT_TRUE(captioned);
    EXPECT_EQ(captioned->kind, ContentKind::image);
    EXPECT_EQ(captioned->preview, QStringLiteral("a caption"));
    EXPECT_EQ(captioned->textContent, QStringLiteral("  a\tcaption\n"));
    EXPECT_EQ(captioned->characterCount, 12);
    EXPECT_EQ(captioned->byteSize, pngBytes.size() + 12);

    const auto undecodable = classify({text("caf\xC3"), rep(T::png, pngBytes)});
    ASSERT_TRUE(undecodable);
    EXPECT_EQ(undecodable->kind, ContentKind::image);
    EXPECT_FALSE(undecodable->preview);
    EXPECT_FALSE(undecodable->textContent);
    EXPECT_EQ(undecodable->characterCount, 0);
}

TEST(Classification, FileTitles)
{
    const struct {
        const char *url;
        std::optional<QString> title;
    } cases[] = {
        {"file:///home/me/report.pdf", QStringLiteral("report.pdf")},
        {"  file:///home/me/Stra%C3%9Fe%20Plan.odt\r\n", QStringLiteral("Straße Plan.odt")},
        {"file:///home/me/folder/", QStringLiteral("folder")},
        {"file:///home/me/a%2Fb", QStringLiteral("a/b")},
        {"file:///home/me/bad%FF", QStringLiteral("bad%FF")},
        {"file://", std::nullopt},
        {"\xFF\xFE", std::nullopt},
    };
    for (const auto &c : cases) {
        const auto content = classify({rep(T::fileURL, c.url)});
        ASSERT_TRUE(content) << c.url;
        EXPECT_EQ(content->kind, ContentKind::file);
        EXPECT_EQ(content->title, c.title) << c.url;
    }
}

TEST(Classification, RepresentationSizeLimits)
{
    const QByteArray largest(maxRepresentationByteCount, '\0');
    const QByteArray tooLarge(maxRepresentationByteCount + 1, '\0');
    EXPECT_FALSE(classify({rep(T::png, tooLarge)}));

    const auto kept = classify({rep(T::png, largest), rep(T::jpeg, tooLarge), text("x")});
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->byteSize, maxRepresentationByteCount + 1);
    ASSERT_EQ(kept->representations.size(), 2);
    EXPECT_EQ(kept->representations[1].uti, QString(T::plainText));
    EXPECT_EQ(kept->contentHash, contentHash({rep(T::png, largest), text("x")}));
}

TEST(Classification, PreviewCollapsesWhiteSpaceAndKeepsThreeHundredCharacters)
{
    EXPECT_EQ(collapsedPreview(u"  one\t two\n\n three\u2003 four \r\n"), QStringLiteral("one two three four"));
    EXPECT_EQ(collapsedPreview(u" \n\t "), QString());
    const QString word(1000, u'w');
    EXPECT_EQ(collapsedPreview(word), word.first(300));
    // Characters, not code units: each "é" here is two of them.
    QString accents;
    for (int i = 0; i < 400; ++i)
        accents += QStringLiteral("e\u0301");
    EXPECT_EQ(collapsedPreview(accents), accents.first(600));
    // The 300th character is a thumbs-up with a skin tone whose surrogate
    // pair straddles unit 4096.
    const QString straddling = u'e' + QString(3794, QChar(0x0301)) + QString(298, u'a')
                               + QString::fromUtf8("\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD") + u'b';
    EXPECT_EQ(collapsedPreview(straddling), straddling.chopped(1));
    // A huge text with a long run of white space before the cut.
    const QString spaced = QString(10, u'a') + QString(100000, u' ') + QString(500, u'b');
    EXPECT_EQ(collapsedPreview(spaced), QString(10, u'a') + u' ' + QString(289, u'b'));
}

TEST(Classification, TruncationKeepsWholeCharactersWithinTheByteLimit)
{
    const struct {
        QString text;
        qsizetype maxBytes;
        QString expected;
    } cases[] = {
        {QStringLiteral("abc"), 3, QStringLiteral("abc")},
        {QStringLiteral("abc"), 0, QString()},
        {QStringLiteral("a\u00e9"), 2, QStringLiteral("a")},
        {QStringLiteral("e\u0301x"), 2, QString()},
        {QStringLiteral("e\u0301x"), 3, QStringLiteral("e\u0301")},
        {QStringLiteral("a\r\nb"), 2, QStringLiteral("a")},
        {QString::fromUtf8("\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD"
                           "b"),
         7, QString()},
        {QString::fromUtf8("\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD"
                           "b"),
         8, QString::fromUtf8("\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(truncatedToUTF8ByteBoundary(c.text, c.maxBytes), c.expected) << c.text.toStdString();
}

TEST(Classification, StoredTextIsCutAtFourHundredThousandBytes)
{
    const auto ascii = classify({rep(T::plainText, QByteArray(400001, 'a'))});
    ASSERT_TRUE(ascii);
    EXPECT_EQ(ascii->characterCount, 400001);
    EXPECT_EQ(ascii->textContent->size(), 400000);

    const auto exact = classify({rep(T::plainText, QByteArray(399997, 'a') + "\xE2\x82\xAC")});
    ASSERT_TRUE(exact);
    EXPECT_EQ(exact->textContent->toUtf8().size(), 400000);

    // The limit falls inside a 4-byte emoji: it is left out whole.
    const QByteArray emoji = QByteArray(399998, 'a') + "\xF0\x9F\x98\x80" + "tail";
    const auto cut = classify({rep(T::plainText, emoji)});
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->textContent, QString(399998, u'a'));
    EXPECT_EQ(cut->characterCount, 399998 + 1 + 4);

    // A family emoji (several code points) straddling the limit goes whole too.
    const QByteArray family = QByteArray(399990, 'a')
                              + "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7"; // 18 bytes
    const auto familyCut = classify({rep(T::plainText, family)});
    ASSERT_TRUE(familyCut);
    EXPECT_EQ(familyCut->textContent, QString(399990, u'a'));
    EXPECT_EQ(familyCut->characterCount, 399991);
}

TEST(Classification, ContentHash)
{
    EXPECT_EQ(contentHash({text("abc")}),
              QStringLiteral("1bbed75dd5e741aefa76588346c1e60e6442d3ce7ca5d979e889a8fd5967d5f8"));
    EXPECT_EQ(contentHash({text("abc")}), Sha256Digest::hex("public.utf8-plain-textabc"));

    // Sorted by type, then by bytes (a proper prefix first), no separators.
    const QList<RawRepresentation> list{
        rep(T::png, "p"), {QStringLiteral("t"), "ab"}, {QStringLiteral("t"), "a"}, {QStringLiteral("t"), "\xFF"}};
    EXPECT_EQ(contentHash(list), Sha256Digest::hex("public.pngptatabt\xFF"));
    QList<RawRepresentation> reversed = list;
    std::reverse(reversed.begin(), reversed.end());
    EXPECT_EQ(contentHash(reversed), contentHash(list));
    // In that order already, one type text shared by a run of entries.
    const QString t = QStringLiteral("t");
    EXPECT_EQ(contentHash({rep(T::png, "p"), {t, "a"}, {t, "ab"}, {t, "\xFF"}}), contentHash(list));
    EXPECT_EQ(contentHash({{t, "a"}, {t, "ab"}, rep(T::png, "p"), {t, "\xFF"}}), contentHash(list));

    EXPECT_NE(contentHash({rep(T::rtf, "abc")}), contentHash({text("abc")}));
}

TEST(Classification, HostileInputStaysBounded)
{
    const char *invalid[] = {"\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xFF", "ab\xE2\x82", "\x80"};
    for (const char *bytes : invalid)
        EXPECT_FALSE(classify({text(bytes)})) << bytes;

    // Thousands of types, offered in any order, classify the same.
    QList<RawRepresentation> many;
    for (int i = 0; i < 5000; ++i)
        many.append({QStringLiteral("org.example.type-%1").arg(i), QByteArray::number(i % 7)});
    many.append(text("hello"));
    const auto content = classify(many);
    ASSERT_TRUE(content);
    EXPECT_EQ(content->kind, ContentKind::text);
    std::shuffle(many.begin(), many.end(), std::mt19937(7));
    EXPECT_EQ(classify(many)->contentHash, content->contentHash);

    // Embedded NULs and lone combining marks are ordinary text.
    const auto nul = classify({rep(T::plainText, QByteArray("\xCC\x81"
                                                            "a\0b",
                                                            5))});
    ASSERT_TRUE(nul);
    EXPECT_EQ(nul->characterCount, 4);
}

TEST(Classification, AFileListIsClassifiedWithoutCopyingIt)
{
    QList<RawRepresentation> files;
    for (int i = 0; i < 1000; ++i)
        files.append(rep(T::fileURL, "file:///home/someone/file-" + QByteArray::number(i)));
    const auto content = classify(files);
    ASSERT_TRUE(content);
    EXPECT_EQ(content->kind, ContentKind::file);
    EXPECT_TRUE(content->representations.isSharedWith(files));
    EXPECT_EQ(content->representations, files);

    // With one left out, the rest is kept in order.
    files.insert(500, rep(T::fileURL, ""));
    const auto fewer = classify(files);
    ASSERT_TRUE(fewer);
    EXPECT_EQ(fewer->representations.size(), 1000);
    EXPECT_EQ(fewer->contentHash, content->contentHash);
}

} // namespace
} // namespace quorin
