#pragma once

#include "Domain/ClipboardItem.h"

#include <QList>
#include <QString>

#include <optional>

namespace quorin {

// Narrows the panel's strip to the items of one source application, or to
// every other item.
struct SourceFilter {
    // The application's identifier; nothing stands for the items without a
    // recorded source.
    std::optional<QString> sourceBundleID;
    // Keep every item but that application's.
    bool inverted = false;

    // Whether `item` stays: its source equals the filter's (two absent
    // sources are equal) unless the filter is inverted.
    bool keeps(const ClipboardItem &item) const { return (item.sourceBundleID == sourceBundleID) != inverted; }

    friend bool operator==(const SourceFilter &, const SourceFilter &) = default;
};

// The items that `filter` keeps, in order; all of them without a filter.
QList<ClipboardItem> applySourceFilter(const QList<ClipboardItem> &items, const std::optional<SourceFilter> &filter);

} // namespace quorin
