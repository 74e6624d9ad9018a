/*
 * Turns an interpretation's source format identifier into a display title. It looks the identifier
 * up in a fixed table first, and otherwise builds the title from the identifier itself. Several
 * identifiers share one title, such as the four color identifiers and the four epoch identifiers.
 */
#include "Domain/Interpretation/InterpretationTitle.h"

#include "Core/CaseMapping.h"

#include <QHash>

namespace quorin {

namespace {

const QHash<QString, QString> &knownTitles()
{
    // The table is built once, on the first call. The language makes concurrent first calls wait
    // for that construction, and the table is only read afterwards.
    static const QHash<QString, QString> titles{
        {QStringLiteral("coords"), QStringLiteral("Coordinates")},
        {QStringLiteral("color"), QStringLiteral("Color")},
        {QStringLiteral("color-hex"), QStringLiteral("Color")},
        {QStringLiteral("color-rgb"), QStringLiteral("Color")},
        {QStringLiteral("color-hsl"), QStringLiteral("Color")},
        {QStringLiteral("epoch-seconds"), QStringLiteral("Timestamp")},
        {QStringLiteral("epoch-millis"), QStringLiteral("Timestamp")},
        {QStringLiteral("epoch-micros"), QStringLiteral("Timestamp")},
        {QStringLiteral("epoch-nanos"), QStringLiteral("Timestamp")},
        {QStringLiteral("datetime"), QStringLiteral("Date & Time")},
        {QStringLiteral("duration"), QStringLiteral("Duration")},
        {QStringLiteral("cron"), QStringLiteral("Cron Schedule")},
        {QStringLiteral("ipv4"), QStringLiteral("IPv4 Address")},
        {QStringLiteral("ipv6"), QStringLiteral("IPv6 Address")},
        {QStringLiteral("mac-address"), QStringLiteral("MAC Address")},
        {QStringLiteral("uuid"), QStringLiteral("UUID")},
        {QStringLiteral("currency"), QStringLiteral("Currency")},
        {QStringLiteral("convert-query"), QStringLiteral("Conversion")},
        {QStringLiteral("temperature"), QStringLiteral("Temperature")},
        {QStringLiteral("datasize"), QStringLiteral("Data Size")},
        {QStringLiteral("expr"), QStringLiteral("Calculation")},
        {QStringLiteral("hex"), QStringLiteral("Hexadecimal")},
        {QStringLiteral("json"), QStringLiteral("JSON")},
        {QStringLiteral("base64"), QStringLiteral("Base64")},
        {QStringLiteral("permissions"), QStringLiteral("Permissions")},
        {QStringLiteral("length"), QStringLiteral("Length")},
        {QStringLiteral("weight"), QStringLiteral("Weight")},
        {QStringLiteral("volume"), QStringLiteral("Volume")},
        {QStringLiteral("speed"), QStringLiteral("Speed")},
        {QStringLiteral("pressure"), QStringLiteral("Pressure")},
        {QStringLiteral("energy"), QStringLiteral("Energy")},
        {QStringLiteral("angle"), QStringLiteral("Angle")},
        {QStringLiteral("area"), QStringLiteral("Area")},
        {QStringLiteral("jwt"), QStringLiteral("JSON Web Token")},
        {QStringLiteral("isbn"), QStringLiteral("ISBN")},
    };
    return titles;
}

} // namespace

QString interpretationTitle(const QString &sourceFormat)
{
    const auto known = knownTitles().constFind(sourceFormat);
    // A miss here includes identifiers that differ only in case: "Coords" is not in the table and
    // is title-cased instead.
    if (known != knownTitles().constEnd())
        return *known;
    // The parameter is const, so the hyphens are replaced in a copy. For example, "ip-range"
    // becomes "ip range" and is then title-cased to "Ip Range".
    QString spaced = sourceFormat;
    return titlecased(spaced.replace(u'-', u' '));
}

} // namespace quorin
