/*
 * Judges a web address by its text only: the scheme must be http or https and the lower-cased host
 * must pass isPublicHost. The QUrl form judges the text that QUrl::toString() gives.
 */
#include "Net/PublicWebUrl.h"

#include "Core/CNumber.h"
#include "Core/RawUrl.h"

#include <QList>
#include <QUrl>

namespace quorin {

namespace {

bool isPublicHost(const QString &host)
{
    if (host.isEmpty() || host == u"localhost" || host.endsWith(u".localhost") || host.endsWith(u".local")
        || host.contains(u':'))
        return false;
    QList<qint64> numbers;
    for (const QStringView label : QStringView(host).split(u'.', Qt::SkipEmptyParts)) {
        if (const std::optional<qint64> number = parseInt64(label))
            numbers.append(*number);
    }
    if (numbers.size() != 4)
        return true;
    for (const qint64 number : numbers) {
        if (number < 0 || number > 255)
            return false;
    }
    const qint64 a = numbers[0];
    const qint64 b = numbers[1];
    if (a == 0 || a == 10 || a == 127)
        return false;
    if (a == 169 && b == 254)
        return false;
    if (a == 172 && b >= 16 && b <= 31)
        return false;
    if (a == 192 && b == 168)
        return false;
    return true;
}

} // namespace

bool isPublicWebURL(QStringView text)
{
    const RawUrl url = RawUrl::split(text);
    if (!url.scheme)
        return false;
    const QString scheme = url.scheme->toLower();
    if (scheme != u"http" && scheme != u"https")
        return false;
    return isPublicHost(url.host().toLower());
}

bool isPublicWebURL(const QUrl &url)
{
    return isPublicWebURL(url.toString());
}

} // namespace quorin
