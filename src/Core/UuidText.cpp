#include "Core/UuidText.h"

#include "Core/Ascii.h"

#include <QByteArrayView>
#include <QRandomGenerator>
#include <QtEndian>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <type_traits>

#include <sys/random.h>

namespace quorin {

std::optional<QUuid> parseUuidText(QStringView text)
{
    if (text.size() != 36)
        return std::nullopt;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const bool hyphenSlot = i == 8 || i == 13 || i == 18 || i == 23;
        if (hyphenSlot ? text[i] != u'-' : asciiHexDigitValue(text[i].unicode()) < 0)
            return std::nullopt;
    }
    const QUuid uuid = QUuid::fromString(text);
    // The all-zero UUID is a valid identifier; QUuid::fromString signals failure
    // with it too, so only trust a null result when the text really is zero.
    if (uuid.isNull() && text != u"00000000-0000-0000-0000-000000000000")
        return std::nullopt;
    return uuid;
}

QString uuidTextUpper(const QUuid &uuid)
{
    return uuid.toString(QUuid::WithoutBraces).toUpper();
}

QString uuidTextLower(const QUuid &uuid)
{
    return uuid.toString(QUuid::WithoutBraces);
}

namespace {

// `size` random bytes from the kernel's generator. QRandomGenerator::system()
// asks the processor instead where it can (RDRAND, one instruction for every
// four bytes, slow on many processors): it took most of the time a list of a
// million rows spent on its identifiers.
void fillRandom(char *into, std::size_t size)
{
    while (size > 0) {
        const ssize_t got = ::getrandom(into, size, 0);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            // No such call (an old kernel, a sandbox): Qt's own source.
            for (; size >= sizeof(quint32); into += sizeof(quint32), size -= sizeof(quint32)) {
                const quint32 word = QRandomGenerator::system()->generate();
                std::memcpy(into, &word, sizeof word);
            }
            for (; size > 0; ++into, --size)
                *into = char(QRandomGenerator::system()->generate());
            return;
        }
        into += got;
        size -= std::size_t(got);
    }
}

} // namespace

std::vector<QUuid> ascendingRandomUuids(std::size_t count)
{
    static_assert(std::is_trivially_copyable_v<QUuid> && sizeof(QUuid) == 16);
    std::vector<QUuid> uuids(count);
    fillRandom(reinterpret_cast<char *>(uuids.data()), count * sizeof(QUuid));
    // The first eight bytes hold 60 free bits (the version takes the other
    // four): the i-th identifier draws them from the i-th of `count` equal
    // shares of their range, which orders the identifiers without a sort
    // (a sort of a million took as long as making them). The last eight
    // bytes stay random as drawn.
    const quint64 share = (quint64(1) << 60) / std::max<std::size_t>(count, 1);
    for (std::size_t i = 0; i < count; ++i) {
        QUuid &uuid = uuids[i];
        const quint64 drawn = quint64(uuid.data1) << 32 | quint64(uuid.data2) << 16 | uuid.data3;
        const quint64 bits = quint64(i) * share + drawn % share;
        uuid.data1 = quint32(bits >> 28);
        uuid.data2 = ushort(bits >> 12);
        uuid.data3 = ushort(0x4000 | (bits & 0x0fff)); // version 4
        uuid.data4[0] = uchar((uuid.data4[0] & 0x3f) | 0x80); // RFC 4122 variant
    }
    return uuids;
}

std::array<char, 37> uuidTextLowerBytes(const QUuid &uuid)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::array<uchar, 16> bytes{};
    qToBigEndian(uuid.data1, bytes.data());
    qToBigEndian(uuid.data2, bytes.data() + 4);
    qToBigEndian(uuid.data3, bytes.data() + 6);
    std::memcpy(bytes.data() + 8, uuid.data4, sizeof uuid.data4);
    std::array<char, 37> text{};
    std::size_t out = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            text[out++] = '-';
        text[out++] = digits[bytes[i] >> 4];
        text[out++] = digits[bytes[i] & 0x0f];
    }
    return text;
}

} // namespace quorin
