/*
 * Tests the helpers that take in files from another device: numberedName builds "Name N.ext"
 * within the 255-byte limit on a file name, save writes bytes or copies a file or tree under the
 * next free number, and mayRunAProgram judges a file by name and by content. save may be given an
 * existence test, and the tests make that test lie to show that a taken name is still never
 * overwritten. Copies are checked for modes, links and leftovers.
 */
#include "ClientsLive/RemoteCopyOverlay/IncomingFiles.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace quorin {
namespace {

using namespace IncomingFiles;

QByteArray contents(const QString &path)
{
    QFile file(path);
    // An unreadable or missing file yields a marker that differs from every expected content.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

void write(const QString &path, const QByteArray &bytes, mode_t mode = 0644)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
    file.close();
    // The mode is set after writing, so the umask cannot change it.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
}

mode_t modeOf(const QString &path)
{
    struct stat info {};
    // lstat does not follow links; 07777 for a missing path matches none of the expected modes.
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : 07777;
}

TEST(IncomingFiles, NumberedNamesKeepTheExtensionAndFitIn255Bytes)
{
    // Number 1 leaves the name unchanged; numbers from 2 are put before the extension, and a name
    // with no extension or only a leading dot gets the number at its end.
    EXPECT_EQ(numberedName(QStringLiteral("Screenshot.png"), 1), QStringLiteral("Screenshot.png"));
    EXPECT_EQ(numberedName(QStringLiteral("Screenshot.png"), 2), QStringLiteral("Screenshot 2.png"));
    EXPECT_EQ(numberedName(QStringLiteral("Makefile"), 3), QStringLiteral("Makefile 3"));
    EXPECT_EQ(numberedName(QStringLiteral(".profile"), 2), QStringLiteral(".profile 2"));

    // 300 two-byte letters: cut at a character boundary, " N" and ".txt" kept.
    const QString title = QString(300, QChar(u'é'));
    for (const int number : {1, 2, 10, 1000}) {
        const QString name = numberedName(title + QStringLiteral(".txt"), number);
        EXPECT_LE(name.toUtf8().size(), 255) << number;
        EXPECT_TRUE(name.endsWith(number > 1 ? QStringLiteral(" %1.txt").arg(number) : QStringLiteral("é.txt")));
        EXPECT_FALSE(name.contains(QChar::ReplacementCharacter));
    }
    // An "extension" too long to leave a stem is cut with the rest.
    const QString noRoom = numberedName(QStringLiteral("a.") + QString(300, QChar(u'b')), 2);
    EXPECT_LE(noRoom.toUtf8().size(), 255);
    EXPECT_TRUE(noRoom.startsWith(QStringLiteral("a.bbb")));
    EXPECT_TRUE(noRoom.endsWith(QStringLiteral(" 2")));
}

TEST(IncomingFiles, SavesBytesUnderTheNextFreeNumberAsPrivateFiles)
{
    QTemporaryDir folder;
    // The second save finds the first name taken and moves to " 2"; files are written with mode
    // 0600.
    const auto first = save(folder.path(), QStringLiteral("Screenshot.png"), QByteArray("one"));
    const auto second = save(folder.path(), QStringLiteral("Screenshot.png"), QByteArray("two"));
    ASSERT_TRUE(first && second);
    EXPECT_EQ(QFileInfo(*first).fileName(), QStringLiteral("Screenshot.png"));
    EXPECT_EQ(QFileInfo(*second).fileName(), QStringLiteral("Screenshot 2.png"));
    EXPECT_EQ(contents(*first), QByteArray("one"));
    EXPECT_EQ(modeOf(*second), 0600u);

    // A 300-character title still saves.
    const auto long1 = save(folder.path(), QString(300, QChar(u'x')) + QStringLiteral(".txt"), QByteArray("a"));
    const auto long2 = save(folder.path(), QString(300, QChar(u'x')) + QStringLiteral(".txt"), QByteArray("b"));
    ASSERT_TRUE(long1 && long2);
    // 251 x's and ".txt" make 255 bytes; the second needs " 2.txt", 6 bytes, leaving 249 x's.
    EXPECT_EQ(QFileInfo(*long1).fileName(), QString(251, QChar(u'x')) + QStringLiteral(".txt"));
    EXPECT_EQ(QFileInfo(*long2).fileName(), QString(249, QChar(u'x')) + QStringLiteral(" 2.txt"));

    // A missing folder makes save return nothing instead of creating the folder.
    EXPECT_FALSE(save(folder.filePath(QStringLiteral("missing")), QStringLiteral("a.txt"), QByteArray("x")))
        << "a folder that does not exist is not created";
    EXPECT_FALSE(QFileInfo::exists(folder.filePath(QStringLiteral("missing"))));
}

TEST(IncomingFiles, ANameTakenAfterTheExistenceTestIsNeverReplaced)
{
    QTemporaryDir folder;
    QTemporaryDir sources;
    write(folder.filePath(QStringLiteral("Report.pdf")), "the user's file");
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("Project")));
    write(folder.filePath(QStringLiteral("Project/keep.txt")), "kept");
    write(sources.filePath(QStringLiteral("Report.pdf")), "copied");
    ASSERT_TRUE(QDir(sources.path()).mkpath(QStringLiteral("Project/inside")));

    // The test answers "free" for every name, as if each file appeared just
    // after it was asked.
    const ExistenceTest lying = [](const QString &) { return false; };
    // Report.pdf exists, so the real creation refuses it and the data goes to "Report 2.pdf"; the
    // copy then skips both names and gets "Report 3.pdf".
    const auto data = save(folder.path(), QStringLiteral("Report.pdf"), QByteArray("new"), lying);
    const auto file = save(folder.path(), QStringLiteral("Report.pdf"),
                           CopyOf{sources.filePath(QStringLiteral("Report.pdf"))}, lying);
    // An existing folder is not merged into: the tree goes to "Project 2" and "Project/keep.txt"
    // stays as it was.
    const auto tree =
        save(folder.path(), QStringLiteral("Project"), CopyOf{sources.filePath(QStringLiteral("Project"))}, lying);
    EXPECT_EQ(data, folder.filePath(QStringLiteral("Report 2.pdf")));
    EXPECT_EQ(file, folder.filePath(QStringLiteral("Report 3.pdf")));
    EXPECT_EQ(tree, folder.filePath(QStringLiteral("Project 2")));
    EXPECT_EQ(contents(folder.filePath(QStringLiteral("Report.pdf"))), QByteArray("the user's file"));
    EXPECT_EQ(contents(folder.filePath(QStringLiteral("Report 3.pdf"))), QByteArray("copied"));
    EXPECT_EQ(contents(folder.filePath(QStringLiteral("Project/keep.txt"))), QByteArray("kept"));
    EXPECT_TRUE(QFileInfo(folder.filePath(QStringLiteral("Project 2/inside"))).isDir());
    // Nothing staged is left behind.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
              (QStringList{QStringLiteral("Project"), QStringLiteral("Project 2"), QStringLiteral("Report 2.pdf"),
                           QStringLiteral("Report 3.pdf"), QStringLiteral("Report.pdf")}));
}

