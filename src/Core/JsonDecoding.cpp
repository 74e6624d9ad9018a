/*
 * Two checks used when decoding JSON records, each throwing a DecodingError of its own kind
 * instead of returning a default. A decoder first requires an object, then each member it needs.
 */
#include "Core/JsonDecoding.h"

#include "Core/DecodingError.h"

namespace quorin {

QJsonObject requireJsonObject(const QJsonValue &json)
{
    if (!json.isObject())
        throw DecodingError(DecodingError::Kind::typeMismatch,
                            QStringLiteral("Expected to decode a keyed object but found another type."));
    return json.toObject();
}

QJsonValue requiredJsonMember(const QJsonObject &object, const QString &key)
{
    const auto found = object.constFind(key);
    if (found == object.constEnd())
        throw DecodingError(DecodingError::Kind::keyNotFound,
                            QStringLiteral("No value associated with key \"%1\".").arg(key));
    // A key that is present with a JSON null is told apart from a missing key: valueNotFound here,
    // keyNotFound above.
    if (found->isNull())
        throw DecodingError(DecodingError::Kind::valueNotFound,
                            QStringLiteral("Expected a value for key \"%1\" but found null.").arg(key));
    return *found;
}

} // namespace quorin
