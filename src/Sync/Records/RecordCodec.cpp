/*
 * Encodes a record's values and asset references as a CBOR map of exactly three entries (version,
 * values and assets), and reads such bodies back into a record whose name and parent name are
 * given separately. One writer serves two forms. The sent body is the plain one. The kept body
 * shortens time keys to byte strings and replaces any text equal to the record's own key or its
 * parent's key with a reserved simple value. BodyReader decodes strictly: repeated or unknown
 * keys, nesting deeper than the shape, trailing bytes, and integers or dates out of range all
 * throw DecodingError through refuse. A kept body must be read with decodeKept and an identity
 * holding the same name and parent name it was encoded with.
 */
#include "Sync/Records/RecordCodec.h"

#include "Core/DecodingError.h"
#include "Sync/Records/SyncConstants.h"

#include <QCborStreamReader>
#include <QCborStreamWriter>

#include <cmath>
#include <limits>

namespace quorin::RecordCodec {

namespace {

// The body's keys.
constexpr QLatin1StringView versionKey("v");
constexpr QLatin1StringView valuesKey("values");
constexpr QLatin1StringView assetsKey("assets");
constexpr QLatin1StringView digestKey("digest");
constexpr QLatin1StringView sizeKey("size");
constexpr qsizetype digestSize = 32;

// In the kept form (see encodeKeptBody), a text value that is the record's
// own key, or its parent's, as its name and parent name say: simple values
// the format leaves unassigned, which a body that is sent never holds.
constexpr QCborSimpleType ownKeyValue = QCborSimpleType(16);
// Only a kept reader maps these back to keys. In a sent body either value is refused as a value of
// an unknown kind.
constexpr QCborSimpleType parentKeyValue = QCborSimpleType(17);

// The key a record name ("<key>:<type>") starts with; none for another text.
std::optional<QStringView> keyIn(const std::optional<QString> &name)
{
    // A missing name, no colon, or a colon at position 0 gives no key, so an empty key is never
    // swapped for a simple value. For example, "ab:Item" gives "ab", and ":Item" gives none.
    const qsizetype colon = name ? name->indexOf(u':') : -1;
    if (colon <= 0)
        return std::nullopt;
    return QStringView(*name).first(colon);
}

// Dates travel as CBOR epoch times (tag 1): seconds since 1970 as a double,
// read back to the millisecond. The round trip is exact for every date the
// history can store (well inside the 2^53 range of a double).
void appendDate(QCborStreamWriter &writer, const QDateTime &date)
{
    writer.append(QCborKnownTags::UnixTime_t);
    // For example, 1500 ms after the epoch is written as 1.5 seconds under tag 1.
    writer.append(double(date.toMSecsSinceEpoch()) / 1000.0);
}

void appendValue(QCborStreamWriter &writer, const SyncValue &value)
{
    switch (value.type()) {
    case SyncValue::Type::text:
        writer.append(*value.toText());
        return;
    case SyncValue::Type::integer:
        writer.append(*value.toInteger());
        return;
    case SyncValue::Type::real:
        writer.append(*value.toReal());
        return;
    case SyncValue::Type::boolean:
        writer.append(*value.toBoolean());
        return;
    case SyncValue::Type::date:
        appendDate(writer, *value.toDate());
        return;
    case SyncValue::Type::bytes:
        writer.append(*value.toBytes());
        return;
    }
}

[[noreturn]] void refuse(const QString &reason)
{
    // Every decoding failure leaves through here, so callers see one exception kind with the
    // reason appended to a common prefix.
    throw DecodingError(DecodingError::Kind::dataCorrupted, QStringLiteral("Invalid record body: ") + reason);
}

// Reads exactly the body's shape. A container where the format has a plain
// value is refused at once, so nesting never goes deeper than the format.
class BodyReader {
public:
    // `kept`: also the form a computer keeps its known copies in (see
    // encodeKeptBody).
    explicit BodyReader(QByteArrayView body, bool kept = false)
        : m_reader(body.data(), body.size())
        , m_size(body.size())
        , m_kept(kept)
    {}

