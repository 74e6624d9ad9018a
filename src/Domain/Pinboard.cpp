/*
 * Maps a pinboard's fields other than its identifier to and from a row of "pinboards". table()
 * lists id at position 0, so appendColumnValues writes positions 1 to 3 and read decodes those
 * same positions. The column list, the append order and the read positions must change together.
 */
#include "Domain/Pinboard.h"

namespace quorin {

PinboardFields::PinboardFields(QString name, QString colorHex, qint64 position)
    : name(std::move(name))
    , colorHex(std::move(colorHex))
    , position(position)
{}

const TableDescription &PinboardFields::table()
{
    // A function-local static, built once on the first call and then shared by every caller.
    static const TableDescription description(QLatin1StringView("pinboards"), {
                                                                                  QLatin1StringView("id"),
                                                                                  QLatin1StringView("name"),
                                                                                  QLatin1StringView("colorHex"),
                                                                                  QLatin1StringView("position"),
                                                                              });
    return description;
}

void PinboardFields::appendColumnValues(QList<DatabaseValue> &values) const
{
    values.append(SqlEncoding::value(name));
    values.append(SqlEncoding::value(colorHex));
    values.append(SqlEncoding::value(position));
}

PinboardFields PinboardFields::read(RowDecoder &decoder)
{
    using Need = RowDecoder::Need;
    auto name = decoder.text(1, Need::required);
    auto colorHex = decoder.text(2, Need::required);
    auto position = decoder.integer(3, Need::required);
    // Must come before the dereferences below: a required NULL leaves its optional empty, and only
    // this call throws for it.
    decoder.checkRequired();
    return PinboardFields(std::move(*name), std::move(*colorHex), *position);
}

size_t qHash(const PinboardFields &fields, size_t seed)
{
    return hashFields(seed, fields.name, fields.colorHex, fields.position);
}

} // namespace quorin