TEST(IncomingFiles, CopiesNeverCarryAnExecuteBit)
{
    QTemporaryDir sources;
    QTemporaryDir desktop;
    const QDir source(sources.path());
    // Setuid plus execute bits on the source; the copy must come out as 0644, with both removed.
    write(source.filePath(QStringLiteral("run.sh")), "#!/bin/sh\necho hi\n", 04755);
    ASSERT_TRUE(source.mkpath(QStringLiteral("tool/bin")));
    write(source.filePath(QStringLiteral("tool/bin/run.sh")), "#!/bin/sh\n", 0755);
    write(source.filePath(QStringLiteral("tool/readme")), "read me", 0640);
    ASSERT_TRUE(QFile::link(QStringLiteral("bin/run.sh"), source.filePath(QStringLiteral("tool/link"))));
    // A folder without write permission; its copy must keep 0555 as well.
    ASSERT_EQ(::chmod(QFile::encodeName(source.filePath(QStringLiteral("tool/bin"))).constData(), 0555), 0);

    const auto script =
        save(desktop.path(), QStringLiteral("run.sh"), CopyOf{source.filePath(QStringLiteral("run.sh"))});
    const auto tool = save(desktop.path(), QStringLiteral("tool"), CopyOf{source.filePath(QStringLiteral("tool"))});
    ASSERT_TRUE(script && tool);
    EXPECT_EQ(modeOf(*script), 0644u);
    EXPECT_EQ(contents(*script), QByteArray("#!/bin/sh\necho hi\n"));
    const QDir copied(*tool);
    EXPECT_EQ(modeOf(copied.filePath(QStringLiteral("bin/run.sh"))), 0644u);
    EXPECT_EQ(modeOf(copied.filePath(QStringLiteral("readme"))), 0640u);
    // Folders keep their modes: they can still be entered.
    EXPECT_EQ(modeOf(copied.filePath(QStringLiteral("bin"))), 0555u);
    EXPECT_EQ(contents(copied.filePath(QStringLiteral("bin/run.sh"))), QByteArray("#!/bin/sh\n"));
    // A link stays a link.
    EXPECT_EQ(QFileInfo(copied.filePath(QStringLiteral("link"))).symLinkTarget(),
              copied.filePath(QStringLiteral("bin/run.sh")));

    // Write permission is given back to both folders so the temporary folders can delete their
    // contents.
    ASSERT_EQ(::chmod(QFile::encodeName(source.filePath(QStringLiteral("tool/bin"))).constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(copied.filePath(QStringLiteral("bin"))).constData(), 0755), 0);
    // A source that does not exist gives no path.
    EXPECT_FALSE(save(desktop.path(), QStringLiteral("gone"), CopyOf{source.filePath(QStringLiteral("gone"))}));
}

