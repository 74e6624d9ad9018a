#include "ClientsLive/Web/LinkPageParser.h"

#include "Core/Graphemes.h"
#include "support/LinkPages.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

namespace quorin {
namespace {

const QUrl base(QStringLiteral("https://www.example.com/articles/page.html"));

LinkMetadata parsed(const QString &html, const QUrl &baseURL = base)
{
    return parseLinkMetadata(html, baseURL).value_or(LinkMetadata{});
}

std::optional<QString> text(const char *value)
{
    return QString::fromUtf8(value);
}

TEST(LinkPageParser, FieldsComeFromTheirKeysInOrder)
{
    const LinkMetadata metadata = parsed(QStringLiteral(R"(<html><head>
        <title>Element title</title>
        <meta name="twitter:title" content="Twitter title">
        <meta property="og:title" content="Open Graph title">
        <meta name="description" content="Plain description">
        <meta name="twitter:description" content="Twitter description">
        <meta property="og:site_name" content="Example">
        <meta name="twitter:image" content="https://cdn.example.com/twitter.png">
        <meta property="og:image" content="/images/og.png">
        </head></html>)"));
    EXPECT_EQ(metadata.title, text("Open Graph title"));
    EXPECT_EQ(metadata.description, text("Twitter description"));
    EXPECT_EQ(metadata.siteName, text("Example"));
    // Relative to the final page address: its scheme and host.
    EXPECT_EQ(metadata.imageURL, text("https://www.example.com/images/og.png"));
}

TEST(LinkPageParser, TitleFallsBackToTwitterThenToTheTitleElement)
{
    EXPECT_EQ(parsed(QStringLiteral(R"(<meta name="twitter:title" content="T"><title>E</title>)")).title, text("T"));
    // Any case of the tag name; a line break inside becomes one space.
    EXPECT_EQ(parsed(QStringLiteral("<TITLE lang=en>First\n   line</Title><title>Second</title>")),
              (LinkMetadata{text("First line"), {}, {}, {}}));
    // An empty og:title is no title: the next key is tried.
    EXPECT_EQ(
        parsed(QStringLiteral(R"(<meta property="og:title" content="  "><meta name="twitter:title" content="B">)"))
            .title,
        text("B"));
}

TEST(LinkPageParser, TheFirstUsableTagOfAKeyWins)
{
    EXPECT_EQ(
        parsed(QStringLiteral(R"(<meta property="og:title" content="One"><meta property="og:title" content="Two">)"))
            .title,
        text("One"));
    EXPECT_EQ(parsed(QStringLiteral(R"(<meta property="og:title" content=""><meta property="og:title" content="Two">)"))
                  .title,
              text("Two"));
    EXPECT_EQ(parsed(QStringLiteral(R"(<meta property="og:title"><meta property="OG:TITLE" content="Two">)")).title,
              text("Two"));
}

TEST(LinkPageParser, AttributeForms)
{
    struct Case {
        const char *html;
        std::optional<QString> title;
    };
    const Case cases[] = {
        {R"(<meta property='og:title' content='Single quoted'>)", text("Single quoted")},
        {R"(<meta property=og:title content=Unquoted>)", text("Unquoted")},
        {R"(<META PROPERTY="og:title" CONTENT="Capitals">)", text("Capitals")},
        {R"(<meta property = "og:title"   content =  "Spaced">)", text("Spaced")},
        {R"(<meta property="og:title" content="first" content="later">)", text("later")},
        {R"(<meta property="og:title" name="other" content="property wins">)", text("property wins")},
        {R"(<meta property="og:title" content='it"s'>)", text("it\"s")},
        {R"(<meta data-x=1 property="og:title" content="after others">)", text("after others")},
        // The tag ends at the first ">", inside the quotes: no content.
        {R"(<meta property="og:title" content="a > b">)", std::nullopt},
        // Neither property nor name.
        {R"(<meta itemprop="og:title" content="x">)", std::nullopt},
        // Not a meta tag.
        {R"(<metadata property="og:title" content="x">)", std::nullopt},
    };
    for (const Case &c : cases) {
        const std::optional<LinkMetadata> metadata = parseLinkMetadata(QString::fromUtf8(c.html), base);
        EXPECT_EQ(metadata ? metadata->title : std::nullopt, c.title) << c.html;
    }
    // The property tag set the twitter title; the name was ignored.
    EXPECT_EQ(parsed(QStringLiteral(R"(<meta name="og:title" property="twitter:title" content="by property">)")).title,
              text("by property"));
}

TEST(LinkPageParser, ValuesAreDecodedOnceAndCollapsed)
{
    const struct {
        const char *written;
        const char *shown;
    } cases[] = {
        // One pass: a reference that spells another stays that text.
        {"   A &amp;amp; B  ", "A &amp; B"},
        {"&amp;lt;b&amp;gt;", "&lt;b&gt;"},
        {"&LT;b&gt; &QUOT;q&quot; &#39;s&apos; x&nbsp;y", "<b> \"q\" 's' x y"},
        {"Caf&#233; &#x27;n&#X27; &#x1F600; &#0233;", "Caf\u00e9 'n' \U0001F600 \u00e9"},
        // References that name no character become U+FFFD; broken ones stay.
        {"&#0; &#xD800; &#x110000; &#99999999999;", "\ufffd \ufffd \ufffd \ufffd"},
        {"&#; &#x; &#12a; &#233 AT&T;", "&#; &#x; &#12a; &#233 AT&T;"},
    };
    for (const auto &[written, shown] : cases) {
        const QString page =
            QStringLiteral(R"(<meta property="og:title" content="%1">)").arg(QString::fromUtf8(written));
        EXPECT_EQ(parsed(page).title, text(shown)) << written;
        const QString titled = QStringLiteral("<title>%1</title>").arg(QString::fromUtf8(written));
        EXPECT_EQ(parsed(titled).title, text(shown)) << written;
    }
    EXPECT_EQ(parsed(QStringLiteral("<meta property=\"og:title\" content=\"a\u00a0\u2003b\u2028\tc\">")).title,
              text("a b c"));
}

TEST(LinkPageParser, NamedReferencesAreReadAsHtmlReadsThem)
{
    const struct {
        const char *written;
        // In a meta tag's content, and in the title element where it differs.
        const char *inAttribute;
        const char *inElement = nullptr;
    } cases[] = {
        {"Quorin &mdash; notes", "Quorin — notes"},
        {"Cr&egrave;me br&ucirc;l&eacute;e &ndash; &hellip;&rsquo;", "Crème brûlée – …’"},
        // Names keep their case; the longest name, two characters, astral.
        {"&Eacute;cole &EACUTE;", "École &EACUTE;"},
        {"&CounterClockwiseContourIntegral; &NotNestedGreaterGreater; &bopf;", "∳ ⪢̸ 𝕓"},
        // The older names are read without their ";" too...
        {"caf&eacute au lait &amp co &lt", "café au lait & co <"},
        // ...but not before "=", a letter or a digit in an attribute.
        {"?a=1&copy=2 &copy2024 &notit;", "?a=1&copy=2 &copy2024 &notit;", "?a=1©=2 ©2024 ¬it;"},
        {"&notin; &not;in", "∉ ¬in"},
        // A newer name needs its ";"; an unknown one stays as written.
        {"&mdash &unknownname; &mdashes; &; & x", "&mdash &unknownname; &mdashes; &; & x"},
        // Numeric references, and one pass over both.
        {"&#8212; &#x2014; &amp;mdash; &#38;eacute;", "— — &mdash; &eacute;"},
    };
    for (const auto &c : cases) {
        const QString written = QString::fromUtf8(c.written);
        EXPECT_EQ(parsed(QStringLiteral(R"(<meta property="og:title" content="%1">)").arg(written)).title,
                  text(c.inAttribute))
            << c.written;
        EXPECT_EQ(parsed(QStringLiteral("<title>%1</title>").arg(written)).title,
                  text(c.inElement ? c.inElement : c.inAttribute))
            << c.written;
    }
    // Descriptions and site names are decoded the same way.
    const LinkMetadata metadata = parsed(QStringLiteral(
        R"(<meta name="description" content="Caf&eacute; &middot; bar"><meta property="og:site_name" content="A&mdash;B">)"));
    EXPECT_EQ(metadata.description, text("Café · bar"));
    EXPECT_EQ(metadata.siteName, text("A—B"));
}

TEST(LinkPageParser, LimitsCountUserPerceivedCharacters)
{
    const QString longDescription(1500, u'd');
    const QString longSite(200, u's');
    const LinkMetadata metadata =
        parsed(QStringLiteral(R"(<meta name="description" content="%1"><meta property="og:site_name" content="%2">)")
                   .arg(longDescription, longSite));
    EXPECT_EQ(metadata.description, QString(1000, u'd'));
    EXPECT_EQ(metadata.siteName, QString(120, u's'));

    // A combining sequence is one character: the 1000th is kept whole.
    const QString accented = QString(999, u'x') + QStringLiteral("e\u0301") + QStringLiteral("tail");
    const std::optional<QString> cut =
        parsed(QStringLiteral(R"(<meta name="description" content="%1">)").arg(accented)).description;
    ASSERT_TRUE(cut);
    EXPECT_EQ(graphemeCount(*cut), 1000);
    EXPECT_TRUE(cut->endsWith(QStringLiteral("e\u0301")));

    // No trimming after the cut: a space at the limit stays.
    const std::optional<QString> spaced = normalizedMetaText(QString(299, u'a') + QStringLiteral(" b"), 300);
    EXPECT_EQ(spaced, QString(299, u'a') + u' ');
    EXPECT_EQ(normalizedMetaText(std::nullopt, 10), std::nullopt);
    EXPECT_EQ(normalizedMetaText(QStringLiteral(" \n\t "), 10), std::nullopt);
}

TEST(LinkPageParser, TheImageMustResolveToAPublicAddress)
{
    // A refused image gives none; the next key is not tried.
    const LinkMetadata refused = parsed(QStringLiteral(
        R"(<meta property="og:image" content="http://127.0.0.1/x.png"><meta name="twitter:image" content="https://cdn.example.com/t.png">)"));
    EXPECT_EQ(refused.imageURL, std::nullopt);
    EXPECT_EQ(
        parsed(
            QStringLiteral(
                R"(<meta property="og:image:secure_url" content="//cdn.example.com/s.png"><meta property="og:image" content="/o.png">)"))
            .imageURL,
        text("https://cdn.example.com/s.png"));
    EXPECT_EQ(parsed(QStringLiteral(R"(<meta property="og:image" content="pic.png">)")).imageURL,
              text("https://www.example.com/articles/pic.png"));
    EXPECT_EQ(parsed(QStringLiteral(R"x(<meta property="og:image" content="javascript:alert(1)">)x")).imageURL,
              std::nullopt);
    EXPECT_EQ(parsed(QStringLiteral(R"(<meta property="og:image" content="http://printer.local/a.png">)")).imageURL,
              std::nullopt);
}

TEST(LinkPageParser, NothingWithoutAnyField)
{
    EXPECT_EQ(parseLinkMetadata(QStringLiteral("<html><body>No head</body></html>"), base), std::nullopt);
    EXPECT_EQ(parseLinkMetadata(QString(), base), std::nullopt);
    EXPECT_EQ(parseLinkMetadata(QStringLiteral(R"(<meta property="og:image" content="http://10.0.0.1/a.png">)"), base),
              std::nullopt);
    EXPECT_EQ(parseLinkMetadata(QStringLiteral("<title>Only a title</title>"), base),
              (LinkMetadata{text("Only a title"), {}, {}, {}}));
}

TEST(LinkPageParser, InvalidUtf8ArrivesAsReplacementCharacters)
{
    const QString html = QString::fromUtf8("<title>Caf\xc3\xa9 \xff\xfe ok</title>");
    EXPECT_EQ(parsed(html).title, QStringLiteral("Café \ufffd\ufffd ok"));
    // A text that is not valid UTF-16 is repaired the same way.
    const QString unpaired = QStringLiteral("<title>a") + QChar(0xd800) + QStringLiteral("b</title>");
    EXPECT_EQ(parsed(unpaired).title, QStringLiteral("a\ufffdb"));
}

TEST(LinkPageParser, LargeAndPathologicalPagesParse)
{
    namespace Pages = testing::LinkPages;
    EXPECT_EQ(parsed(Pages::manyMetaTags()),
              (LinkMetadata{text("The & title"), text("A description of the page."),
                            text("https://www.example.com/images/cover.png"), text("Example")}));
    // Unclosed meta tags give nothing; with one ">" at the very end they are
    // one tag.
    const QString unclosed = Pages::unclosedMetaTags();
    EXPECT_EQ(parseLinkMetadata(unclosed, base), std::nullopt);
    EXPECT_EQ(parsed(unclosed + u'>').title, text("x"));
    EXPECT_EQ(parseLinkMetadata(Pages::unclosedTitle(), base), std::nullopt);
    EXPECT_EQ(parseLinkMetadata(Pages::titleStarts(), base), std::nullopt);
    EXPECT_EQ(parsed(Pages::longAttributeName()).title, text("kept"));
    // A value of a mebibyte is cut at the title's limit.
    EXPECT_EQ(
        parsed(QStringLiteral("<meta property=\"og:title\" content=\"%1\">").arg(QString(1024 * 1024, u'a'))).title,
        QString(300, u'a'));
}

} // namespace
} // namespace quorin
