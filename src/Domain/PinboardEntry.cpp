/*
 * Maps an entry's pinboard, item and position to and from a row of "pinboardEntries". id sits at
 * position 0, and these three fields sit at positions 1 to 3 in the same order for both writing
 * and reading. Identifier columns are read as text and must parse as a UUID, or decoding throws at
 * once. A NULL in a required column throws only at checkRequired.
 */
#include "Domain/PinboardEntry.h"

namespace quorin {

PinboardEntryFields::PinboardEntryFields(ID<Pinboard> pinboardID, ID<ClipboardItem> itemID, qint64 position)
    : pinboardID(std::move(pinboardID))
    , itemID(std::move(itemID))
    , position(position)
{}

const TableDescription &PinboardEntryFields::table()
{
    static const TableDescription description(QLatin1StringView("pinboardEntries"), {
                                                                                        QLatin1StringView("id"),
                                                                                        QLatin1StringView("pinboardID"),
                                                                                        QLatin1StringView("itemID"),
                                                                                        QLatin1StringView("position"),
                                                                                    });
    return description;
}

void PinboardEntryFields::appendColumnValues(QList<DatabaseValue> &values) const
{
    values.append(SqlEncoding::value(pinboardID));
    values.append(SqlEncoding::value(itemID));
    values.append(SqlEncoding::value(position));
}

PinboardEntryFields PinboardEntryFields::read(RowDecoder &decoder)
{
    using Need = RowDecoder::Need;
    auto pinboardID = decoder.id<Pinboard>(1, Need::required);
    auto itemID = decoder.id<ClipboardItem>(2, Need::required);
    auto position = decoder.integer(3, Need::required);
    decoder.checkRequired();
    // Dereferencing is sound only because checkRequired has thrown for any required NULL, so every
    // optional that reaches this line holds a converted value.
    return PinboardEntryFields(std::move(*pinboardID), std::move(*itemID), *position);
}

size_t qHash(const PinboardEntryFields &fields, size_t seed)
{
    return hashFields(seed, fields.pinboardID, fields.itemID, fields.position);
}

} // namespace quorin
