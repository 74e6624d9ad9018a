/*
 * Walks MenuEntry trees recursively, to print them as indented text lines and to find an entry by
 * its chain of titles.
 */
#include "Menus/MenuEntry.h"

namespace quorin {

namespace {

void describe(const QList<MenuEntry> &entries, const QString &indent, QStringList &lines)
{
    for (const MenuEntry &entry : entries) {
        if (entry.isSeparator()) {
            lines << indent + QStringLiteral("---");
            continue;
        }
        QString line = indent + entry.title;
        // The submenu marker comes before the flags, as in "Colour > (disabled)", and the children
        // follow, indented by two more spaces.
        if (entry.kind == MenuEntry::Kind::submenu)
            line += QStringLiteral(" >");
        if (!entry.enabled)
            line += QStringLiteral(" (disabled)");
        if (entry.destructive)
            line += QStringLiteral(" (destructive)");
        if (entry.checked)
            line += QStringLiteral(" (checked)");
        lines << line;
        if (entry.kind == MenuEntry::Kind::submenu)
            describe(entry.submenu, indent + QStringLiteral("  "), lines);
    }
}

} // namespace

QStringList describeMenu(const QList<MenuEntry> &entries)
{
    QStringList lines;
    describe(entries, QString(), lines);
    return lines;
}

const MenuEntry *findMenuEntry(const QList<MenuEntry> &entries, const QStringList &path)
{
    if (path.isEmpty())
        return nullptr;
    for (const MenuEntry &entry : entries) {
        if (entry.isSeparator() || entry.title != path.front())
            continue;
        if (path.size() == 1)
            return &entry;
        // Only the first entry with a matching title is followed: a later entry with the same
        // title is never searched, and a path that runs past an action ends in its empty submenu
        // and gives null.
        return findMenuEntry(entry.submenu, path.mid(1));
    }
    return nullptr;
}

} // namespace quorin
