#include "Core/PrivateFile.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace quorin {
namespace {

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

TEST(PrivateFile, WritesOwnerOnlyAndReplacesWhatWasThere)
{
    QTemporaryDir root;
    const QString path = root.filePath(QStringLiteral("note.txt"));
    writePrivateFileAtomically(path, "first");
    writePrivateFileAtomically(path, QByteArray(100000, 'x'));
    EXPECT_EQ(contents(path), QByteArray(100000, 'x'));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(QDir(root.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("note.txt")});
}

TEST(PrivateFile, ReplacesASymbolicLinkWithoutFollowingIt)
{
    QTemporaryDir root;
    const QString victim = root.filePath(QStringLiteral("victim"));
    writePrivateFileAtomically(victim, "keep me");
    const QString link = root.filePath(QStringLiteral("link"));
    ASSERT_TRUE(QFile::link(victim, link));
    writePrivateFileAtomically(link, "new");
    EXPECT_EQ(contents(victim), QByteArray("keep me"));
    EXPECT_FALSE(QFileInfo(link).isSymLink());
    EXPECT_EQ(contents(link), QByteArray("new"));
}

TEST(PrivateFile, FailuresThrowAndLeaveNothingBehind)
{
    QTemporaryDir root;
    EXPECT_THROW(writePrivateFileAtomically(root.filePath(QStringLiteral("missing/file")), "x"), PrivateFileError);
    // A folder in the way: the rename fails after the bytes were written.
    ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("taken/inside")));
    EXPECT_THROW(writePrivateFileAtomically(root.filePath(QStringLiteral("taken")), "x"), PrivateFileError);
    EXPECT_EQ(QDir(root.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("taken")});
}

} // namespace
} // namespace quorin
