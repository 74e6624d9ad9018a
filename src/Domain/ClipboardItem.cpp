/*
 * Maps the non-identifier fields of a history entry onto the "clipboardItems" table and back.
 * table() names the 18 columns with id first; appendColumnValues writes the 17 other values in
 * that same order, and read takes them from columns 1 to 17, leaving column 0, the id, to its
 * caller. The column order is shared by table(), appendColumnValues, read and the member
 * declarations, so moving a field in one place without the others puts values under the wrong
 * column. qHash combines the same 17 fields, so fields that compare equal hash equally.
 */
#include "Domain/ClipboardItem.h"

namespace quorin {

// Every argument is taken by value and moved into its member, so temporaries passed in are not
// copied a second time; the arguments follow the column order.
ClipboardItemFields::ClipboardItemFields(QString contentHash, ContentKind kind, std::optional<QString> title,
                                         std::optional<QString> name, std::optional<QString> summary,
                                         std::optional<QString> linkTitle, std::optional<QString> linkDescription,
                                         std::optional<QString> linkImageURL, std::optional<QString> linkSiteName,
                                         std::optional<QString> preview, std::optional<QString> textContent,
                                         qint64 characterCount, qint64 byteSize, std::optional<QString> sourceBundleID,
                                         QDateTime firstCopiedAt, QDateTime lastCopiedAt, qint64 copyCount)
    : contentHash(std::move(contentHash))
    , kind(kind)
    , title(std::move(title))
    , name(std::move(name))
    , summary(std::move(summary))
    , linkTitle(std::move(linkTitle))
    , linkDescription(std::move(linkDescription))
    , linkImageURL(std::move(linkImageURL))
    , linkSiteName(std::move(linkSiteName))
    , preview(std::move(preview))
    , textContent(std::move(textContent))
    , characterCount(characterCount)
    , byteSize(byteSize)
    , sourceBundleID(std::move(sourceBundleID))
    , firstCopiedAt(std::move(firstCopiedAt))
    , lastCopiedAt(std::move(lastCopiedAt))
    , copyCount(copyCount)
{}

const TableDescription &ClipboardItemFields::table()
{
    // A function-local static, built once on first call with initialization the language makes
    // thread-safe, so the returned reference stays valid for the rest of the program. A field's
    // position in this list is its column index in read: contentHash at 1, copyCount at 17.
    static const TableDescription description(QLatin1StringView("clipboardItems"),
                                              {
                                                  QLatin1StringView("id"),
                                                  QLatin1StringView("contentHash"),
                                                  QLatin1StringView("kind"),
                                                  QLatin1StringView("title"),
                                                  QLatin1StringView("name"),
                                                  QLatin1StringView("summary"),
                                                  QLatin1StringView("linkTitle"),
                                                  QLatin1StringView("linkDescription"),
                                                  QLatin1StringView("linkImageURL"),
                                                  QLatin1StringView("linkSiteName"),
                                                  QLatin1StringView("preview"),
                                                  QLatin1StringView("textContent"),
                                                  QLatin1StringView("characterCount"),
                                                  QLatin1StringView("byteSize"),
                                                  QLatin1StringView("sourceBundleID"),
                                                  QLatin1StringView("firstCopiedAt"),
                                                  QLatin1StringView("lastCopiedAt"),
                                                  QLatin1StringView("copyCount"),
                                              });
    return description;
}

// Appends to whatever values already holds rather than clearing it, one value per column after id,
// 17 in all; the order must match table(), so contentHash lines up with the name at position 1.
void ClipboardItemFields::appendColumnValues(QList<DatabaseValue> &values) const
{
    values.append(SqlEncoding::value(contentHash));
    values.append(SqlEncoding::value(kind));
    values.append(SqlEncoding::value(title));
    values.append(SqlEncoding::value(name));
    values.append(SqlEncoding::value(summary));
    values.append(SqlEncoding::value(linkTitle));
    values.append(SqlEncoding::value(linkDescription));
    values.append(SqlEncoding::value(linkImageURL));
    values.append(SqlEncoding::value(linkSiteName));
    values.append(SqlEncoding::value(preview));
    values.append(SqlEncoding::value(textContent));
    values.append(SqlEncoding::value(characterCount));
    values.append(SqlEncoding::value(byteSize));
    values.append(SqlEncoding::value(sourceBundleID));
    values.append(SqlEncoding::value(firstCopiedAt));
    values.append(SqlEncoding::value(lastCopiedAt));
    values.append(SqlEncoding::value(copyCount));
}

// Each read goes by column index, not by name, so the indices must stay in step with table().
// Optional columns come back as optionals and are passed straight on; required ones are unwrapped
// only after checkRequired.
ClipboardItemFields ClipboardItemFields::read(RowDecoder &decoder)
{
    using Need = RowDecoder::Need;
    auto contentHash = decoder.text(1, Need::required);
    auto kind = decoder.kind(2, Need::required);
    auto title = decoder.text(3, Need::optional);
    auto name = decoder.text(4, Need::optional);
    auto summary = decoder.text(5, Need::optional);
    auto linkTitle = decoder.text(6, Need::optional);
    auto linkDescription = decoder.text(7, Need::optional);
    auto linkImageURL = decoder.text(8, Need::optional);
    auto linkSiteName = decoder.text(9, Need::optional);
    auto preview = decoder.text(10, Need::optional);
    auto textContent = decoder.text(11, Need::optional);
    auto characterCount = decoder.integer(12, Need::required);
    auto byteSize = decoder.integer(13, Need::required);
    auto sourceBundleID = decoder.text(14, Need::optional);
    auto firstCopiedAt = decoder.date(15, Need::required);
    auto lastCopiedAt = decoder.date(16, Need::required);
    auto copyCount = decoder.integer(17, Need::required);
    // Runs after all 17 reads and before the unwraps below, which take every required column as
    // holding a value.
    decoder.checkRequired();
    return ClipboardItemFields(std::move(*contentHash), *kind, std::move(title), std::move(name), std::move(summary),
                               std::move(linkTitle), std::move(linkDescription), std::move(linkImageURL),
                               std::move(linkSiteName), std::move(preview), std::move(textContent), *characterCount,
                               *byteSize, std::move(sourceBundleID), std::move(*firstCopiedAt),
                               std::move(*lastCopiedAt), *copyCount);
}

// Hashes the 17 fields that the defaulted operator== compares, in declaration order, with the
// caller's seed; the id is not a member here and takes no part.
size_t qHash(const ClipboardItemFields &fields, size_t seed)
{
    return hashFields(seed, fields.contentHash, fields.kind, fields.title, fields.name, fields.summary,
                      fields.linkTitle, fields.linkDescription, fields.linkImageURL, fields.linkSiteName,
                      fields.preview, fields.textContent, fields.characterCount, fields.byteSize, fields.sourceBundleID,
                      fields.firstCopiedAt, fields.lastCopiedAt, fields.copyCount);
}

} // namespace quorin
