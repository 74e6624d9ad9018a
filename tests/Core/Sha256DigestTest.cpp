/*
 * Tests Sha256Digest, both as a one-shot hex function and as an incremental digest fed with update
 * and ended with finalizeHex. Any split of the input into pieces must give the same lowercase hex
 * text as a single pass.
 */
#include "Core/Sha256Digest.h"

#include <gtest/gtest.h>

namespace quorin {
namespace {

TEST(Sha256Digest, PublishedVectors)
{
    // The expected digests are lowercase hex and are compared as text.
    const struct {
        QByteArray input;
        const char *digest;
    } cases[] = {
        {QByteArray(), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {QByteArrayLiteral("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {QByteArrayLiteral("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {QByteArray(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Sha256Digest::hex(c.input), QString::fromLatin1(c.digest));
}

TEST(Sha256Digest, IncrementalEqualsOnePass)
{
    Sha256Digest digest;
    digest.update("ab");
    // An empty update leaves the digest unchanged.
    digest.update("");
    digest.update("c");
    EXPECT_EQ(digest.finalizeHex(), Sha256Digest::hex("abc"));
}

// Pieces of every size around those the digest gathers before it hashes them,
// small ones between large ones, give the digest of the bytes in one piece.
TEST(Sha256Digest, PiecesOfAnySizeEqualOnePass)
{
    QByteArray whole;
    Sha256Digest digest;
    // The sizes cluster at 16383, 16384 and 16385 with small and empty pieces between them, and
    // because the whole input keeps growing, each of the three rounds starts the pieces at
    // different offsets.
    const qsizetype sizes[] = {1, 19, 16383, 16384, 16385, 3, 40000, 7, 16380, 5, 0, 100000, 2};
    for (int round = 0; round < 3; ++round) {
        for (const qsizetype size : sizes) {
            QByteArray piece(size, Qt::Uninitialized);
            for (qsizetype i = 0; i < size; ++i)
                piece[i] = char((whole.size() + i) * 31 % 251);
            digest.update(piece);
            whole += piece;
        }
    }
    EXPECT_EQ(digest.finalizeHex(), Sha256Digest::hex(whole));
}

} // namespace
} // namespace quorin
