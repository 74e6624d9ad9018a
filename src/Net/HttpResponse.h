#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QUrl>

#include <optional>
#include <utility>

namespace quorin {

// The final response of a fetch.
struct HttpResponse {
    int status = 0;
    // The address of the final hop, after the redirects that were followed.
    QUrl url;
    // The Content-Type header as sent; nothing when there was none.
    std::optional<QByteArray> contentType;
    QByteArray body;
    // Every header of the final hop, names and values as sent, in order.
    QList<std::pair<QByteArray, QByteArray>> headers;

    // The values of the header `name` (in any case), joined by ", " when it
    // came more than once; nothing when it did not come.
    std::optional<QByteArray> header(QByteArrayView name) const
    {
        std::optional<QByteArray> value;
        for (const auto &[headerName, headerValue] : headers) {
            if (headerName.compare(name, Qt::CaseInsensitive) != 0)
                continue;
            value = value ? *value + ", " + headerValue : headerValue;
        }
        return value;
    }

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
