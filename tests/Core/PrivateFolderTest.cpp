/*
 * Tests ensurePrivateFolder, which creates a folder and any missing parents with owner-only access
 * and narrows a wider mode on a folder the user owns. It throws PrivateFolderError for a symbolic
 * link, a regular file, a relative path and a folder owned by another user, and accepts an
 * existing private folder as it is.
 */
#include "Core/PrivateFolder.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

namespace quorin {
namespace {

// lstat reads a symbolic link's own mode rather than its target's, and only the permission bits
// are kept.
mode_t modeOf(const QString &path)
{
    struct stat st {};
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &st), 0);
    return st.st_mode & 0777;
}

TEST(PrivateFolder, CreatesMissingFoldersWithOwnerOnlyAccess)
{
    QTemporaryDir root;
    const QString path = root.filePath(QStringLiteral("a/b/c"));
    ensurePrivateFolder(path);
    EXPECT_TRUE(QFileInfo(path).isDir());
    EXPECT_EQ(modeOf(path), 0700u);
    EXPECT_EQ(modeOf(root.filePath(QStringLiteral("a"))), 0700u);
    ensurePrivateFolder(path); // a second call accepts the folder as it is
}

TEST(PrivateFolder, NarrowsAWiderModeOfAnOwnFolder)
{
    QTemporaryDir root;
    const QString path = root.filePath(QStringLiteral("wide"));
    ASSERT_TRUE(QDir().mkdir(path));
    ::chmod(QFile::encodeName(path).constData(), 0755);
    ensurePrivateFolder(path);
    EXPECT_EQ(modeOf(path), 0700u);
}

TEST(PrivateFolder, Refusals)
{
    QTemporaryDir root;
    const QString target = root.filePath(QStringLiteral("target"));
    ASSERT_TRUE(QDir().mkdir(target));
    const QString link = root.filePath(QStringLiteral("link"));
    ASSERT_TRUE(QFile::link(target, link));
    const QString file = root.filePath(QStringLiteral("file"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }

    // Each path is refused, including the link, even though it leads to a real folder.
    for (const QString &path : {link, file, QStringLiteral("relative/folder")})
        EXPECT_THROW(ensurePrivateFolder(path), PrivateFolderError) << path.toStdString();

    // A folder owned by another user.
    if (::geteuid() == 0) {
        const QString foreign = root.filePath(QStringLiteral("foreign"));
        ASSERT_TRUE(QDir().mkdir(foreign));
        ASSERT_EQ(::chown(QFile::encodeName(foreign).constData(), 65534, 65534), 0);
        EXPECT_THROW(ensurePrivateFolder(foreign), PrivateFolderError);
    } else {
        EXPECT_THROW(ensurePrivateFolder(QStringLiteral("/")), PrivateFolderError);
    }
}

} // namespace
} // namespace quorin
