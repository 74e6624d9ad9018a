#pragma once

#include "Domain/ClipboardItem.h"
#include "Domain/Interpretation/Interpretation.h"
#include "Domain/ValueHash.h"

#include <QList>
#include <QString>

#include <optional>

namespace quorin {

// The page the conversion-details window shows for one item: where it came
// from, its text, the reading's headline and kind, the values the user can
// copy and paste, and how many there are.
struct ConversionDetailPresentation {
    // The window's title: "<reading's title> Details".
    QString title;
    // "Interpreted from " and the item's kind ("Text", "Rich Text", ...).
    QString sourceDescription;
    // The item's text as stored; else its preview; else its title; else empty.
    QString originalText;
    QString headline;
    InterpretationKind kind;
    // The reading's actionable values.
    QList<InterpretationValue> values;
    // "0 results", "1 result", "12 results".
    QString resultCountText;
    std::optional<QString> notice;

    static ConversionDetailPresentation make(const ClipboardItem &item, const Interpretation &interpretation);

    friend bool operator==(const ConversionDetailPresentation &, const ConversionDetailPresentation &) = default;
};

inline size_t qHash(const ConversionDetailPresentation &page, size_t seed = 0)
{
    return hashFields(seed, page.title, page.sourceDescription, page.originalText, page.headline, page.kind,
                      page.values, page.resultCountText, page.notice);
}

} // namespace quorin
