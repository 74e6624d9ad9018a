/*
 * Removes known tracking query parameters from a web address and unwraps search redirect links.
 * cleanURL checks that the text is an http or https address with parseWebAddress, and may follow a
 * "/url" redirect to its "url" or "q" target, recursing with one less depth. It then splits the
 * query into items, drops those whose decoded, lower-cased name is in the fixed name set, and
 * rebuilds the address. Nothing means "leave as is": the text is not an address, nothing was
 * removed, or the result equals the input. cleanedTrackingURLRepresentations applies this to the
 * first plain-text representation and reports whether it rewrote it.
 */
#include "Domain/TrackingParameters.h"

#include "Core/CaseMapping.h"
#include "Core/PercentEncoding.h"
#include "Core/RawUrl.h"
#include "Core/Utf8.h"
#include "Domain/PasteboardTypeID.h"

#include <QSet>

#include <algorithm>

namespace quorin {

namespace {

// Query parameter names that only serve tracking, in lower case.
const QSet<QString> &trackingParameterNames()
{
    // A function-local static filled by an immediately invoked lambda, so the set is built once,
    // on first call, with thread-safe initialisation. Entries are lower case because lookups use
    // the decoded, lower-cased name.
    static const QSet<QString> names = [] {
        static constexpr const char *list[] = {
            "utm_source",
            "utm_medium",
            "utm_campaign",
            "utm_term",
            "utm_content",
            "utm_id",
            "utm_name",
            "utm_reader",
            "utm_referrer",
            "utm_social",
            "utm_social-type",
            "utm_brand",
            "utm_pubreferrer",
            "utm_swu",
            "utm_viz_id",
            "gclid",
            "gclsrc",
            "dclid",
            "gbraid",
            "wbraid",
            "_ga",
            "_gl",
            "gad_source",
            "ga_source",
            "ga_medium",
            "ga_term",
            "ga_content",
            "ga_campaign",
            "ga_place",
            "fbclid",
            "fb_action_ids",
            "fb_action_types",
            "fb_source",
            "fb_ref",
            "fb_comment_id",
            "fbadid",
            "igshid",
            "ig_rid",
            "ig_mid",
            "msclkid",
            "mc_eid",
            "li_fat_id",
            "trk",
            "trkcampaign",
            "trkinfo",
            "lipi",
            "licu",
            "mc_cid",
            "_hsenc",
            "_hsmi",
            "__hssc",
            "__hstc",
            "__hsfp",
            "hsctatracking",
            "yclid",
            "ymclid",
            "_openstat",
            "twclid",
            "ref_src",
            "ref_url",
            "ttclid",
            "tt_medium",
            "tt_content",
            "rdt_cid",
            "$deep_link",
            "correlation_id",
            "ref_source",
            "share_id",
            "sc_campaign",
            "sc_channel",
            "sc_content",
            "sc_medium",
            "sc_outcome",
            "sc_geo",
            "sc_country",
            "sccid",
            "epik",
            "pp",
            "tag",
            "ascsubtag",
            "asc_campaign",
            "asc_refurl",
            "asc_source",
            "_encoding",
            "psc",
            "smid",
            "pf_rd_r",
            "pf_rd_p",
            "pf_rd_m",
            "pf_rd_s",
            "pf_rd_t",
            "pf_rd_i",
            "pd_rd_r",
            "pd_rd_w",
            "pd_rd_wg",
            "pd_rd_i",
            "ref_",
            "linkcode",
            "creative",
            "creativeasin",
            "feature",
            "kw",
            "si",
            "s_cid",
            "s_kwcid",
            "ef_id",
            "cmpid",
            "cid",
            "elqtrackid",
            "elqtrack",
            "assettype",
            "assetid",
            "recipientid",
            "campaignid",
            "siteid",
            "mkt_tok",
            "_kx",
            "__s",
            "vero_conv",
            "vero_id",
            "wickedid",
            "oly_anon_id",
            "oly_enc_id",
            "icid",
            "ito",
            "stm_source",
            "stm_medium",
            "stm_campaign",
            "stm_term",
            "stm_content",
            "guccounter",
            "guce_referrer",
            "guce_referrer_sig",
            "spm",
            "scm",
            "share_app_id",
            "share_iid",
            "share_link_id",
            "tracking_source",
            "_branch_match_id",
            "hmb_campaign",
            "hmb_medium",
            "hmb_source",
        };
        QSet<QString> set;
        for (const char *name : list)
            set.insert(QString::fromLatin1(name));
        return set;
    }();
    return names;
}

// Google's web-search hosts, whose "/url" links wrap the real target.
bool isRedirectHost(QStringView host)
{
    // The host must match one of these two names exactly, ignoring case, so other subdomains or
    // top-level domains are not unwrapped.
    const QString lower = host.toString().toLower();
    return lower == u"google.com" || lower == u"www.google.com";
}

bool isSchemeCharacter(QChar c, bool first)
{
    // Follows the URI scheme grammar: an ASCII letter first, then ASCII letters, digits, "+", "-"
    // or ".". A letter of another script fails.
    const char16_t u = c.unicode();
    const bool letter = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z');
    if (first)
        return letter;
    return letter || (u >= u'0' && u <= u'9') || u == u'+' || u == u'-' || u == u'.';
}

// Characters that cannot appear in an address as written: white space,
// controls and the ASCII characters RFC 3986 excludes. Letters of other
// scripts are allowed (addresses are often copied unencoded).
bool isForbiddenInAddress(QChar c)
{
    const char16_t u = c.unicode();
    // C0 controls, DEL and the C1 controls (0x7F to 0x9F), plus any character QChar::isSpace
    // reports.
    if (u < 0x20 || (u >= 0x7f && u <= 0x9f) || c.isSpace())
        return true;
    switch (u) {
    case u'"':
    case u'<':
    case u'>':
    case u'\\':
    case u'^':
    case u'`':
    case u'{':
    case u'|':
    case u'}':
        return true;
    default:
        return false;
    }
}

bool hasValidPort(const RawUrl &url)
{
    const std::optional<QString> port = url.port();
    if (!port)
        return true;
    // Only ASCII digits are allowed, because isDigit alone would also accept digits of other
    // scripts. A present but empty port passes, since the loop finds nothing to reject.
    for (const QChar c : *port) {
        if (!c.isDigit() || c.unicode() >= 0x80)
            return false;
    }
    return true;
}

// `text` split as an http or https address with a host, or nothing.
std::optional<RawUrl> parseWebAddress(QStringView text)
{
    // The cheap checks run first: a malformed percent escape or any forbidden character rejects
    // the whole text before it is split.
    if (text.isEmpty() || !hasValidPercentEscapes(text))
        return std::nullopt;
    for (const QChar c : text) {
        if (isForbiddenInAddress(c))
            return std::nullopt;
    }
    RawUrl url = RawUrl::split(text);
    if (!url.scheme)
        return std::nullopt;
    for (qsizetype i = 0; i < url.scheme->size(); ++i) {
        if (!isSchemeCharacter(url.scheme->at(i), i == 0))
            return std::nullopt;
    }
    // The scheme is compared case-insensitively, so "HTTPS" counts as https.
    const QString scheme = url.scheme->toLower();
    if (scheme != u"http" && scheme != u"https")
        return std::nullopt;
    if (url.host().isEmpty() || !hasValidPort(url))
        return std::nullopt;
    return url;
}

// One "name=value" piece of a query, as written.
struct QueryItem {
    // The whole piece is kept so that each kept item is rebuilt exactly as written. All three
    // fields are views into the query text and must not outlive it.
    QStringView raw;
    QStringView name;                 // percent-encoded, as written
    std::optional<QStringView> value; // absent without "="
};

QList<QueryItem> queryItems(QStringView query)
{
    QList<QueryItem> items;
    if (query.isEmpty())
        return items;
    // The separator is "&" and the value is everything after the first "=", so "a=b=c" has name
    // "a" and value "b=c". Empty pieces, as in "a=1&&b=2", become items with an empty name. Those
    // names are not in the set, so the empty pieces are kept when the query is rebuilt.
    for (const QStringView piece : query.tokenize(u'&')) {
        const qsizetype equals = piece.indexOf(u'=');
        if (equals < 0)
            items.append({piece, piece, std::nullopt});
        else
            items.append({piece, piece.first(equals), piece.sliced(equals + 1)});
    }
    return items;
}

// The item's name as the address means it: percent-decoded and lower-cased.
// Nothing for a name whose escapes are not UTF-8.
std::optional<QString> matchingName(const QueryItem &item)
{
    // Decoding before matching lets "utm%5Fsource" match, and lower-casing lets "UTM_Source"
    // match. When the name cannot be decoded, nothing is returned and cleanURL keeps the item.
    const std::optional<QString> decoded = percentDecodedText(item.name);
    if (!decoded)
        return std::nullopt;
    return lowercasedFull(*decoded);
}

// The first usable target of a redirect link: the "url" item, else the "q"
// item, whose value is an http or https address with a host.
std::optional<QString> redirectTarget(const QList<QueryItem> &items)
{
    // "url" is tried before "q", whatever their order in the query. Only the first item of each
    // name is looked at. A name moves on to the next one when its item has no "=", its value
    // cannot be decoded, or the trimmed value is no web address.
    for (const QStringView wanted : {QStringView(u"url"), QStringView(u"q")}) {
        const auto found = std::find_if(items.begin(), items.end(),
                                        [wanted](const QueryItem &item) { return matchingName(item) == wanted; });
        if (found == items.end() || !found->value)
            continue;
        const std::optional<QString> value = percentDecodedText(*found->value);
        if (!value)
            continue;
        const QString target = value->trimmed();
        if (parseWebAddress(target))
            return target;
    }
    return std::nullopt;
}

} // namespace

std::optional<QString> cleanURL(QStringView text, int depth)
{
    // White space around the text is ignored; the final comparison below is against this trimmed
    // form.
    const QStringView trimmed = text.trimmed();
    std::optional<RawUrl> url = parseWebAddress(trimmed);
    if (!url)
        return std::nullopt;
    // `query` owns the text that the QueryItem views point into, so it must stay alive as long as
    // `items`.
    const QString query = url->query.value_or(QString());
    const QList<QueryItem> items = queryItems(query);

    // Unwrapping needs depth 1 or more, a matching host and a decoded path of exactly "/url". The
    // target is cleaned recursively with one less depth. If that finds nothing to change, the bare
    // target is still returned, because unwrapping is itself a change. Without a usable target,
    // the redirect link falls through to ordinary parameter cleaning.
    if (depth >= 1 && isRedirectHost(url->host()) && percentDecodedText(url->path) == u"/url") {
        if (const std::optional<QString> target = redirectTarget(items)) {
            if (std::optional<QString> cleaned = cleanURL(*target, depth - 1))
                return cleaned;
            return target;
        }
    }

    // An address without a query, or with an empty one, has nothing to remove.
    if (items.isEmpty())
        return std::nullopt;
    // Example: the items "id=3" and "utm_source=x" keep only "id=3", so the rebuilt query is
    // "id=3".
    QStringList kept;
    for (const QueryItem &item : items) {
        const std::optional<QString> name = matchingName(item);
        // Items whose name cannot be decoded are kept, and so are all names not in the set. Kept
        // items keep their raw form, so their encoding is unchanged.
        if (!name || !trackingParameterNames().contains(*name))
            kept.append(item.raw.toString());
    }
    // When no item was removed, the result is no change.
    if (kept.size() == items.size())
        return std::nullopt;
    // When every item was a tracking parameter, the query is set to absent and not to an empty
    // string.
    url->query = kept.isEmpty() ? std::nullopt : std::optional<QString>(kept.join(u'&'));
    QString cleaned = url->toString();
    // A rebuilt address identical to the trimmed input also counts as no change.
    if (cleaned == trimmed)
        return std::nullopt;
    return cleaned;
}

std::optional<QString> cleanTrackingParameters(QStringView text)
{
    // redirectUnwrappingDepth limits how many nested redirect links are unwrapped.
    return cleanURL(text, redirectUnwrappingDepth);
}

CleanedRepresentations cleanedTrackingURLRepresentations(const QList<RawRepresentation> &representations)
{
    // Only the first plain-text representation is examined. The returned flag is true only when
    // its bytes were actually replaced with the cleaned address.
    for (qsizetype i = 0; i < representations.size(); ++i) {
        if (representations[i].uti != PasteboardTypeID::plainText)
            continue;
        const std::optional<QString> text = decodeUtf8Strict(representations[i].data);
        if (!text)
            return {representations, false};
        const std::optional<QString> cleaned = cleanURL(*text, redirectUnwrappingDepth);
        if (!cleaned)
            return {representations, false};
        QList<RawRepresentation> rewritten = representations;
        rewritten[i].data = cleaned->toUtf8();
        return {rewritten, true};
    }
    return {representations, false};
}

} // namespace quorin
