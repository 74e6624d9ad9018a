#pragma once

#include <QString>

// Pages of 1.5 MiB for the link-preview parser's tests and benchmarks.
namespace quorin::testing::LinkPages {

// The size the page fetch reads at most.
inline constexpr qsizetype size = 1536 * 1024;

// An ordinary head grown large: tens of thousands of meta tags of every kind
// the parser reads and ignores, the useful ones near the end.
QString manyMetaTags();
// "<meta" attributes without a single ">" anywhere.
QString unclosedMetaTags();
// A "<title>" that never closes.
QString unclosedTitle();
// Thousands of "<title" starts, closed once at the very end.
QString titleStarts();
// One meta tag whose first attribute name is a mebibyte long.
QString longAttributeName();

} // namespace quorin::testing::LinkPages
