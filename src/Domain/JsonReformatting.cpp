#include "Domain/JsonReformatting.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

namespace quorin {

namespace {

// Whether brackets outside strings nest deeper than `limit`. Invalid text may
// pass; the parser refuses it afterwards.
bool nestsDeeperThan(QStringView text, int limit)
{
    int depth = 0;
    bool inString = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (inString) {
            if (c == u'\\')
                ++i;
            else if (c == u'"')
                inString = false;
            continue;
        }
        switch (c) {
        case u'"':
            inString = true;
            break;
        case u'[':
        case u'{':
            if (++depth > limit)
                return true;
            break;
        case u']':
        case u'}':
            --depth;
            break;
        default:
            break;
        }
    }
    return false;
}

} // namespace

std::optional<QString> reformatJson(QStringView text, JsonWriter::Layout layout)
{
    if (nestsDeeperThan(text, maximumJsonNesting))
        return std::nullopt;
    // QJsonDocument reads only arrays and objects: read the value as the one
    // element of an array. Text such as "1,2" gives two elements and is refused.
    QByteArray wrapped;
    wrapped.reserve(text.size() + 2);
    wrapped += '[';
    wrapped += text.toUtf8();
    wrapped += ']';
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(wrapped, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray() || document.array().size() != 1)
        return std::nullopt;
    const std::optional<QByteArray> written = writeJson(document.array().first(), layout);
    if (!written)
        return std::nullopt;
    return QString::fromUtf8(*written);
}

} // namespace quorin
