#include "ClientsLive/Web/LinkPageFetch.h"

#include "ClientsLive/Web/LinkPageParser.h"
#include "Net/HttpFetcher.h"
#include "Net/PublicWebUrl.h"

#include <QStringDecoder>

#include <algorithm>

namespace quorin {

namespace {

using namespace std::chrono_literals;

constexpr qint64 maxPageBytes = 1572864;

bool isPageType(const std::optional<QByteArray> &mimeType)
{
    return !mimeType || *mimeType == "text/html" || *mimeType == "application/xhtml+xml";
}

// The charset parameter of a Content-Type, unquoted; nothing without one.
std::optional<QByteArray> declaredCharset(const std::optional<QByteArray> &contentType)
{
    if (!contentType)
        return std::nullopt;
    const QList<QByteArray> parts = contentType->split(';');
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QByteArray parameter = parts[i].trimmed();
        const qsizetype equals = parameter.indexOf('=');
        if (equals < 0 || parameter.first(equals).trimmed().toLower() != "charset")
            continue;
        QByteArray value = parameter.sliced(equals + 1).trimmed();
        if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
            value = value.sliced(1, value.size() - 2);
        if (!value.isEmpty())
            return value;
    }
    return std::nullopt;
}

// A decoder for a charset label. Browsers read the Latin-1 and ASCII labels
// as Windows-1252, and pages labelled so are written in it.
QStringDecoder decoderFor(const QByteArray &label)
{
    static const QByteArrayView western[] = {"iso-8859-1", "iso8859-1", "latin1", "l1", "us-ascii", "ascii"};
    const QByteArray name = label.trimmed().toLower();
    const bool isWestern = std::find(std::begin(western), std::end(western), QByteArrayView(name)) != std::end(western);
    return QStringDecoder(isWestern ? "windows-1252" : name.constData());
}

// The page's text: by its byte order mark, else by the charset of its
// Content-Type, else by the one its head declares in a meta tag, else as
// UTF-8. A charset that cannot be decoded reads as UTF-8; invalid bytes
// become U+FFFD.
QString pageText(const HttpResponse &response)
{
    const QByteArray &body = response.body;
    const bool hasByteOrderMark =
        body.startsWith("\xEF\xBB\xBF") || body.startsWith("\xFE\xFF") || body.startsWith("\xFF\xFE");
    QStringDecoder decoder;
    if (const std::optional<QByteArray> charset = declaredCharset(response.contentType); charset && !hasByteOrderMark)
        decoder = decoderFor(*charset);
    if (!decoder.isValid()) {
        decoder = QStringDecoder::decoderForHtml(body);
        // A meta tag's label, read as a browser reads it.
        if (!hasByteOrderMark && decoder.isValid() && decoder.name())
            decoder = decoderFor(QByteArray(decoder.name()));
    }
    if (!decoder.isValid())
        decoder = QStringDecoder(QStringDecoder::Utf8);
    return decoder.decode(body);
}

} // namespace

std::optional<LinkMetadata> fetchLinkPageMetadata(const HttpFetcher &http, const QUrl &url)
{
    if (!isPublicWebURL(url))
        return std::nullopt;
    const HttpRequest request{
        .url = url,
        .headers = {{"User-Agent", "Quorin/1.0 (+link-preview)"},
                    {"Accept", "text/html,application/xhtml+xml"},
                    {"Range", "bytes=0-1572863"}},
        .maxBodyBytes = maxPageBytes,
        .deadline = 7s,
        .followsRedirectTo = [](const QUrl &next) { return isPublicWebURL(next); },
    };
    const HttpResult result = http.fetch(request);
    const auto *response = std::get_if<HttpResponse>(&result);
    if (!response || response->status < 200 || response->status > 299 || !isPublicWebURL(response->url)
        || !isPageType(response->mimeType()))
        return std::nullopt;
    return parseLinkMetadata(pageText(*response), response->url);
}

} // namespace quorin
