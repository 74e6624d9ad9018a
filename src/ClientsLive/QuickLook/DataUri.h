#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <optional>

namespace quorin {

// A "data:" URI (RFC 2397): the media type as written (lower-cased, without
// parameters; empty when none is given) and the bytes, percent-decoded and,
// with ";base64", base64-decoded.
struct DataUri {
    QString mediaType;
    QByteArray data;

    // Nothing for text that is no data URI, or whose escapes or base64 are
    // malformed.
    static std::optional<DataUri> parse(QStringView text);
};

} // namespace quorin
