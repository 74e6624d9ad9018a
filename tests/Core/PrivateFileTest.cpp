/*
 * Tests file writes readable only by their owner. writePrivateFileAtomically writes the bytes
 * first and then renames them over the target. writePrivateFileWithoutReplacing refuses a name
 * that is already taken. renameWithoutReplacing moves a file or folder only to a free name.
 * Unexpected failures throw PrivateFileError, and several tests list the folder afterwards to show
 * that no temporary file remains.
 */
#include "Core/PrivateFile.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace quorin {
namespace {

// Returns a marker instead of failing when the file cannot be opened, so an unreadable file shows
// up as a mismatched value.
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
    // The second, much larger write replaces the first completely; the listing below shows that no
    // temporary name is left next to it.
    writePrivateFileAtomically(path, QByteArray(100000, 'x'));
    EXPECT_EQ(contents(path), QByteArray(100000, 'x'));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    // Only the permission bits are compared: read and write for the owner alone.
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
    // Writing to the link's path replaces the link itself with a regular file, so the file it
    // pointed to keeps its old contents.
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
    // Only the folder made above remains, so neither failed write left anything behind.
    EXPECT_EQ(QDir(root.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("taken")});
}

TEST(PrivateFile, WritingWithoutReplacingLeavesWhatIsThereAlone)
{
    QTemporaryDir root;
    const QString path = root.filePath(QStringLiteral("report.txt"));
    // Returns true when it created the file and false when the name is taken, and throws on other
    // failures such as a missing parent folder.
    EXPECT_TRUE(writePrivateFileWithoutReplacing(path, "first"));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // A file, a dangling symbolic link and a folder all hold the name.
    EXPECT_FALSE(writePrivateFileWithoutReplacing(path, "second"));
    EXPECT_EQ(contents(path), QByteArray("first"));
    const QString dangling = root.filePath(QStringLiteral("dangling"));
    ASSERT_TRUE(QFile::link(root.filePath(QStringLiteral("nowhere")), dangling));
    // The link is refused even though it leads nowhere, and its target is not created.
    EXPECT_FALSE(writePrivateFileWithoutReplacing(dangling, "x"));
    EXPECT_FALSE(QFile::exists(root.filePath(QStringLiteral("nowhere"))));
    ASSERT_TRUE(QDir(root.path()).mkdir(QStringLiteral("folder")));
    EXPECT_FALSE(writePrivateFileWithoutReplacing(root.filePath(QStringLiteral("folder")), "x"));

    EXPECT_THROW(writePrivateFileWithoutReplacing(root.filePath(QStringLiteral("missing/file")), "x"),
                 PrivateFileError);
    // No temporary file stays behind (System lists the dangling link).
    EXPECT_EQ(QDir(root.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
              (QStringList{QStringLiteral("dangling"), QStringLiteral("folder"), QStringLiteral("report.txt")}));
}

TEST(PrivateFile, RenamesFilesAndFoldersWithoutReplacing)
{
    QTemporaryDir root;
    const QDir dir(root.path());
    ASSERT_TRUE(dir.mkpath(QStringLiteral("staged/inside")));
    writePrivateFileAtomically(dir.filePath(QStringLiteral("staged.txt")), "staged");
    writePrivateFileAtomically(dir.filePath(QStringLiteral("taken.txt")), "keep");
    ASSERT_TRUE(dir.mkdir(QStringLiteral("taken")));

    // nameTaken comes back for both a file and a folder in the way, and the existing file keeps
    // its contents.
    EXPECT_EQ(
        renameWithoutReplacing(dir.filePath(QStringLiteral("staged.txt")), dir.filePath(QStringLiteral("taken.txt"))),
        NoReplaceRename::nameTaken);
    EXPECT_EQ(contents(dir.filePath(QStringLiteral("taken.txt"))), QByteArray("keep"));
    EXPECT_EQ(renameWithoutReplacing(dir.filePath(QStringLiteral("staged")), dir.filePath(QStringLiteral("taken"))),
              NoReplaceRename::nameTaken);

    EXPECT_EQ(
        renameWithoutReplacing(dir.filePath(QStringLiteral("staged.txt")), dir.filePath(QStringLiteral("new.txt"))),
        NoReplaceRename::renamed);
    EXPECT_EQ(contents(dir.filePath(QStringLiteral("new.txt"))), QByteArray("staged"));
    EXPECT_EQ(renameWithoutReplacing(dir.filePath(QStringLiteral("staged")), dir.filePath(QStringLiteral("moved"))),
              NoReplaceRename::renamed);
    EXPECT_TRUE(QFileInfo(dir.filePath(QStringLiteral("moved/inside"))).isDir());
    // A missing source is not a result value but an error, so it throws.
    EXPECT_THROW(renameWithoutReplacing(dir.filePath(QStringLiteral("gone")), dir.filePath(QStringLiteral("other"))),
                 PrivateFileError);
}

} // namespace
} // namespace quorin
