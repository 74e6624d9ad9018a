#include "Domain/TrackingParameters.h"
#include "Domain/PasteboardTypeID.h"

#include <gtest/gtest.h>

namespace quorin {
namespace {

constexpr auto none = std::nullopt;

struct CleaningCase {
    const char16_t *input;
    std::optional<const char16_t *> expected;
};

void expectCleaning(std::initializer_list<CleaningCase> cases)
{
    for (const CleaningCase &c : cases) {
        const QString input = QString::fromUtf16(c.input);
        const std::optional<QString> expected =
            c.expected ? std::optional(QString::fromUtf16(*c.expected)) : std::nullopt;
        EXPECT_EQ(cleanTrackingParameters(input), expected) << input.toStdString();
    }
}

// `url` as the value of a query parameter.
QString encoded(const QString &url)
{
    return QString::fromLatin1(url.toUtf8().toPercentEncoding());
}

TEST(TrackingParameters, RemovesTrackingNamesAndKeepsEverythingElseAsWritten)
{
    expectCleaning({
        {u"https://example.com/a?id=7&utm_source=news&b=2#top", u"https://example.com/a?id=7&b=2#top"},
        {u"https://example.com/?utm_source=a&fbclid=b", u"https://example.com/"},
        {u"https://example.com/?utm_source=a#frag", u"https://example.com/#frag"},
        {u"https://example.com/?UTM_Source=a&ref=1", u"https://example.com/?ref=1"},
        {u"https://example.com/?ref_=nav&ref_id=3", u"https://example.com/?ref_id=3"},
        // Names match after percent-decoding; kept parameters keep their escapes byte for byte.
        {u"https://example.com/?q=a%26b%2Bc+d&utm%5Fsource=x&x=%e2%82%ac",
         u"https://example.com/?q=a%26b%2Bc+d&x=%e2%82%ac"},
        {u"HTTPS://User@Example.COM:8443/P%41th?A=1&gclid=2", u"HTTPS://User@Example.COM:8443/P%41th?A=1"},
        {u"  https://example.com/?utm_medium=x&a  \n", u"https://example.com/?a"},
        {u"http://[::1]:8080/?si=abc&v=1", u"http://[::1]:8080/?v=1"},
        {u"https://de.example.org/wiki/K\u00f6ln?utm_term=x", u"https://de.example.org/wiki/K\u00f6ln"},
        // Nothing to clean.
        {u"https://example.com/?a=1&b=2", none},
        {u"https://example.com/path", none},
        {u"https://example.com/?", none},
        {u"  https://example.com/?a=1  ", none},
        // Not an http or https address.
        {u"just some words", none},
        {u"mailto:someone@example.com?utm_source=x", none},
        {u"ftp://example.com/?utm_source=x", none},
        {u"example.com/?utm_source=x", none},
        {u"http:///path?utm_source=x", none},
        {u"https://example.com/?utm_source=x and more words", none},
        {u"https://example.com/?utm_source=%zz", none},
        {u"https://example.com:80a/?utm_source=x", none},
    });
}

TEST(TrackingParameters, UnwrapsSearchRedirectLinks)
{
    const QString target = u"https://example.com/page?id=1&utm_source=google"_qs;
    const QString clean = u"https://example.com/page?id=1"_qs;
    const auto redirect = [](const QString &query) { return u"https://www.google.com/url?"_qs + query; };

    EXPECT_EQ(cleanTrackingParameters(redirect(u"sa=t&url="_qs + encoded(target) + u"&ved=1"_qs)), clean);
    EXPECT_EQ(cleanTrackingParameters(redirect(u"url="_qs + encoded(clean))), clean);
    EXPECT_EQ(cleanTrackingParameters(u"http://GOOGLE.com/url?q="_qs + encoded(clean)), clean);
    // An unusable "url" item falls back to "q"; only the first "url" item counts.
    for (const QString &url :
         {u"url=&"_qs, u""_qs, u"url=ftp%3A%2F%2Fx&"_qs, u"url=notaurl&url=https%3A%2F%2Fo.example&"_qs})
        EXPECT_EQ(cleanTrackingParameters(redirect(url + u"q="_qs + encoded(clean))), clean) << url.toStdString();
    // Without a usable target the link is cleaned like any other address.
    EXPECT_EQ(cleanTrackingParameters(redirect(u"url=nothing&utm_source=x"_qs)), redirect(u"url=nothing"_qs));
    EXPECT_EQ(cleanTrackingParameters(redirect(u"url=nothing"_qs)), none);
    // Only Google's own hosts and exactly the path "/url".
    for (const QString &link : {u"https://www.google.com/url/?url="_qs, u"https://www.google.com/URL?url="_qs,
                                u"https://news.google.com/url?url="_qs, u"https://example.com/url?url="_qs})
        EXPECT_EQ(cleanTrackingParameters(link + encoded(clean)), none) << link.toStdString();
}

TEST(TrackingParameters, UnwrapsAtMostFourNestedRedirects)
{
    const QString innermost = u"https://example.com/?keep=1"_qs;
    QString link = innermost;
    QList<QString> levels{link};
    for (int i = 0; i < 5; ++i) {
        link = u"https://www.google.com/url?url="_qs + encoded(link) + (i == 4 ? u""_qs : u"&utm_source=x"_qs);
        levels.prepend(link);
    }
    // levels[0] is five links deep; four are unwrapped, leaving the fifth (with
    // its own tracking parameter removed).
    ASSERT_TRUE(levels[4].endsWith(u"&utm_source=x"));
    EXPECT_EQ(cleanTrackingParameters(levels[0]), levels[4].chopped(QStringLiteral("&utm_source=x").size()));
    EXPECT_EQ(cleanTrackingParameters(levels[1]), innermost);
}

TEST(TrackingParameters, CleansOnlyTheFirstPlainTextRepresentation)
{
    const RawRepresentation html{QString(PasteboardTypeID::html), "<a href=\"https://e.com/?utm_source=x\">e</a>"};
    const RawRepresentation link{QString(PasteboardTypeID::plainText), "https://e.com/?utm_source=x&a=1"};
    const RawRepresentation second{QString(PasteboardTypeID::plainText), "https://e.com/?utm_source=y"};

    const CleanedRepresentations cleaned = cleanedTrackingURLRepresentations({html, link, second});
    EXPECT_TRUE(cleaned.didClean);
    EXPECT_EQ(cleaned.representations,
              QList<RawRepresentation>({html, {QString(PasteboardTypeID::plainText), "https://e.com/?a=1"}, second}));

    const QList<RawRepresentation> untouched[] = {
        {html},
        {{QString(PasteboardTypeID::plainText), "https://e.com/?a=1"}, second},
        {{QString(PasteboardTypeID::plainText), "https://e.com/?utm_source=\xff"}},
    };
    for (const QList<RawRepresentation> &representations : untouched) {
        const CleanedRepresentations result = cleanedTrackingURLRepresentations(representations);
        EXPECT_FALSE(result.didClean);
        EXPECT_EQ(result.representations, representations);
    }
}

} // namespace
} // namespace quorin
