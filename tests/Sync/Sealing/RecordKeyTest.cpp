/*
 * Checks that a RecordKey derived from a passphrase and salt opens only what it sealed, under the
 * same associated data, and refuses every altered, cut or foreign input with std::nullopt. Keys
 * are derived through Argon2id with fastLimits; the same passphrase and salt give the same key,
 * and keyCheck/matchesCheck tell keys apart. The stream tests seal whole buffers in 64 KiB chunks
 * and expect openStream to refuse missing, reordered or extra chunks.
 */
#include "Sync/Sealing/RecordKey.h"

#include <gtest/gtest.h>

namespace quorin::testing {
namespace {

// The least work Argon2id allows: the tests derive many keys.
constexpr PassphraseLimits fastLimits{1, 8192};

// Associated data as the tests build it: the type, a NUL byte, then the record's name, so the type
// and the name cannot run into each other.
QByteArray boundTo(const char *name)
{
    return QByteArray("clipboardItems") + '\0' + name;
}

TEST(RecordKey, OpensOnlyWhatItSealedUnderTheSameAssociatedData)
{
    const RecordKey key = RecordKey::derive(QStringLiteral("passphrase"), RecordKey::randomSalt(), fastLimits);
    const RecordKey other = RecordKey::derive(QStringLiteral("passphrase"), RecordKey::randomSalt(), fastLimits);
    const QByteArray sealed = key.seal("a copied password", boundTo("a:clipboardItems"));
    EXPECT_FALSE(sealed.contains("copied"));
    // Two sealings of the same bytes must differ, which shows that each call draws a fresh nonce.
    EXPECT_NE(key.seal("a copied password", "ad"), key.seal("a copied password", "ad")) << "one nonce per sealing";
    EXPECT_EQ(key.open(sealed, boundTo("a:clipboardItems")), QByteArray("a copied password"));

    QByteArray flipped = sealed;
    // Byte 30 lies past the 24 bytes the "only a nonce" case keeps, so the flip hits the sealed
    // text.
    flipped[30] = char(flipped[30] ^ 1);
    const struct {
        const char *what;
        QByteArray sealed;
        QByteArray associated;
        const RecordKey *key;
    } refused[] = {
        {"another record's name", sealed, boundTo("b:clipboardItems"), &key},
        {"a flipped bit", flipped, boundTo("a:clipboardItems"), &key},
        {"cut short", sealed.first(sealed.size() - 1), boundTo("a:clipboardItems"), &key},
        {"only a nonce", sealed.first(24), boundTo("a:clipboardItems"), &key},
        {"another salt's key", sealed, boundTo("a:clipboardItems"), &other},
    };
    // Each case must give std::nullopt, never wrong plaintext.
    for (const auto &c : refused)
        EXPECT_EQ(c.key->open(c.sealed, c.associated), std::nullopt) << c.what;

    // The same passphrase and salt give the same key; the check tells keys apart.
    const RecordKey again = RecordKey::derive(QStringLiteral("passphrase"), key.salt(), fastLimits);
    EXPECT_EQ(again.open(sealed, boundTo("a:clipboardItems")), QByteArray("a copied password"));
    EXPECT_TRUE(again.matchesCheck(key.keyCheck()));
    EXPECT_FALSE(other.matchesCheck(key.keyCheck()));
    // Differs from "passphrase" only in case, which must give a different key.
    EXPECT_FALSE(RecordKey::derive(QStringLiteral("Passphrase"), key.salt(), fastLimits).matchesCheck(key.keyCheck()));
}

TEST(RecordKey, StreamsOpenWholeAndInOrderOnly)
{
    const RecordKey key = RecordKey::derive(QStringLiteral("passphrase"), RecordKey::randomSalt(), fastLimits);
    constexpr qsizetype chunk = 64 * 1024;
    // Empty, one byte, exactly one chunk, one byte over, and three full chunks plus 17; only the
    // last two have a second chunk to cut or swap.
    for (const qsizetype size : {qsizetype(0), qsizetype(1), chunk, chunk + 1, 3 * chunk + 17}) {
        QByteArray plain(size, Qt::Uninitialized);
        // Bytes vary with the position, so a chunk moved elsewhere changes the content.
        for (qsizetype i = 0; i < size; ++i)
            plain[i] = char(i * 7);
        const QByteArray sealed = key.sealStream(plain);
        EXPECT_EQ(key.openStream(sealed), plain) << size;
        if (size <= chunk)
            continue;
        // Each sealed chunk is the plain one and a 17-byte tag, after a 24-byte header.
        const qsizetype sealedChunk = chunk + 17;
        const QByteArray header = sealed.first(24);
        const QByteArray first = sealed.sliced(24, sealedChunk);
        // For chunk + 1 this is the one final chunk: 1 plain byte plus its 17-byte tag.
        const QByteArray rest = sealed.sliced(24 + sealedChunk);
        // Ending on a full chunk must not pass as the end of the stream.
        EXPECT_EQ(key.openStream(header + first), std::nullopt) << "the final chunk cut off, " << size;
        EXPECT_EQ(key.openStream(header + rest + first), std::nullopt) << "chunks swapped, " << size;
        EXPECT_EQ(key.openStream(sealed + "x"), std::nullopt) << "bytes after the end, " << size;
    }
    EXPECT_EQ(RecordKey::derive(QStringLiteral("other"), key.salt(), fastLimits).openStream(key.sealStream("bytes")),
              std::nullopt);
}

} // namespace
} // namespace quorin::testing
