/*
 * Turns a typed search string into free words plus optional filters, and turns free text into an
 * FTS5 match expression. parseSearchQuery splits the query with whitespaceTokens, sends each
 * "key:value" token to the matching small parser (kind, pinned or date), and keeps the token as a
 * free word when no parser accepts it. Date filters are resolved against the caller's `now` and
 * Calendar, so the same query can give different instants on different days. qHash covers the same
 * six fields that the defaulted equality compares.
 */
#include "Domain/StructuredSearch.h"

#include "Core/CNumber.h"
#include "Core/Calendar.h"
#include "Core/CaseMapping.h"
#include "Domain/ValueHash.h"

#include <QStringList>

namespace quorin {

namespace {

// Tokens separated by white space (every Unicode White_Space character, line
// breaks included); no empty tokens.
QList<QStringView> whitespaceTokens(QStringView text)
{
    QList<QStringView> tokens;
    qsizetype start = -1;
    // The loop runs one step past the end so that i == text.size() acts as a final separator and
    // flushes a token that reaches the end. While `start` is -1, the loop is not inside a token.
    // Example: "a  bc" appends "a" at i=1, skips the second space, and appends "bc" at i=5.
    for (qsizetype i = 0; i <= text.size(); ++i) {
        const bool space = i == text.size() || text[i].isSpace();
        if (space && start >= 0) {
            tokens.append(text.sliced(start, i - start));
            start = -1;
        } else if (!space && start < 0) {
            start = i;
        }
    }
    return tokens;
}

std::optional<ContentKind> kindFilter(const QString &value)
{
    // Values arrive already lower-cased from parseSearchQuery, and "rich" is accepted as a short
    // form of "richtext". An unknown name gives nothing, so the token stays a free word.
    if (value == u"text")
        return ContentKind::text;
    if (value == u"richtext" || value == u"rich")
        return ContentKind::richText;
    if (value == u"image")
        return ContentKind::image;
    if (value == u"link")
        return ContentKind::link;
    if (value == u"file")
        return ContentKind::file;
    if (value == u"color")
        return ContentKind::color;
    return std::nullopt;
}

std::optional<bool> pinnedFilter(const QString &value)
{
    if (value == u"pinned")
        return true;
    if (value == u"unpinned" || value == u"notpinned")
        return false;
    return std::nullopt;
}

std::optional<QDateTime> startOfDayBefore(qint64 days, const QDateTime &now, const Calendar &calendar)
{
    // When the calendar cannot step back that many days, no date results, and the filter token
    // falls back to free text.
    const std::optional<QDateTime> day = calendar.addingDays(now, -days);
    if (!day)
        return std::nullopt;
    return calendar.startOfDay(*day);
}

// "today", "yesterday", "<N>d", "<N>w" or "<year>-<month>-<day>": the first
// instant of that day.
std::optional<QDateTime> dateFilter(const QString &value, const QDateTime &now, const Calendar &calendar)
{
    if (value == u"today")
        return calendar.startOfDay(now);
    if (value == u"yesterday")
        return startOfDayBefore(1, now, calendar);

    // Relative forms: "3d" means three days back and "2w" means fourteen. The suffix is chopped
    // and the rest must parse as a non-negative integer, so "-1d" is refused. "0d" gives the start
    // of today.
    if (value.endsWith(u'd') || value.endsWith(u'w')) {
        const std::optional<qint64> count = parseInt64(QStringView(value).chopped(1));
        if (!count || *count < 0)
            return std::nullopt;
        qint64 days = *count;
        // Weeks are multiplied by 7 with an overflow check. A count such as 2000000000000000000
        // parses, but times 7 it exceeds qint64, so the token gives no date instead of a wrapped
        // day count.
        if (value.endsWith(u'w') && __builtin_mul_overflow(*count, 7, &days))
            return std::nullopt;
        return startOfDayBefore(days, now, calendar);
    }

    // Absolute form: exactly three dash-separated parts with a four-character year. The lengths of
    // month and day are not checked here, and this function passes the three numbers to
    // calendar.startOfDay unchecked.
    const QList<QStringView> parts = QStringView(value).split(u'-');
    if (parts.size() != 3 || parts[0].size() != 4)
        return std::nullopt;
    const std::optional<qint64> year = parseInt64(parts[0]);
    const std::optional<qint64> month = parseInt64(parts[1]);
    const std::optional<qint64> day = parseInt64(parts[2]);
    if (!year || !month || !day)
        return std::nullopt;
    return calendar.startOfDay(*year, *month, *day);
}

} // namespace

size_t qHash(const StructuredSearch &search, size_t seed)
{
    return hashFields(seed, search.freeText, search.kind, search.appBundleFragment, search.pinned, search.before,
                      search.after);
}

StructuredSearch parseSearchQuery(QStringView query, const QDateTime &now, const Calendar &calendar)
{
    StructuredSearch search;
    QStringList freeWords;
    for (const QStringView token : whitespaceTokens(query)) {
        const qsizetype colon = token.indexOf(u':');
        if (colon < 0) {
            freeWords.append(token.toString());
            continue;
        }
        // Only the text before the first colon is the key, so "app:a:b" has key "app" and value
        // "a:b". The key is lower-cased, so "TYPE:image" also works.
        const QString key = lowercasedFull(token.first(colon));
        const QString value = token.sliced(colon + 1).toString();
        bool used = false;
        // An empty value ("type:") or an unknown key never sets a filter. `used` then stays false
        // and the whole token, colon included, returns to the free words as typed.
        if (!value.isEmpty()) {
            if (key == u"type") {
                // The assignment inside the condition records whether the value was recognised. A
                // filter is only assigned on success, so a refused value leaves an earlier filter
                // of the same key in place.
                if (const auto kind = kindFilter(lowercasedFull(value)); (used = kind.has_value()))
                    search.kind = kind;
            } else if (key == u"app") {
                // Any non-empty value is accepted for "app", so this key never falls back to free
                // text.
                search.appBundleFragment = lowercasedFull(value);
                used = true;
            } else if (key == u"is") {
                if (const auto pinned = pinnedFilter(lowercasedFull(value)); (used = pinned.has_value()))
                    search.pinned = pinned;
            } else if (key == u"before") {
                if (const auto date = dateFilter(lowercasedFull(value), now, calendar); (used = date.has_value()))
                    search.before = date;
            } else if (key == u"after") {
                if (const auto date = dateFilter(lowercasedFull(value), now, calendar); (used = date.has_value()))
                    search.after = date;
            }
        }
        if (!used)
            freeWords.append(token.toString());
    }
    search.freeText = freeWords.join(u' ');
    return search;
}

std::optional<QString> ftsQuery(QStringView text)
{
    const QList<QStringView> tokens = whitespaceTokens(text);
    if (tokens.isEmpty())
        return std::nullopt;
    QString expression;
    // Example: `say "hi" now` becomes `"say" """hi""" "now"*`. Each word is quoted and its inner
    // quotes are doubled.
    for (const QStringView token : tokens) {
        if (!expression.isEmpty())
            expression += u' ';
        expression += u'"';
        expression += token.toString().replace(u'"', QStringLiteral("\"\""));
        expression += u'"';
    }
    // The star follows the last closing quote, so only the final phrase is a prefix match.
    expression += u'*';
    return expression;
}

} // namespace quorin