    SyncRecord read(SyncRecord identity)
    {
        // The key views point into identity's name strings, so identity must stay alive while
        // reading. It is moved out only after parsing ends.
        m_ownKey = keyIn(identity.name);
        m_parentKey = keyIn(identity.parentName);
        bool sawVersion = false, sawValues = false, sawAssets = false;
        QMap<QString, SyncValue> values;
        QMap<QString, AssetReference> assets;
        enterMap();
        while (hasNext()) {
            const QString key = readText();
            // Each top-level key is accepted once, in any order. A repeat falls through to
            // "unexpected key".
            if (key == versionKey && !sawVersion) {
                sawVersion = true;
                const qint64 version = readInteger();
                if (version != SyncConstants::recordEncodingVersion)
                    refuse(QStringLiteral("encoding version %1 is not supported").arg(version));
            } else if (key == valuesKey && !sawValues) {
                sawValues = true;
                values =
                    readKeyedMap(&BodyReader::readValue, m_kept ? &BodyReader::readValueKey : &BodyReader::readText);
            } else if (key == assetsKey && !sawAssets) {
                sawAssets = true;
                assets = readKeyedMap(&BodyReader::readAsset);
            } else {
                refuse(QStringLiteral("unexpected key"));
            }
        }
        leaveMap();
        // All three parts are required, even when the values or assets map is empty.
        if (!sawVersion || !sawValues || !sawAssets)
            refuse(QStringLiteral("a part is missing"));
        // The top-level map must end exactly at the body's end. Any further CBOR item or stray
        // byte after it is refused.
        if (m_reader.currentOffset() != m_size)
            refuse(QStringLiteral("bytes after the end"));
        identity.values = std::move(values);
        identity.assets = std::move(assets);
        return identity;
    }

private:
    void check()
    {
        // The stream reader records errors instead of throwing. Each step calls this, so a
        // malformed stream stops at its first error.
        if (m_reader.lastError() != QCborError::NoError)
            refuse(m_reader.lastError().toString());
    }

    void enterMap()
    {
        check();
        // A container other than a map where a map is expected counts as nesting too deep. A plain
        // value counts as a missing map.
        if (!m_reader.isMap())
            refuse(m_reader.isContainer() ? QStringLiteral("nested deeper than the format allows")
                                          : QStringLiteral("expected a map"));
        m_reader.enterContainer();
        check();
    }

    bool hasNext()
    {
        const bool more = m_reader.hasNext();
        check();
        return more;
    }

    void leaveMap()
    {
        m_reader.leaveContainer();
        check();
    }

    void expectPlainValue()
    {
        check();
        if (m_reader.isContainer())
            refuse(QStringLiteral("nested deeper than the format allows"));
    }

    // A text or a byte string, read chunk by chunk.
    template<typename Container>
    Container readString(bool isExpected, QCborStreamReader::StringResult<Container> (QCborStreamReader::*next)(),
                         const char *expected)
    {
        expectPlainValue();
        if (!isExpected)
            refuse(QStringLiteral("expected %1").arg(QLatin1StringView(expected)));
        Container whole;
        auto chunk = (m_reader.*next)();
        // Strings of indefinite length come in several chunks. They are joined until the reader
        // reports the end of the string or a failure.
        while (chunk.status == QCborStreamReader::Ok) {
            whole += chunk.data;
            chunk = (m_reader.*next)();
        }
        check();
        if (chunk.status != QCborStreamReader::EndOfString)
            refuse(QStringLiteral("unreadable %1").arg(QLatin1StringView(expected)));
        return whole;
    }

    QString readText() { return readString(m_reader.isString(), &QCborStreamReader::readString, "text"); }
    QByteArray readBytes() { return readString(m_reader.isByteArray(), &QCborStreamReader::readByteArray, "bytes"); }

    // A CBOR integer that fits a signed 64-bit integer.
    qint64 readInteger()
    {
        expectPlainValue();
        qint64 value = 0;
        // Unsigned values above 2^63 - 1 do not fit qint64 and are refused.
        if (m_reader.isUnsignedInteger()) {
            const quint64 magnitude = m_reader.toUnsignedInteger();
            if (magnitude > quint64(std::numeric_limits<qint64>::max()))
                refuse(QStringLiteral("integer out of range"));
            value = qint64(magnitude);
        } else if (m_reader.isNegativeInteger()) {
            // The absolute value, 1 ... 2^64 (0 stands for 2^64).
            const quint64 magnitude = quint64(m_reader.toNegativeInteger());
            if (magnitude == 0 || magnitude > quint64(std::numeric_limits<qint64>::max()) + 1)
                refuse(QStringLiteral("integer out of range"));
            // The subtraction wraps in unsigned arithmetic, and the cast gives the negative value.
            // A magnitude of 5 becomes -5, and 2^63 becomes the smallest qint64.
            value = qint64(0 - magnitude);
        } else {
            refuse(QStringLiteral("expected an integer"));
        }
        // The to... accessors do not advance the reader, so next() steps past the number.
        m_reader.next();
        check();
        return value;
    }

