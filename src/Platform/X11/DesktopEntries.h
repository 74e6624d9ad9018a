#pragma once

#include <QDateTime>
#include <QHash>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace quorin {

// One installed application, from the [Desktop Entry] group of its .desktop
// file. Its id (the desktop-file id, e.g. "org.kde.kate") is what Quorin calls
// an application's bundle identifier.
struct DesktopEntry {
    QString id;
    QString filePath;
    QHash<QString, QString> names; // "" for Name, "de_DE" for Name[de_DE], ...
    QString icon;
    QString exec;          // the program of Exec=, unquoted, "env VAR=x" skipped
    QStringList arguments; // the arguments Exec= gives it, field codes left out
    QString tryExec;
    QString startupWMClass;
    bool hidden = false;
    // NoDisplay=true: installed, but kept out of menus.
    bool noDisplay = false;
    // X-GNOME-Autostart-enabled=false: an autostart entry switched off.
    bool autostartEnabled = true;

    // Name= in the best match for `locale` (lang_COUNTRY, then lang, then the
    // plain key); nothing when that is missing or empty.
    std::optional<QString> localizedName(const QLocale &locale = QLocale()) const;
    // The file names of TryExec= and Exec='s program (no folders).
    QStringList executableNames() const;

    // Reads a .desktop file's text; nothing when it is not an application entry.
    static std::optional<DesktopEntry> parse(const QByteArray &content, const QString &id, const QString &filePath);
};

// The installed applications, found in the "applications" folders of
// $XDG_DATA_HOME and $XDG_DATA_DIRS (the first folder wins for an id). Read
// once and again whenever one of the folders changes. Thread-safe.
class DesktopEntries {
public:
    // `folders`: applications folders, most important first.
    explicit DesktopEntries(QStringList folders);

    // The folders for this user: $XDG_DATA_HOME/applications, then each
    // $XDG_DATA_DIRS folder's applications.
    static QStringList standardFolders();
    // One index over the standard folders, shared by the whole process.
    static std::shared_ptr<DesktopEntries> shared();

    // Every entry, one per id (the first folder's), in folder order.
    std::vector<DesktopEntry> entries() const;
    std::optional<DesktopEntry> entry(const QString &id) const;
    // The first entry whose StartupWMClass=, else whose id, equals
    // `windowClass` (exactly, else ignoring case).
    std::optional<DesktopEntry> findByWindowClass(const QString &windowClass) const;
    // An entry whose TryExec= or Exec= program has this file name: the first
    // that starts it without arguments (the application itself, not a
    // launcher of its settings or of one of its tools), else the first.
    std::optional<DesktopEntry> findByExecutable(const QString &fileName) const;
    // The entry `id` and every other entry of the same application installed
    // under another id: one that names the same window class (or none, as
    // `id` does) and starts the same command line, or the same program with
    // options at most (none naming an application, as --app-id= does).
    // Nothing when there is no entry `id`.
    QStringList sameProgram(const QString &id) const;

private:
    struct Index {
        std::vector<DesktopEntry> entries; // folder order, then id order
        QHash<QString, QDateTime> folderTimes;
        // A folder changed so shortly before the scan that a later change
        // could leave its time as it is: the next use scans again.
        bool racy = false;
    };
    std::shared_ptr<const Index> current() const;
    std::shared_ptr<const Index> scan() const;

    QStringList m_folders;
    mutable std::mutex m_mutex;
    mutable std::shared_ptr<const Index> m_index;
};

} // namespace quorin
