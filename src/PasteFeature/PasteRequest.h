#pragma once

#include "Core/ID.h"
#include "Domain/ClipboardItem.h"
#include "Domain/TextTransform.h"
#include "Domain/ValueHash.h"
#include "PasteFeature/URLCleaningMode.h"
#include "Settings/PasteMode.h"

#include <QString>

#include <optional>

namespace quorin {

// One paste of a history item: plain text only or not, copy only or Ctrl+V
// into the active window, an optional transform of the text, an optional text
// pasted instead of the item's contents, and the link-cleaning mode.
struct PasteRequest {
    ID<ClipboardItem> itemID;
    bool plainTextOnly = false;
    PasteMode mode = PasteMode::directPaste;
    std::optional<TextTransform> transform;
    std::optional<QString> replacementText;
    URLCleaningMode urlCleaning = URLCleaningMode::automatic;

    friend bool operator==(const PasteRequest &, const PasteRequest &) = default;
};

inline size_t qHash(const PasteRequest &request, size_t seed = 0)
{
    return hashFields(seed, request.itemID, request.plainTextOnly, int(request.mode), request.transform,
                      request.replacementText, request.urlCleaning);
}

} // namespace quorin
