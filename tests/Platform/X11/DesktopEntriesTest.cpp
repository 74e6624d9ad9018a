/*
 * Tests for desktop-entry parsing and lookup, and for turning an X11 client into an application
 * id. DesktopEntry::parse reads one file's main group. DesktopEntries indexes a list of folders,
 * earlier folders first, and answers lookups by id, window class and executable. AppIdResolver
 * takes such an index plus a root for process folders, and tries the window class, then the
 * process's executable, then fallbacks. sameProgram groups entry ids that launch the same program,
 * and every case writes its files into temporary folders of its own.
 */
#include "Platform/X11/DesktopEntries.h"
#include "Platform/X11/AppIdResolver.h"
#include "support/QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace quorin {
namespace {

// Creates any missing parent folders before writing. The ASSERT inside a void helper only returns
// from the helper on failure, so the calling test goes on and fails later on the missing file.
void writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

TEST(DesktopEntry, ParsesTheMainGroup)
{
    // The [Desktop Action new] group comes after the main group, so its Name and Exec must not
    // replace the main ones. The expected exec is the quoted path: the env wrapper and its
    // VAR=value argument are dropped, the quotes are removed and %U is not kept.
    const auto entry = DesktopEntry::parse(R"([Desktop Entry]
Type=Application
Name=Text Editor
Name[de]=Texteditor
Name[fr_FR.UTF-8@euro]=Éditeur
Icon=org.example.Editor
Exec=env GTK_THEME=dark "/opt/Example Editor/editor" --new-window %U
StartupWMClass=Example-editor

[Desktop Action new]
Name=Should not win
Exec=other
)",
                                           QStringLiteral("org.example.Editor"), QStringLiteral("/x.desktop"));
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(entry->exec, QStringLiteral("/opt/Example Editor/editor"));
    // executableNames gives the base name of that path, "editor", not the folder with the space in
    // it.
    EXPECT_EQ(entry->executableNames(), QStringList{QStringLiteral("editor")});
    EXPECT_EQ(entry->icon, QStringLiteral("org.example.Editor"));
    EXPECT_EQ(entry->startupWMClass, QStringLiteral("Example-editor"));
    // de_AT has no key of its own and falls back to Name[de]. fr_FR is expected to match the key
    // that also carries an encoding and a modifier, fr_FR.UTF-8@euro. ja_JP has no key and gets
    // the plain Name.
    EXPECT_EQ(entry->localizedName(QLocale(QStringLiteral("de_AT"))), QStringLiteral("Texteditor"));
    EXPECT_EQ(entry->localizedName(QLocale(QStringLiteral("fr_FR"))), QStringLiteral("Éditeur"));
    EXPECT_EQ(entry->localizedName(QLocale(QStringLiteral("ja_JP"))), QStringLiteral("Text Editor"));

    // Not an application, and an empty name.
    EXPECT_FALSE(DesktopEntry::parse("[Desktop Entry]\nType=Link\nName=x\n", {}, {}).has_value());
    // An empty Name still yields an entry, but localizedName gives nullopt for it rather than an
    // empty string.
    const auto unnamed = DesktopEntry::parse("[Desktop Entry]\nType=Application\nName=\nExec=x\n", {}, {});
    ASSERT_TRUE(unnamed.has_value());
    EXPECT_FALSE(unnamed->localizedName(QLocale::c()).has_value());
}

TEST(DesktopEntries, FirstFolderWinsAndChangesAreSeen)
{
    // home plays the user's data folder and system a system one; each holds an applications
    // subfolder.
    QTemporaryDir home, system;
    const QString userApps = home.filePath(QStringLiteral("applications"));
    const QString systemApps = system.filePath(QStringLiteral("applications"));
    writeFile(systemApps + QStringLiteral("/org.example.Viewer.desktop"),
              "[Desktop Entry]\nType=Application\nName=System Viewer\nExec=viewer\n");
    writeFile(userApps + QStringLiteral("/org.example.Viewer.desktop"),
              "[Desktop Entry]\nType=Application\nName=My Viewer\nExec=viewer\n");
    // Inside a subfolder, kde/okular.desktop is expected under the id kde-okular, with the folder
    // joined to the name by a dash.
    writeFile(systemApps + QStringLiteral("/kde/okular.desktop"),
              "[Desktop Entry]\nType=Application\nName=Okular\nExec=okular %U\nStartupWMClass=okular\n");
    // An entry marked Hidden=true must not be found at all.
    writeFile(systemApps + QStringLiteral("/gone.desktop"),
              "[Desktop Entry]\nType=Application\nName=Gone\nExec=gone\nHidden=true\n");

    // The user folder is listed first, so its copy of org.example.Viewer hides the system copy
    // with the same id.
    DesktopEntries entries({userApps, systemApps});
    EXPECT_EQ(entries.entry(QStringLiteral("org.example.Viewer"))->localizedName(QLocale::c()),
              QStringLiteral("My Viewer"));
    // The window class Okular finds the entry whose StartupWMClass is okular, so class matching
    // ignores case. The executable lookup finds the same entry by the first word of Exec, without
    // %U.
    EXPECT_EQ(entries.findByWindowClass(QStringLiteral("Okular"))->id, QStringLiteral("kde-okular"));
    EXPECT_EQ(entries.findByExecutable(QStringLiteral("okular"))->id, QStringLiteral("kde-okular"));
    EXPECT_FALSE(entries.entry(QStringLiteral("gone")).has_value());

    // This file is written after the index was built, and the lookup must still see it without a
    // new DesktopEntries.
    writeFile(userApps + QStringLiteral("/org.example.New.desktop"),
              "[Desktop Entry]\nType=Application\nName=New\nExec=new-app\n");
    EXPECT_TRUE(entries.entry(QStringLiteral("org.example.New")).has_value());
}

