/*
 * Checks the live drag-file client with XDG_RUNTIME_DIR pointed at a temporary folder. Each
 * temporaryFile call writes the request's bytes to a file named from the request's name and type.
 * That file sits in a new upper-case UUID folder two levels below <runtime>/Quorin, and only its
 * owner can open it. When a plain file stands where QuorinDrag must be created, the call throws
 * couldNotCreateDirectory.
 */
#include "ClientsLive/Desktop/DragFileClientLive.h"

#include "support/ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUuid>

#include <sys/stat.h>

namespace quorin {
namespace {

TEST(DragFileClientLive, WritesEachRequestIntoAFreshPrivateFolder)
{
    QTemporaryDir runtime;
    const testing::ScopedEnvironment environment("XDG_RUNTIME_DIR", runtime.path());
    const DragFileClient client = liveDragFileClient();
    const DragFileRequest request{QByteArray("hello"), QStringLiteral("public.utf8-plain-text"),
                                  QStringLiteral("Note")};

    const QUrl first = client.temporaryFile(request);
    const QUrl second = client.temporaryFile(request);
    ASSERT_TRUE(first.isLocalFile());
    const QFileInfo file(first.toLocalFile());
    // The name "Note" with the plain-text type gives Note.txt.
    EXPECT_EQ(file.fileName(), QStringLiteral("Note.txt"));
    // The same request twice must give two files in two folders, so one drag never overwrites
    // another.
    EXPECT_NE(first, second);
    EXPECT_NE(file.dir(), QFileInfo(second.toLocalFile()).dir());

    // <runtime>/Quorin/QuorinDrag/<UUID>/Note.txt, the UUID in upper case.
    const QString folder = file.dir().dirName();
    EXPECT_EQ(folder, folder.toUpper());
    // Parsing the name as a UUID and printing it back without braces in upper case must give the
    // name unchanged, so the name is exactly a UUID.
    EXPECT_EQ(QUuid::fromString(folder).toString(QUuid::WithoutBraces).toUpper(), folder);
    EXPECT_EQ(QDir::cleanPath(file.dir().absoluteFilePath(QStringLiteral("../.."))),
              QDir(runtime.path()).filePath(QStringLiteral("Quorin")));

    QFile written(file.filePath());
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), QByteArray("hello"));
    // The file must be readable and writable by its owner only (0600), and the folder open to its
    // owner only (0700).
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(file.filePath()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(QFile::encodeName(file.path()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(DragFileClientLive, FailsToCreateTheFolderWhenSomethingElseIsInTheWay)
{
    QTemporaryDir runtime;
    const testing::ScopedEnvironment environment("XDG_RUNTIME_DIR", runtime.path());
    ASSERT_TRUE(QDir(runtime.path()).mkpath(QStringLiteral("Quorin")));
    // A plain file at Quorin/QuorinDrag blocks the folder the client must create.
    QFile blocker(QDir(runtime.path()).filePath(QStringLiteral("Quorin/QuorinDrag")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    try {
        liveDragFileClient().temporaryFile(
            DragFileRequest{QByteArray("x"), QStringLiteral("public.png"), std::nullopt});
        // Reached only if temporaryFile returns instead of throwing.
        FAIL() << "expected DragFileError";
    } catch (const DragFileError &error) {
        EXPECT_EQ(error.kind(), DragFileError::Kind::couldNotCreateDirectory);
    }
}

} // namespace
} // namespace quorin
