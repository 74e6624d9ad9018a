#pragma once

#include <QString>

namespace quorin {

// One previewed file and the title the preview window shows for it.
struct QuickLookItem {
    // Local path; the file may not exist.
    QString path;
    QString title;

    friend bool operator==(const QuickLookItem &, const QuickLookItem &) = default;
};

} // namespace quorin
