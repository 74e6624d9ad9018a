#pragma once

// Long file lists, as a file manager copies them, for the benchmarks.

#include "Domain/RawCapture.h"
#include "Platform/X11/X11ClipboardMapping.h"

#include <QByteArray>

#include <optional>
#include <utility>

namespace quorin::bench {

// A text/uri-list of `count` files of about 60 bytes each.
inline QByteArray uriList(qint64 count, quint64 serial)
{
    QByteArray list;
    list.reserve(count * 64);
    for (qint64 i = 0; i < count; ++i) {
        list += "file:///home/someone/Documents/project-" + QByteArray::number(serial) + "/report-";
        list += QByteArray::number(i).rightJustified(8, '0') + ".txt\r\n";
    }
    return list;
}

// What the clipboard reader makes of a file manager's `list`: one
// representation per file.
inline std::optional<RawCapture> copiedFiles(QByteArray list)
{
    return X11ClipboardMapping::capture({
        .targets = {"TARGETS", "text/uri-list"},
        .read = [&](const QByteArray &target) -> std::optional<QByteArray> {
            if (target == "text/uri-list")
                return std::exchange(list, QByteArray());
            return std::nullopt;
        },
        .ownerApplication = [] { return std::optional<QString>(); },
        .activeApplication = [] { return std::optional<QString>(); },
    });
}

} // namespace quorin::bench
