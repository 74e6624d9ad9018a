#include "Platform/X11/DesktopEntries.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>

namespace quorin {

namespace {

// Undoes the escapes of a string value (\s \n \t \r \\).
QString unescapeValue(QStringView value)
{
    QString result;
    result.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar ch = value[i];
        if (ch != u'\\' || i + 1 == value.size()) {
            result.append(ch);
            continue;
        }
        const QChar next = value[++i];
        switch (next.unicode()) {
        case 's':
            result.append(u' ');
            break;
        case 'n':
            result.append(u'\n');
            break;
        case 't':
            result.append(u'\t');
            break;
        case 'r':
            result.append(u'\r');
            break;
        default:
            result.append(next);
            break;
        }
    }
    return result;
}

// The arguments of an Exec= value: split at spaces, with double-quoted
// arguments whose \" \` \$ \\ are escapes.
QStringList execArguments(const QString &exec)
{
    QStringList arguments;
    QString current;
    bool quoted = false;
    bool inArgument = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar ch = exec[i];
        if (quoted) {
            if (ch == u'\\' && i + 1 < exec.size()) {
                current.append(exec[++i]);
            } else if (ch == u'"') {
                quoted = false;
            } else {
                current.append(ch);
            }
        } else if (ch == u'"') {
            quoted = true;
            inArgument = true;
        } else if (ch == u' ' || ch == u'\t') {
            if (inArgument)
                arguments.append(std::exchange(current, QString()));
            inArgument = false;
        } else {
            current.append(ch);
            inArgument = true;
        }
    }
    if (inArgument)
        arguments.append(current);
    return arguments;
}

// The program of an Exec= value and its arguments, "env VAR=x" skipped.
QStringList commandOf(const QString &exec)
{
    QStringList arguments = execArguments(exec);
    if (!arguments.isEmpty() && QFileInfo(arguments.front()).fileName() == u"env") {
        arguments.removeFirst();
        while (!arguments.isEmpty() && arguments.front().contains(u'=') && !arguments.front().startsWith(u'/'))
            arguments.removeFirst();
    }
    return arguments;
}

// %f, %U, %i, ...: filled in by the launcher.
bool isFieldCode(const QString &argument)
{
    return argument.size() == 2 && argument[0] == u'%' && argument[1] != u'%';
}

// An option whose value names the application that the program starts
// then: a browser's web application (--app-id=..., --app=address).
bool namesAnApplication(const QString &argument)
{
    return argument.startsWith(u"--app-id=") || argument.startsWith(u"--app=");
}

// Whether the entry starts its program itself, with options at most: a
// command whose arguments name something else (a script, a subcommand, an
// application) starts that, not its program.
bool startsTheProgramItself(const DesktopEntry &entry)
{
    return std::all_of(entry.arguments.cbegin(), entry.arguments.cend(), [](const QString &argument) {
        return argument.startsWith(u'-') && !namesAnApplication(argument);
    });
}

// One application installed under two entries: both name the same window
// class or none (entries that name different classes are different
// applications of one program, an office suite's parts; one that names a
// class of its own beside one that names none, a browser's web application
// beside the browser), and both start the same command line, or the same
// program with options at most.
bool sameApplication(const DesktopEntry &a, const DesktopEntry &b)
{
    const QString program = QFileInfo(a.exec).fileName();
    if (program.isEmpty() || program != QFileInfo(b.exec).fileName()
        || a.startupWMClass.compare(b.startupWMClass, Qt::CaseInsensitive) != 0)
        return false;
    return a.arguments == b.arguments || (startsTheProgramItself(a) && startsTheProgramItself(b));
}

bool isTrue(const QString &value)
{
    return value == u"true";
}

} // namespace

std::optional<QString> DesktopEntry::localizedName(const QLocale &locale) const
{
    const QString full = locale.name(); // lang_COUNTRY
    const QString language = full.section(u'_', 0, 0);
    for (const QString &key : {full, language, QString()}) {
        if (const auto it = names.constFind(key); it != names.constEnd()) {
            if (it->isEmpty())
                return std::nullopt;
            return *it;
        }
    }
    return std::nullopt;
}

QStringList DesktopEntry::executableNames() const
{
    QStringList result;
    for (const QString &program : {tryExec, exec}) {
        const QString name = QFileInfo(program).fileName();
        if (!name.isEmpty() && !result.contains(name))
            result.append(name);
    }
    return result;
}

std::optional<DesktopEntry> DesktopEntry::parse(const QByteArray &content, const QString &id, const QString &filePath)
{
    DesktopEntry entry;
    entry.id = id;
    entry.filePath = filePath;
    bool inMainGroup = false;
    bool isApplication = false;
    for (const QByteArray &rawLine : content.split('\n')) {
        const QString line = QString::fromUtf8(rawLine).trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[')) {
            inMainGroup = line == u"[Desktop Entry]";
            continue;
        }
        if (!inMainGroup)
            continue;
        const qsizetype equals = line.indexOf(u'=');
        if (equals <= 0)
            continue;
        const QString key = line.left(equals).trimmed();
        const QString value = unescapeValue(QStringView(line).mid(equals + 1).trimmed());
        if (key == u"Type") {
            isApplication = value == u"Application";
        } else if (key == u"Name") {
            entry.names.insert(QString(), value);
        } else if (key.startsWith(u"Name[") && key.endsWith(u']')) {
            // Name[lang_COUNTRY.ENCODING@MODIFIER]: keep lang_COUNTRY.
            QString locale = key.mid(5, key.size() - 6);
            locale = locale.section(u'@', 0, 0).section(u'.', 0, 0);
            entry.names.insert(locale, value);
        } else if (key == u"Icon") {
            entry.icon = value;
        } else if (key == u"Exec") {
            QStringList command = commandOf(value);
            entry.exec = command.value(0);
            entry.arguments.clear();
            for (qsizetype i = 1; i < command.size(); ++i) {
                if (!isFieldCode(command[i]))
                    entry.arguments.append(command[i]);
            }
        } else if (key == u"TryExec") {
            entry.tryExec = value;
        } else if (key == u"StartupWMClass") {
            entry.startupWMClass = value;
        } else if (key == u"Hidden") {
            entry.hidden = isTrue(value);
        } else if (key == u"NoDisplay") {
            entry.noDisplay = isTrue(value);
        } else if (key == u"X-GNOME-Autostart-enabled") {
            entry.autostartEnabled = value != u"false";
        }
    }
    if (!isApplication)
        return std::nullopt;
    return entry;
}

