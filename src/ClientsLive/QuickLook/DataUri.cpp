/*
 * Parses a "data:" URI by splitting at the first comma into the parameters and the payload. It
 * percent-decodes the payload, takes the media type from the first parameter, and base64-decodes
 * the payload when the last parameter is "base64".
 */
#include "ClientsLive/QuickLook/DataUri.h"

#include "Core/PercentEncoding.h"

#include <QList>

namespace quorin {

std::optional<DataUri> DataUri::parse(QStringView text)
{
    constexpr QLatin1StringView scheme("data:");
    // The scheme is matched without regard to case, so "DATA:" is accepted.
    if (!text.startsWith(scheme, Qt::CaseInsensitive))
        return std::nullopt;
    const QStringView rest = text.mid(scheme.size());
    const qsizetype comma = rest.indexOf(u',');
    if (comma < 0)
        return std::nullopt;
    const QList<QStringView> parameters = rest.left(comma).split(u';');
    // At least two parameters are needed: "data:image/png;base64,AAAA" splits into "image/png" and
    // "base64", but "data:base64,AAAA" yields the media type "base64" and no base64 decoding.
    const bool base64 = parameters.size() > 1
                        && parameters.last().trimmed().compare(QLatin1StringView("base64"), Qt::CaseInsensitive) == 0;
    const QStringView payload = rest.mid(comma + 1);
    // Only ASCII belongs in a URI; anything else is taken as its UTF-8 bytes.
    const std::optional<QByteArray> bytes = percentDecoded(payload.toUtf8());
    if (!bytes)
        return std::nullopt;
    // split always yields at least one part; for "data:,hi" that part is empty, so mediaType is
    // empty.
    DataUri uri{.mediaType = parameters.first().trimmed().toString().toLower(), .data = *bytes};
    if (base64) {
        QByteArray compact; // line breaks and spaces are common in long attribute values
        compact.reserve(bytes->size());
        for (const char c : *bytes) {
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\f')
                compact.append(c);
        }
        // With AbortOnBase64DecodingErrors, any invalid character or bad padding makes the result
        // fail, and the whole parse gives nothing.
        auto decoded = QByteArray::fromBase64Encoding(compact, QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            return std::nullopt;
        uri.data = *decoded;
    }
    return uri;
}

} // namespace quorin
