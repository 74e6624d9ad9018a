#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace quorin {

// One line of a context menu, as a value decided when the menu opens: a
// separator, an entry that acts, or a submenu of further entries. Every
// context menu of the panel and of the incoming-copy card is built as a list
// of these and shown by ModelMenu.
struct MenuEntry {
    enum class Kind { action, separator, submenu };

    Kind kind = Kind::action;
    // Shown exactly as written (an "&" is no mnemonic).
    QString title = {};
    bool enabled = true;
    // Drawn in red ("Delete").
    bool destructive = false;
    // A filled circle of this colour before the title; none when invalid.
    QColor swatch = {};
    // A check mark after the title.
    bool checked = false;
    QList<MenuEntry> submenu = {};
    std::function<void()> action = {};

    static MenuEntry separator() { return MenuEntry{.kind = Kind::separator}; }
    static MenuEntry item(QString title, std::function<void()> action)
    {
        return MenuEntry{.kind = Kind::action, .title = std::move(title), .action = std::move(action)};
    }
    static MenuEntry menu(QString title, QList<MenuEntry> entries)
    {
        return MenuEntry{.kind = Kind::submenu, .title = std::move(title), .submenu = std::move(entries)};
    }

    bool isSeparator() const { return kind == Kind::separator; }
};

// The menu written out line by line, for tests and logs: "---" for a
// separator, the title, then " (disabled)", " (destructive)" and
// " (checked)" where they hold, and a submenu's lines indented by two spaces
// under its title + " >".
QStringList describeMenu(const QList<MenuEntry> &entries);

// The first entry whose path of titles is `path` (a submenu's title, then an
// entry in it, ...); nothing when there is none.
const MenuEntry *findMenuEntry(const QList<MenuEntry> &entries, const QStringList &path);

} // namespace quorin