TEST(AppIdResolver, ClassThenExecutableThenFallbacks)
{
    // proc is passed to the resolver as the root of the process folders. Each numbered folder
    // holds exe as a symbolic link, plus comm and cmdline files.
    QTemporaryDir data, proc;
    const QString apps = data.filePath(QStringLiteral("applications"));
    writeFile(apps + QStringLiteral("/org.example.Term.desktop"),
              "[Desktop Entry]\nType=Application\nName=Term\nExec=example-term\nStartupWMClass=ExampleTerm\n");
    writeFile(apps + QStringLiteral("/org.example.Tool.desktop"),
              "[Desktop Entry]\nType=Application\nName=Tool\nExec=/usr/bin/example-tool\n");
    // A fake /proc: process 100 runs example-tool, 200 is a python script.
    QDir(proc.path()).mkpath(QStringLiteral("100"));
    // The link's target path, /usr/bin/example-tool, is what matches the Tool entry's
    // Exec=/usr/bin/example-tool.
    QFile::link(QStringLiteral("/usr/bin/example-tool"), proc.filePath(QStringLiteral("100/exe")));
    writeFile(proc.filePath(QStringLiteral("100/comm")), "example-tool\n");
    QDir(proc.path()).mkpath(QStringLiteral("200"));
    QFile::link(QStringLiteral("/usr/bin/python3.11"), proc.filePath(QStringLiteral("200/exe")));
    // cmdline is NUL-separated, and the explicit length 32 keeps the embedded NULs. The 24-byte
    // path plus its NUL and the 6-byte --flag plus its NUL make 32.
    writeFile(proc.filePath(QStringLiteral("200/cmdline")), QByteArray("/usr/local/bin/my-script\0--flag\0", 32));
    writeFile(proc.filePath(QStringLiteral("200/comm")), "my-script\n");

    const AppIdResolver resolver(std::make_shared<DesktopEntries>(QStringList{apps}), proc.path());
    struct Case {
        const char *what;
        X11ClientInfo client;
        std::optional<QString> expected;
    };
    // The cases follow the order of tries. First the class, then the instance, is matched against
    // StartupWMClass; then pid 100's executable against Exec. For pid 200, whose python3.11
    // matches no entry, the lower-cased class is used; with no class, the process name my-script;
    // with neither pid nor class, no id.
    const Case cases[] = {
        {"class matches StartupWMClass",
         {std::nullopt, X11WindowClass{"term", "ExampleTerm"}},
         QStringLiteral("org.example.Term")},
        {"instance matches",
         {std::nullopt, X11WindowClass{"ExampleTerm", "Other"}},
         QStringLiteral("org.example.Term")},
        {"executable matches Exec", {100, X11WindowClass{"tool", "Tool-Window"}}, QStringLiteral("org.example.Tool")},
        {"lower-cased class", {200, X11WindowClass{"x", "Some-App"}}, QStringLiteral("some-app")},
        {"process name", {200, std::nullopt}, QStringLiteral("my-script")},
        {"nothing known", {std::nullopt, std::nullopt}, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(resolver.applicationId(c.client), c.expected);
    }
}

TEST(AppIdResolver, AProgramWithSeveralEntriesIsTheApplicationItselfAndIgnoredAsOne)
{
    QTemporaryDir data, proc;
    const QString apps = data.filePath(QStringLiteral("applications"));
    // Writes an entry whose Name is its own id, followed by the given keys; every entry here is an
    // application.
    const auto entry = [&apps](const char *id, const QByteArray &keys) {
        writeFile(apps + u'/' + QLatin1String(id) + QStringLiteral(".desktop"),
                  "[Desktop Entry]\nType=Application\nName=" + QByteArray(id) + "\n" + keys);
    };
    // An editor and its settings, neither with a window class; "-settings"
    // sorts first.
    entry("org.example.editor", "Exec=editor %U\n");
    entry("org.example.editor-settings", "Exec=editor --preferences\n");
    // An office suite's parts, told apart by their window classes.
    entry("suite-calc", "Exec=suite --calc %U\nStartupWMClass=suite-calc\n");
    entry("suite-writer", "Exec=suite --writer %U\nStartupWMClass=suite-writer\n");
    // Launchers that start something else: a script, a sandboxed app.
    entry("interpreter", "Exec=/usr/bin/python3\n");
    entry("org.example.script", "Exec=python3 /usr/share/script/main.py\n");
    entry("org.example.Boxed", "Exec=/usr/bin/boxed run --branch=stable org.example.Boxed @@u %U @@\n");
    entry("org.example.Other", "Exec=/usr/bin/boxed run org.example.Other\n");
    // A toolkit that names its windows after the application id.
    entry("org.example.Viewer", "Exec=viewer-bin\n");
    // A mailer that names its window class, and its composer that names none.
    entry("org.example.Mail", "Exec=mailer %U\nStartupWMClass=Mailer\n");
    entry("org.example.Mail-compose", "Exec=mailer --compose\n");
    // One command line under two ids, and the same program started on
    // another file.
    entry("org.example.notes", "Exec=notes --profile=work /usr/share/notes/main.notes\n");
    entry("org.example.notes-settings", "Exec=notes --profile=work /usr/share/notes/main.notes\n");
    entry("org.example.notes-other", "Exec=notes --profile=work /usr/share/notes/other.notes\n");
    // A browser, a private window of it, and its web applications: one with
    // a window class of its own, one without.
    entry("browser", "Exec=/usr/bin/browser %U\n");
    entry("browser-private", "Exec=/usr/bin/browser --incognito\n");
    entry("browser-mail",
          "Exec=/usr/bin/browser --profile-directory=Default --app-id=mailapp\nStartupWMClass=crx_mailapp\n");
    entry("browser-chat", "Exec=/usr/bin/browser --profile-directory=Default --app-id=chatapp\n");

    // Only processes 100 and 200 get exe links, to editor and viewer-bin.
    for (const char *pid : {"100", "200"})
        QDir(proc.path()).mkpath(QLatin1String(pid));
    QFile::link(QStringLiteral("/usr/bin/editor"), proc.filePath(QStringLiteral("100/exe")));
    QFile::link(QStringLiteral("/usr/bin/viewer-bin"), proc.filePath(QStringLiteral("200/exe")));

    const auto entries = std::make_shared<DesktopEntries>(QStringList{apps});
    const AppIdResolver resolver(entries, proc.path());
    // Both editor entries run /usr/bin/editor and carry no window class. The resolver must pick
    // org.example.editor even though the settings entry's file sorts first.
    EXPECT_EQ(resolver.applicationId({100, X11WindowClass{"editor", "Editor"}}), QStringLiteral("org.example.editor"));
    // Either the class org.example.Viewer or the lower-case instance org.example.viewer names the
    // entry by its id.
    EXPECT_EQ(resolver.applicationId({std::nullopt, X11WindowClass{"viewer", "org.example.Viewer"}}),
              QStringLiteral("org.example.Viewer"));
    EXPECT_EQ(resolver.applicationId({std::nullopt, X11WindowClass{"org.example.viewer", "Viewer"}}),
              QStringLiteral("org.example.Viewer"));

    // sameProgram lists the asked id first, and an id with no entry gives an empty list.
    EXPECT_EQ(entries->sameProgram(QStringLiteral("org.example.editor")).value(0),
              QStringLiteral("org.example.editor"));
    EXPECT_EQ(entries->sameProgram(QStringLiteral("not-installed")), QStringList());

    // Each pair both ways: ignoring either ignores the other, or neither.
    struct Case {
        const char *one;
        const char *other;
        bool same;
    };
    // Each row checks one grouping rule. The rows cover: the same command told apart by
    // StartupWMClass; an interpreter against a script it runs; a sandbox launcher with different
    // app arguments; identical command lines; the same program on another file; browser web apps
    // told apart by app id; and an entry with a class against one without.
    const Case cases[] = {
        {"org.example.editor", "org.example.editor-settings", true},
        {"suite-calc", "suite-writer", false},
        {"interpreter", "org.example.script", false},
        {"org.example.Boxed", "org.example.Other", false},
        {"org.example.notes", "org.example.notes-settings", true},
        {"org.example.notes", "org.example.notes-other", false},
        {"browser", "browser-mail", false},
        {"browser", "browser-chat", false},
        {"browser-mail", "browser-chat", false},
        {"browser", "browser-private", true},
        {"org.example.Mail", "org.example.Mail-compose", false},
    };
    for (const Case &c : cases) {
        // Both orders are checked, so the grouping must be symmetric, and the asked id must come
        // first either way.
        for (const auto &[one, other] : {std::pair(c.one, c.other), std::pair(c.other, c.one)}) {
            SCOPED_TRACE(std::string(one) + " then " + other);
            const QStringList same = entries->sameProgram(QLatin1String(one));
            EXPECT_EQ(same.value(0), QLatin1String(one));
            EXPECT_EQ(same.contains(QLatin1String(other)), c.same) << same.join(u' ').toStdString();
        }
    }
}

} // namespace
} // namespace quorin