    std::optional<double> readNumber()
    {
        expectPlainValue();
        if (m_reader.isUnsignedInteger() || m_reader.isNegativeInteger())
            return double(readInteger());
        double number = 0;
        if (m_reader.isDouble())
            number = m_reader.toDouble();
        else if (m_reader.isFloat())
            number = double(m_reader.toFloat());
        else if (m_reader.isFloat16())
            number = double(float(m_reader.toFloat16()));
        else
            return std::nullopt;
        m_reader.next();
        check();
        return number;
    }

    QDateTime readDate()
    {
        const auto seconds = readNumber();
        if (!seconds || !std::isfinite(*seconds))
            refuse(QStringLiteral("expected a date"));
        // Rounding to the millisecond undoes the encoder's division by 1000, so 1.5 becomes 1500
        // ms.
        const double milliseconds = std::round(*seconds * 1000.0);
        // Far beyond any date QDateTime can hold, and inside qint64.
        if (std::abs(milliseconds) > 1e17)
            refuse(QStringLiteral("date out of range"));
        // fromMSecsSinceEpoch gives an invalid QDateTime for times it cannot represent, and those
        // are refused as out of range.
        const QDateTime date = QDateTime::fromMSecsSinceEpoch(qint64(milliseconds), Qt::UTC);
        if (!date.isValid())
            refuse(QStringLiteral("date out of range"));
        return date;
    }

    SyncValue readValue()
    {
        expectPlainValue();
        switch (m_reader.type()) {
        case QCborStreamReader::String:
            return SyncValue::text(readText());
        case QCborStreamReader::ByteArray:
            return SyncValue::bytes(readBytes());
        case QCborStreamReader::UnsignedInteger:
        case QCborStreamReader::NegativeInteger:
            return SyncValue::integer(readInteger());
        case QCborStreamReader::Float16:
        case QCborStreamReader::Float:
        case QCborStreamReader::Double:
            return SyncValue::real(*readNumber());
        case QCborStreamReader::SimpleType:
            // Among simple values only booleans and, in the kept form, the two reserved values are
            // read. Every other simple value is refused.
            if (m_reader.isBool()) {
                const bool value = m_reader.toBool();
                m_reader.next();
                check();
                return SyncValue::boolean(value);
            }
            if (m_kept) {
                const QCborSimpleType simple = m_reader.toSimpleType();
                // A reserved value counts only when the identity has the matching key. Without
                // one, the value falls through to the refusal below.
                const std::optional<QStringView> key = simple == ownKeyValue      ? m_ownKey
                                                       : simple == parentKeyValue ? m_parentKey
                                                                                  : std::nullopt;
                if (key) {
                    m_reader.next();
                    check();
                    return SyncValue::text(key->toString());
                }
            }
            break;
        case QCborStreamReader::Tag:
            // Only the epoch-time tag is understood. next() steps past the tag to the number it
            // wraps, and any other tag is refused.
            if (m_reader.toTag() == QCborTag(QCborKnownTags::UnixTime_t)) {
                m_reader.next();
                return SyncValue::date(readDate());
            }
            break;
        default:
            break;
        }
        refuse(QStringLiteral("a value of an unknown kind"));
    }

    // A value's key; in the kept form a time's key is a byte string of what
    // follows the prefix of the time keys.
    QString readValueKey()
    {
        check();
        if (!m_reader.isByteArray())
            return readText();
        // An empty byte string stands for the record time key itself. A non-empty one is appended
        // to the column time prefix, so the bytes "title" become the prefix followed by "title".
        const QByteArray suffix = readBytes();
        if (suffix.isEmpty())
            return QLatin1StringView(SyncConstants::recordTimeKey);
        return QLatin1StringView(SyncConstants::columnTimeKeyPrefix) + QString::fromUtf8(suffix);
    }

    // A map from keys that `readKey` reads (text), each once, to what
    // `readEntry` reads.
    template<typename Value>
    QMap<QString, Value> readKeyedMap(Value (BodyReader::*readEntry)(),
                                      QString (BodyReader::*readKey)() = &BodyReader::readText)
    {
        QMap<QString, Value> entries;
        enterMap();
        while (hasNext()) {
            QString key = (this->*readKey)();
            Value entry = (this->*readEntry)();
            // A repeated key is refused rather than letting its later value replace the earlier
            // one.
            if (entries.contains(key))
                refuse(QStringLiteral("a key appears twice"));
            entries.insert(std::move(key), std::move(entry));
        }
        leaveMap();
        return entries;
    }