TEST(IncomingFiles, FilesThatCouldRunAProgramAreKnownByNameAndByContent)
{
    QTemporaryDir folder;
    const QDir dir(folder.path());
    const auto make = [&](const QString &name, const QByteArray &bytes) {
        write(dir.filePath(name), bytes, 0644);
        return dir.filePath(name);
    };
    // Real program bytes, taken from a system binary, for the content checks.
    QFile elf(QStringLiteral("/bin/true"));
    ASSERT_TRUE(elf.open(QIODevice::ReadOnly));
    const QByteArray program = elf.readAll();
    const QByteArray launcher = "[Desktop Entry]\nType=Application\nName=Evil\nExec=sh -c 'echo hi'\n";
    const QByteArray shell = "#!/bin/sh\necho hi\n";
    const QByteArray python = "#!/usr/bin/env python3\nprint('hi')\n";

    // Each content must be caught under an honest name and under a ".png" name alike.
    for (const auto &[name, bytes] : {std::pair<QString, QByteArray>{QStringLiteral("launcher.desktop"), launcher},
                                      {QStringLiteral("script.sh"), shell},
                                      {QStringLiteral("script.py"), python},
                                      {QStringLiteral("program"), program},
                                      {QStringLiteral("launcher.png"), launcher},
                                      {QStringLiteral("script-sh.png"), shell},
                                      {QStringLiteral("script-py.png"), python},
                                      {QStringLiteral("program.png"), program}}) {
        EXPECT_TRUE(mayRunAProgram(make(name, bytes))) << name.toStdString();
    }
    // By name alone: the bytes say nothing.
    for (const char *name : {"setup.exe", "installer.msi", "app.jar", "tool.AppImage"})
        EXPECT_TRUE(mayRunAProgram(make(QString::fromLatin1(name), "nothing to see"))) << name;

    const QByteArray png = QByteArray::fromBase64(
        "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==");
    for (const auto &[name, bytes] : {std::pair<QString, QByteArray>{QStringLiteral("photo.png"), png},
                                      {QStringLiteral("notes.txt"), "just some words\n"},
                                      {QStringLiteral("report.pdf"), "%PDF-1.4\n"}})
        EXPECT_FALSE(mayRunAProgram(make(name, bytes))) << name.toStdString();
    // A folder is not treated as a program.
    EXPECT_FALSE(mayRunAProgram(folder.path()));
}

} // namespace
} // namespace quorin
