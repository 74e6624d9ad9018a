/*
 * Tests that a sync key file round-trips a derived record key with owner-only permissions, never
 * stores the passphrase, and reads as absent when its contents are damaged.
 */
#include "Sync/Sealing/SyncKeyFile.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace quorin::testing {
namespace {

constexpr PassphraseLimits fastLimits{1, 8192};

TEST(SyncKeyFile, KeepsTheKeyForItsOwnerOnly)
{
    QTemporaryDir folder;
    const SyncKeyFile file(folder.filePath(QStringLiteral("data/sync-key")));
    EXPECT_EQ(file.read(), std::nullopt);
    const RecordKey key = RecordKey::derive(QStringLiteral("passphrase"), RecordKey::randomSalt(), fastLimits);
    file.write(key);
    // The 0x0077 mask covers the Qt group and other permission bits, so none of them may be set.
    EXPECT_EQ(QFile::permissions(file.path()) & 0x0077, QFileDevice::Permissions());
    const std::optional<RecordKey> read = file.read();
    ASSERT_TRUE(read);
    EXPECT_EQ(read->bytes(), key.bytes());
    EXPECT_EQ(read->salt(), key.salt());
    EXPECT_EQ(read->limits(), fastLimits);
    QFile contents(file.path());
    ASSERT_TRUE(contents.open(QIODevice::ReadOnly));
    EXPECT_FALSE(contents.readAll().contains("passphrase"));

    QFile damaged(file.path());
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    // Overwriting the file with only a key field must make read return nullopt rather than a key.
    damaged.write("{\"key\": \"c2hvcnQ=\"}");
    damaged.close();
    EXPECT_EQ(file.read(), std::nullopt);
}

} // namespace
} // namespace quorin::testing
