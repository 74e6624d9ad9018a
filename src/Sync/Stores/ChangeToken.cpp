/*
 * Writes a change token as the lowercase epoch, a colon and the last tag, and reads one back. Text
 * without a colon, with a bad epoch, or with a tag that is negative or starts with '+' or a space
 * is refused.
 */
#include "Sync/Stores/ChangeToken.h"

#include "Core/UuidText.h"
#include "Sync/Stores/RecordStoreError.h"

namespace quorin {

QString ChangeToken::text() const
{
    return uuidTextLower(epoch) + u':' + QString::number(lastTag);
}

std::optional<ChangeToken> ChangeToken::parse(QStringView text)
{
    const qsizetype colon = text.indexOf(u':');
    if (colon < 0)
        return std::nullopt;
    const auto epoch = parseUuidText(text.first(colon));
    const QStringView tagText = text.sliced(colon + 1);
    bool ok = false;
    const ChangeTag tag = tagText.toLongLong(&ok);
    if (!epoch || !ok || tag < 0 || tagText.startsWith(u'+') || tagText.startsWith(u' '))
        return std::nullopt;
    return ChangeToken{*epoch, tag};
}

ChangeTag ChangeToken::startAfter(const QString &token, const QUuid &epoch)
{
    if (token.isEmpty())
        return 0;
    const auto parsed = parse(token);
    if (!parsed)
        throw RecordStoreError(RecordStoreError::Kind::failed, QStringLiteral("The change token is not valid."));
    // A token from another epoch starts over: a tag of 42 under an old epoch gives 0.
    return parsed->epoch == epoch ? parsed->lastTag : 0;
}

} // namespace quorin