DesktopEntries::DesktopEntries(QStringList folders) : m_folders(std::move(folders))
{}

QStringList DesktopEntries::standardFolders()
{
    QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    if (dataHome.isEmpty())
        dataHome = QDir::homePath() + QStringLiteral("/.local/share");
    QString dataDirs = qEnvironmentVariable("XDG_DATA_DIRS");
    if (dataDirs.isEmpty())
        dataDirs = QStringLiteral("/usr/local/share:/usr/share");
    QStringList folders{dataHome + QStringLiteral("/applications")};
    for (const QString &dir : dataDirs.split(u':', Qt::SkipEmptyParts))
        folders.append(dir + QStringLiteral("/applications"));
    folders.removeDuplicates();
    return folders;
}

std::shared_ptr<DesktopEntries> DesktopEntries::shared()
{
    static const auto instance = std::make_shared<DesktopEntries>(standardFolders());
    return instance;
}

std::shared_ptr<const DesktopEntries::Index> DesktopEntries::scan() const
{
    auto index = std::make_shared<Index>();
    // File times move in coarse steps: a folder changed less than this before
    // the scan may change again without its time moving.
    const QDateTime racyAfter = QDateTime::currentDateTimeUtc().addMSecs(-100);
    QSet<QString> seen;
    for (const QString &folder : m_folders) {
        index->folderTimes.insert(folder, QFileInfo(folder).lastModified());
        if (!QFileInfo(folder).isDir())
            continue;
        QStringList files;
        QDirIterator it(folder, {QStringLiteral("*.desktop")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            files.append(it.next());
        files.sort();
        QDirIterator dirs(folder, QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (dirs.hasNext()) {
            const QString dir = dirs.next();
            index->folderTimes.insert(dir, QFileInfo(dir).lastModified());
        }
        for (const QString &path : files) {
            // The desktop-file id: the path below the folder, '/' becoming '-'.
            QString id = path.mid(folder.size() + 1);
            id.chop(8);
            id.replace(u'/', u'-');
            if (seen.contains(id))
                continue;
            seen.insert(id);
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                continue;
            if (auto entry = DesktopEntry::parse(file.read(1 << 20), id, path); entry && !entry->hidden)
                index->entries.push_back(std::move(*entry));
        }
    }
    for (const QDateTime &time : std::as_const(index->folderTimes))
        index->racy = index->racy || (time.isValid() && time >= racyAfter);
    return index;
}

std::shared_ptr<const DesktopEntries::Index> DesktopEntries::current() const
{
    std::lock_guard lock(m_mutex);
    bool stale = !m_index || m_index->racy;
    if (!stale) {
        for (auto it = m_index->folderTimes.constBegin(); it != m_index->folderTimes.constEnd(); ++it) {
            if (QFileInfo(it.key()).lastModified() != it.value()) {
                stale = true;
                break;
            }
        }
    }
    if (stale)
        m_index = scan();
    return m_index;
}

std::vector<DesktopEntry> DesktopEntries::entries() const
{
    return current()->entries;
}

std::optional<DesktopEntry> DesktopEntries::entry(const QString &id) const
{
    const auto index = current();
    for (const DesktopEntry &entry : index->entries) {
        if (entry.id == id)
            return entry;
    }
    return std::nullopt;
}

std::optional<DesktopEntry> DesktopEntries::findByWindowClass(const QString &windowClass) const
{
    if (windowClass.isEmpty())
        return std::nullopt;
    const auto index = current();
    for (const Qt::CaseSensitivity sensitivity : {Qt::CaseSensitive, Qt::CaseInsensitive}) {
        for (const DesktopEntry &entry : index->entries) {
            if (!entry.startupWMClass.isEmpty() && entry.startupWMClass.compare(windowClass, sensitivity) == 0)
                return entry;
        }
        for (const DesktopEntry &entry : index->entries) {
            if (entry.id.compare(windowClass, sensitivity) == 0)
                return entry;
        }
    }
    return std::nullopt;
}

std::optional<DesktopEntry> DesktopEntries::findByExecutable(const QString &fileName) const
{
    if (fileName.isEmpty())
        return std::nullopt;
    const auto index = current();
    const DesktopEntry *first = nullptr;
    for (const DesktopEntry &entry : index->entries) {
        if (!entry.executableNames().contains(fileName))
            continue;
        if (entry.arguments.isEmpty())
            return entry;
        if (!first)
            first = &entry;
    }
    if (first)
        return *first;
    return std::nullopt;
}

QStringList DesktopEntries::sameProgram(const QString &id) const
{
    const auto index = current();
    const auto found = std::find_if(index->entries.cbegin(), index->entries.cend(),
                                    [&id](const DesktopEntry &entry) { return entry.id == id; });
    if (found == index->entries.cend())
        return {};
    QStringList ids{id};
    for (const DesktopEntry &entry : index->entries) {
        if (entry.id != id && sameApplication(*found, entry))
            ids.append(entry.id);
    }
    return ids;
}

} // namespace quorin
