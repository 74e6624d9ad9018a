#pragma once

#include <QByteArray>
#include <QUrl>

#include <optional>

namespace quorin {

// The final response of a fetch.
struct HttpResponse {
    int status = 0;
    // The address of the final hop, after the redirects that were followed.
    QUrl url;
    // The Content-Type header as sent; nothing when there was none.
    std::optional<QByteArray> contentType;
    QByteArray body;

    // The Content-Type without its parameters, trimmed and lower-cased;
    // nothing when the response has no type.
    std::optional<QByteArray> mimeType() const
    {
        if (!contentType)
            return std::nullopt;
        const qsizetype semicolon = contentType->indexOf(';');
        return (semicolon < 0 ? *contentType : contentType->first(semicolon)).trimmed().toLower();
    }
};

} // namespace quorin
