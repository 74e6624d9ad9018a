/*
 * Tests the live launch-at-login client against a temporary config folder. status reads the
 * autostart desktop entry on each call. setEnabled writes that entry and the icon files, or
 * removes the entry. openLoginItemsSettings hands the autostart folder to the setup's openFolder
 * callback. Entries edited outside the client, file-system failures and the quoting of the Exec
 * line are checked as well.
 */
#include "ClientsLive/Desktop/LaunchAtLoginClientLive.h"

#include "Platform/X11/DesktopEntries.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

namespace quorin {
namespace {

QByteArray contents(const QString &path)
{
    QFile file(path);
    // A missing or unreadable file reads as empty, so the comparison that follows fails rather
    // than the test aborting here.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void rewrite(const QString &path, const QByteArray &text)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
}

// Every path lies inside the temporary folder; the callback records each opened folder only when a
// list is passed.
AutostartSetup setupIn(const QTemporaryDir &config, const QString &executable, QList<QUrl> *opened = nullptr)
{
    return AutostartSetup{
        .entryPath = config.filePath(QStringLiteral("autostart/org.quorin.Quorin.desktop")),
        .executable = executable,
        .iconTheme = config.filePath(QStringLiteral("icons/hicolor")),
        .openFolder =
            [opened](const QUrl &folder) {
                if (opened)
                    opened->append(folder);
            },
    };
}

// Gives the description of a LaunchAtLoginError thrown by the operation, or nothing when it
// returns; other exceptions pass through.
std::optional<QString> failureOf(const std::function<void()> &operation)
{
    try {
        operation();
    } catch (const LaunchAtLoginError &error) {
        return error.description();
    }
    return std::nullopt;
}

TEST(LaunchAtLoginClientLive, StatusFollowsTheEntryIncludingTheDesktopsOwnSwitch)
{
    QTemporaryDir config;
    // The space, double quote, dollar, backtick and backslash all need escaping inside a quoted
    // Exec argument, so parsing the line back tests the quoting.
    const QString program = QStringLiteral("/opt/My Apps/a\"b$c`d\\e/quorin");
    const AutostartSetup setup = setupIn(config, program);
    const LaunchAtLoginClient client = liveLaunchAtLoginClient(setup);
    EXPECT_EQ(client.status(), LaunchAtLoginStatus::disabled);

    client.setEnabled(true);
    EXPECT_EQ(client.status(), LaunchAtLoginStatus::enabled);
    const QByteArray entry = contents(setup.entryPath);
    const auto parsed = DesktopEntry::parse(entry, QStringLiteral("org.quorin.Quorin"), setup.entryPath);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->exec, program); // the quoting reads back as the one program path
    // The icon it names, in the theme at the sizes a desktop asks for.
    EXPECT_EQ(parsed->icon, QStringLiteral("org.quorin.Quorin"));
    // Each size must exist as a square PNG under <size>x<size>/apps in the icon theme.
    for (const int size : {16, 48, 512}) {
        const QImage icon(setup.iconTheme + QStringLiteral("/%1x%1/apps/org.quorin.Quorin.png").arg(size));
        EXPECT_EQ(icon.size(), QSize(size, size));
    }

    // Switched off outside Quorin, as desktop settings do it.
    rewrite(setup.entryPath, entry + "Hidden=true\n");
    EXPECT_EQ(client.status(), LaunchAtLoginStatus::disabled);
    // Enabling again must override the switch that was set outside.
    client.setEnabled(true);
    EXPECT_EQ(client.status(), LaunchAtLoginStatus::enabled);
    rewrite(setup.entryPath,
            QByteArray(entry).replace("X-GNOME-Autostart-enabled=true", "X-GNOME-Autostart-enabled=false"));
    EXPECT_EQ(client.status(), LaunchAtLoginStatus::disabled);
    // An entry without its application keys counts as disabled, not as an error.
    rewrite(setup.entryPath, "[Desktop Entry]\nName=Quorin\n"); // no longer an application entry
    EXPECT_EQ(client.status(), LaunchAtLoginStatus::disabled);

    client.setEnabled(false);
    // Disabling deletes the entry rather than marking it hidden.
    EXPECT_FALSE(QFile::exists(setup.entryPath));
    EXPECT_EQ(client.status(), LaunchAtLoginStatus::disabled);
    // Disabling when the entry is already gone must not throw.
    client.setEnabled(false); // already off: nothing to do
}

TEST(LaunchAtLoginClientLive, ExecQuotesTheProgramAsOneArgument)
{
    QTemporaryDir config;
    const AutostartSetup setup = setupIn(config, QStringLiteral("/home/u/50% off/quorin"));
    liveLaunchAtLoginClient(setup).setEnabled(true);
    // The whole path is one double-quoted argument, and its percent sign is doubled, since a lone
    // % begins a field code in an Exec line.
    EXPECT_TRUE(contents(setup.entryPath).contains("\nExec=\"/home/u/50%% off/quorin\"\n"));
}

TEST(LaunchAtLoginClientLive, FailuresCarryTheSystemsText)
{
    QTemporaryDir config;
    const AutostartSetup setup = setupIn(config, QStringLiteral("/usr/bin/quorin"));
    // A plain file named autostart takes the place of the entry's folder. Creating the entry then
    // fails, and the message must carry both the path and the system's error text.
    rewrite(config.filePath(QStringLiteral("autostart")), "a file where the folder belongs");
    const auto enabling = failureOf([&] { liveLaunchAtLoginClient(setup).setEnabled(true); });
    ASSERT_TRUE(enabling);
    EXPECT_TRUE(enabling->contains(config.filePath(QStringLiteral("autostart")))) << enabling->toStdString();
    EXPECT_TRUE(enabling->contains(QStringLiteral("Not a directory"))) << enabling->toStdString();

    QTemporaryDir other;
    const AutostartSetup blocked = setupIn(other, QStringLiteral("/usr/bin/quorin"));
    // A folder with content at the entry's own path cannot be removed, so disabling fails and
    // names that path.
    ASSERT_TRUE(QDir().mkpath(blocked.entryPath + QStringLiteral("/inside")));
    const auto disabling = failureOf([&] { liveLaunchAtLoginClient(blocked).setEnabled(false); });
    ASSERT_TRUE(disabling);
    EXPECT_TRUE(disabling->contains(blocked.entryPath)) << disabling->toStdString();
}

TEST(LaunchAtLoginClientLive, OpeningTheSettingsShowsTheAutostartFolder)
{
    QTemporaryDir config;
    QList<QUrl> opened;
    liveLaunchAtLoginClient(setupIn(config, QStringLiteral("/usr/bin/quorin"), &opened)).openLoginItemsSettings();
    const QString folder = config.filePath(QStringLiteral("autostart"));
    EXPECT_EQ(opened, QList<QUrl>{QUrl::fromLocalFile(folder)});
    // Opening the settings also creates the autostart folder, so the folder handed over exists.
    EXPECT_TRUE(QFileInfo(folder).isDir());
}

} // namespace
} // namespace quorin
