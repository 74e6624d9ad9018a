#include "Net/PublicWebUrl.h"

#include "Core/RawUrl.h"

#include <QList>
#include <QUrl>

#include <limits>

namespace quorin {

namespace {

// A label that reads as a 64-bit decimal integer: an optional sign, then
// ASCII digits only.
std::optional<qint64> integerLabel(QStringView label)
{
    bool negative = false;
    if (!label.isEmpty() && (label[0] == u'+' || label[0] == u'-')) {
        negative = label[0] == u'-';
        label = label.sliced(1);
    }
    if (label.isEmpty())
        return std::nullopt;
    // Accumulated as a negative number, so that the smallest value fits too.
    qint64 value = 0;
    for (const QChar c : label) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        const int digit = c.unicode() - u'0';
        if (value < (std::numeric_limits<qint64>::min() + digit) / 10)
            return std::nullopt;
        value = value * 10 - digit;
    }
    if (!negative) {
        if (value == std::numeric_limits<qint64>::min())
            return std::nullopt;
        value = -value;
    }
    return value;
}

bool isPublicHost(const QString &host)
{
    if (host.isEmpty() || host == u"localhost" || host.endsWith(u".localhost") || host.endsWith(u".local")
        || host.contains(u':'))
        return false;
    QList<qint64> numbers;
    for (const QStringView label : QStringView(host).split(u'.', Qt::SkipEmptyParts)) {
        if (const std::optional<qint64> number = integerLabel(label))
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
