#pragma once

#include "Domain/ContentKind.h"

#include <QDateTime>
#include <QString>
#include <QStringView>

#include <optional>

namespace quorin {

class Calendar;

// A search query parsed into free text and filters.
struct StructuredSearch {
    // The words that are not filters, as typed, joined by single spaces.
    QString freeText;
    std::optional<ContentKind> kind;
    // A fragment of the source application's identifier, in lower case.
    std::optional<QString> appBundleFragment;
    // True: only items on a pinboard; false: only items on none.
    std::optional<bool> pinned;
    // Only items last copied before this instant.
    std::optional<QDateTime> before;
    // Only items last copied at or after this instant.
    std::optional<QDateTime> after;

    // Whether any filter is set (free text does not count).
    bool hasFilters() const { return kind || appBundleFragment || pinned || before || after; }

    friend bool operator==(const StructuredSearch &, const StructuredSearch &) = default;
};

size_t qHash(const StructuredSearch &search, size_t seed = 0);

// Splits `query` at white space into free words and filters: "type:image",
// "app:firefox", "is:pinned"/"is:unpinned", "before:DATE", "after:DATE", where
// DATE is "today", "yesterday", "3d", "2w" or "2024-03-07" and names the first
// instant of that day in `calendar`'s time zone, counted from `now`. Keys and
// these values are case-insensitive. A token that is no usable filter stays a
// free word exactly as typed; a later filter of one key replaces an earlier one.
StructuredSearch parseSearchQuery(QStringView query, const QDateTime &now, const Calendar &calendar);

// The FTS5 match expression for free text: each word one quoted phrase (inner
// quotes doubled), the last one a prefix ("*"), all of them required. Nothing
// when the text holds no word.
std::optional<QString> ftsQuery(QStringView text);

} // namespace quorin
