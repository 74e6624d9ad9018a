#include "Core/InstanceLock.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace quorin {
namespace {

TEST(InstanceLock, OneHolderAtATimeUntilItGoes)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("Quorin.lock"));
    {
        std::optional<InstanceLock> held = InstanceLock::acquire(path);
        ASSERT_TRUE(held);
        struct stat status {};
        ASSERT_EQ(::stat(path.toLocal8Bit().constData(), &status), 0);
        EXPECT_EQ(status.st_mode & 0777, 0600u);
        // flock locks belong to open files: a second open in this process
        // is refused as another process's would be.
        EXPECT_FALSE(InstanceLock::acquire(path));

        // Moving keeps the one lock.
        InstanceLock moved = std::move(*held);
        held.reset();
        EXPECT_FALSE(InstanceLock::acquire(path));
    }
    EXPECT_TRUE(InstanceLock::acquire(path));
}

TEST(InstanceLock, AFolderThatCannotHoldTheFileIsAnError)
{
    QTemporaryDir folder;
    EXPECT_THROW(InstanceLock::acquire(folder.filePath(QStringLiteral("missing/Quorin.lock"))), InstanceLock::Error);
}

} // namespace
} // namespace quorin
