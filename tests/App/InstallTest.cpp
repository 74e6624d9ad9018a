#include "ClientsLive/Desktop/ApplicationEntry.h"
#include "Platform/X11/DesktopEntries.h"
#include "SymbolIcons/BrandTile.h"

#include "support/QtPrinters.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// The installation, into a prefix of its own: the program, and what puts it
// in a desktop's application menu.
namespace quorin {
namespace {

struct ToolRun {
    int status = -1;
    QString output;
};

// Runs `program` outside a session, as a build may: with no runtime folder.
ToolRun run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit)
        return {};
    return {process.exitCode(), QString::fromUtf8(process.readAll())};
}

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(Install, PutsTheProgramInTheApplicationMenuWithItsIcon)
{
    QTemporaryDir prefix;
    const ToolRun install = run(QStringLiteral("cmake"), {QStringLiteral("--install"), QStringLiteral(QUORIN_BUILD_DIR),
                                                      QStringLiteral("--prefix"), prefix.path()});
    ASSERT_EQ(install.status, 0) << install.output.toStdString();
    EXPECT_FALSE(install.output.contains(QStringLiteral("QStandardPaths"))) << install.output.toStdString();
    const QString program = prefix.filePath(QStringLiteral("bin/quorin"));
    EXPECT_TRUE(QFileInfo(program).isExecutable());

    const QString entryPath = prefix.filePath(QStringLiteral("share/applications/org.quorin.Quorin.desktop"));
    const ToolRun validation = run(QStringLiteral("desktop-file-validate"), {entryPath});
    EXPECT_EQ(validation.status, 0) << validation.output.toStdString();
    EXPECT_EQ(validation.output, QString()) << "no error, warning or hint";
    const std::optional<DesktopEntry> entry =
        DesktopEntry::parse(contents(entryPath), QStringLiteral("org.quorin.Quorin"), entryPath);
    ASSERT_TRUE(entry) << contents(entryPath).toStdString();
    EXPECT_EQ(entry->exec, program);
    EXPECT_EQ(entry->icon, QStringLiteral("org.quorin.Quorin"));
    // Qt names every window's class after the application.
    EXPECT_EQ(entry->startupWMClass, QStringLiteral("Quorin"));
    EXPECT_TRUE(contents(entryPath).contains("\nCategories=Utility;\n")) << contents(entryPath).toStdString();
    // What menus that search the comment and the keywords find it by.
    EXPECT_TRUE(contents(entryPath).contains("\nComment=")) << contents(entryPath).toStdString();
    EXPECT_TRUE(contents(entryPath).contains(QByteArrayLiteral("\nKeywords=clipboard;")))
        << contents(entryPath).toStdString();
    // The entry the login item writes, but for the autostart switch.
    EXPECT_EQ(contents(entryPath) + "X-GNOME-Autostart-enabled=true\n", applicationDesktopEntry(program, true));

    // The icons the login item puts in the user's theme, at every size.
    const QString theme = prefix.filePath(QStringLiteral("share/icons/hicolor"));
    for (const int size : applicationIconSizes()) {
        SCOPED_TRACE(size);
        EXPECT_EQ(contents(applicationIconPath(theme, size)), applicationIconPng(size));
    }
}

TEST(Install, TheBuildDrawsTheIconsWithoutAWord)
{
    QTemporaryDir theme;
    const ToolRun drawing = run(QStringLiteral(QUORIN_DESKTOP_FILES), {QStringLiteral("icons"), theme.path()});
    EXPECT_EQ(drawing.status, 0);
    EXPECT_EQ(drawing.output, QString());
    for (const int size : applicationIconSizes())
        EXPECT_EQ(contents(applicationIconPath(theme.path(), size)), applicationIconPng(size)) << size;
}

} // namespace
} // namespace quorin
