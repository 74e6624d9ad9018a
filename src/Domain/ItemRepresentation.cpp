/*
 * Maps the fields of a stored item representation to rows of "itemRepresentations". The table
 * lists id and then itemID, uti and data. appendColumnValues writes the three field values in that
 * order, without the id. read takes them back from column indices 1 to 3. Reordering the table
 * means reordering both methods to match.
 */
#include "Domain/ItemRepresentation.h"

namespace quorin {

ItemRepresentationFields::ItemRepresentationFields(ID<ClipboardItem> itemID, QString uti, QByteArray data)
    : itemID(std::move(itemID))
    , uti(std::move(uti))
    , data(std::move(data))
{}

const TableDescription &ItemRepresentationFields::table()
{
    // A function-local static, built once on first call; C++ makes that first initialisation safe
    // across threads.
    static const TableDescription description(QLatin1StringView("itemRepresentations"), {
                                                                                            QLatin1StringView("id"),
                                                                                            QLatin1StringView("itemID"),
                                                                                            QLatin1StringView("uti"),
                                                                                            QLatin1StringView("data"),
                                                                                        });
    return description;
}

// Only the three fields are appended, never the id, so the values line up with the columns after
// id.
void ItemRepresentationFields::appendColumnValues(QList<DatabaseValue> &values) const
{
    values.append(SqlEncoding::value(itemID));
    values.append(SqlEncoding::value(uti));
    values.append(SqlEncoding::value(data));
}

ItemRepresentationFields ItemRepresentationFields::read(RowDecoder &decoder)
{
    using Need = RowDecoder::Need;
    // Indices 1 to 3 are the table positions of itemID, uti and data. Index 0, the id, is not read
    // here.
    auto itemID = decoder.id<ClipboardItem>(1, Need::required);
    auto uti = decoder.text(2, Need::required);
    auto data = decoder.bytes(3, Need::required);
    // All three reads happen before this check, and the dereferences below rely on every required
    // column having been found.
    decoder.checkRequired();
    return ItemRepresentationFields(std::move(*itemID), std::move(*uti), std::move(*data));
}

size_t qHash(const ItemRepresentationFields &fields, size_t seed)
{
    // Hashes the same three fields that the defaulted operator== compares.
    return hashFields(seed, fields.itemID, fields.uti, fields.data);
}

} // namespace quorin
