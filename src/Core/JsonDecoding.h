#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

namespace quorin {

// Strict decoding of keyed JSON records: nothing is defaulted.

// `json` as an object; throws DecodingError (typeMismatch) for anything else.
QJsonObject requireJsonObject(const QJsonValue &json);

// The member `key` of `object`; throws DecodingError: keyNotFound when it is
// missing, valueNotFound when it is null.
QJsonValue requiredJsonMember(const QJsonObject &object, const QString &key);

} // namespace quorin