    AssetReference readAsset()
    {
        std::optional<QByteArray> digest;
        std::optional<qint64> size;
        enterMap();
        while (hasNext()) {
            const QString key = readText();
            if (key == digestKey && !digest)
                digest = readBytes();
            else if (key == sizeKey && !size)
                size = readInteger();
            else
                refuse(QStringLiteral("unexpected key in an asset"));
        }
        leaveMap();
        // Digest and size may each appear once, and both are required. The size has only a lower
        // bound here, while incomingRecordFault applies maximumAssetSize.
        if (!digest || digest->size() != digestSize || !size || *size < 0)
            refuse(QStringLiteral("an asset needs a 32-byte digest and a size"));
        return {*digest, *size};
    }

    QCborStreamReader m_reader;
    // The body length, compared with the reader's offset after the top-level map to detect
    // trailing bytes.
    qsizetype m_size;
    bool m_kept = false;
    std::optional<QStringView> m_ownKey;
    std::optional<QStringView> m_parentKey;
};

// Values and assets are written in QMap key order, so a given record always encodes to the same
// bytes.
QByteArray encode(const SyncRecord &record, bool kept)
{
    const QLatin1StringView recordTime(SyncConstants::recordTimeKey);
    const QLatin1StringView columnTimePrefix(SyncConstants::columnTimeKeyPrefix);
    QByteArray body;
    QCborStreamWriter writer(&body);
    // Maps of definite length. The reader takes the three parts in any order, but this writes
    // version, values, assets.
    writer.startMap(3);
    writer.append(versionKey);
    writer.append(qint64(SyncConstants::recordEncodingVersion));
    writer.append(valuesKey);
    writer.startMap(quint64(record.values.size()));
    const std::optional<QStringView> ownKey = kept ? keyIn(record.name) : std::nullopt;
    const std::optional<QStringView> parentKey = kept ? keyIn(record.parentName) : std::nullopt;
    for (auto value = record.values.cbegin(); value != record.values.cend(); ++value) {
        // In the kept form the record time key becomes an empty byte string, and a column time key
        // becomes its suffix as bytes. A key equal to the bare prefix stays text, because
        // readValueKey would take an empty byte string for the record time.
        if (kept && value.key() == recordTime)
            writer.append(QByteArray());
        else if (kept && value.key().startsWith(columnTimePrefix) && value.key().size() > columnTimePrefix.size())
            writer.append(value.key().sliced(columnTimePrefix.size()).toUtf8());
        else
            writer.append(value.key());
        const std::optional<QString> text = value->toText();
        // Only text values are replaced. When the own key and the parent key are equal, the
        // own-key value wins, and both read back as the same text.
        if (text && ownKey && *text == *ownKey)
            writer.append(ownKeyValue);
        else if (text && parentKey && *text == *parentKey)
            writer.append(parentKeyValue);
        else
            appendValue(writer, value.value());
    }
    writer.endMap();
    writer.append(assetsKey);
    writer.startMap(quint64(record.assets.size()));
    for (auto asset = record.assets.cbegin(); asset != record.assets.cend(); ++asset) {
        writer.append(asset.key());
        writer.startMap(2);
        writer.append(digestKey);
        writer.append(asset->digest);
        writer.append(sizeKey);
        writer.append(asset->size);
        writer.endMap();
    }
    writer.endMap();
    writer.endMap();
    return body;
}

SyncRecord read(SyncRecord identity, QByteArrayView body, bool kept)
{
    // Size and emptiness are checked before parsing, so an oversized body is never scanned.
    if (body.size() > maximumBodySize)
        refuse(QStringLiteral("larger than %1 bytes").arg(maximumBodySize));
    if (body.isEmpty())
        refuse(QStringLiteral("empty"));
    return BodyReader(body, kept).read(std::move(identity));
}

} // namespace

QByteArray encodeBody(const SyncRecord &record)
{
    return encode(record, false);
}

QByteArray encodeKeptBody(const SyncRecord &record)
{
    return encode(record, true);
}

SyncRecord decode(SyncRecord identity, QByteArrayView body)
{
    return read(std::move(identity), body, false);
}

SyncRecord decodeKept(SyncRecord identity, QByteArrayView body)
{
    return read(std::move(identity), body, true);
}

} // namespace quorin::RecordCodec
