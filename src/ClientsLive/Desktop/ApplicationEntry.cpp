/*
 * Builds the text of the application's desktop entry, the PNG bytes of its icon, and the path the
 * icon takes inside a hicolor theme. The launch-at-login client calls all three: first the icon
 * path and bytes for each size, then the entry text, which it writes to the autostart folder. None
 * of these functions reads or writes files themselves, and they share no state.
 */
#include "ClientsLive/Desktop/ApplicationEntry.h"

#include "Core/AppIdentity.h"
#include "SymbolIcons/BrandTile.h"

#include <QBuffer>

namespace quorin {

namespace {

// The program as one Exec= argument: double-quoted with the characters that
// are special inside quotes escaped, "%" doubled (field codes), and then the
// string-value escapes of the file format applied.
QString execValue(const QString &program)
{
    // First pass: the program is wrapped in double quotes, and each character that stays special
    // inside them gets a backslash. For example, /opt/Q$x becomes "/opt/Q\$x".
    QString quoted = QStringLiteral("\"");
    for (const QChar ch : program) {
        if (ch == u'"' || ch == u'`' || ch == u'$' || ch == u'\\')
            quoted.append(u'\\');
        quoted.append(ch);
    }
    quoted.append(u'"');
    quoted.replace(QStringLiteral("%"), QStringLiteral("%%"));

    // Second pass: the whole quoted string is escaped as a desktop-file string value, so each
    // backslash from the first pass is doubled. For example, "/opt/Q\$x" becomes "/opt/Q\\$x", and
    // a reader that unescapes the value once gets back the quoted form.
    QString value;
    for (const QChar ch : quoted) {
        switch (ch.unicode()) {
        case '\\':
            value.append(QStringLiteral("\\\\"));
            break;
        case '\n':
            value.append(QStringLiteral("\\n"));
            break;
        case '\t':
            value.append(QStringLiteral("\\t"));
            break;
        case '\r':
            value.append(QStringLiteral("\\r"));
            break;
        default:
            value.append(ch);
            break;
        }
    }
    return value;
}

} // namespace

QByteArray applicationDesktopEntry(const QString &program, bool autostart)
{
    // StartupWMClass: the class Qt gives every window, the application's name.
    QString entry = QStringLiteral("[Desktop Entry]\n"
                                   "Type=Application\n"
                                   "Name=%1\n"
                                   "GenericName=Clipboard Manager\n"
                                   "Comment=Keep what you copy and paste it again\n"
                                   "Keywords=clipboard;history;copy;paste;pinboard;snippets;\n"
                                   "Exec=%2\n"
                                   "Icon=%3\n"
                                   "Terminal=false\n"
                                   "Categories=Utility;\n"
                                   "StartupWMClass=%1\n")
                        .arg(QString::fromLatin1(AppIdentity::applicationName), execValue(program),
                             QString::fromLatin1(AppIdentity::applicationId));
    // This key only goes into the autostart copy, and the status check reads it back from that
    // copy.
    if (autostart)
        entry += QStringLiteral("X-GNOME-Autostart-enabled=true\n");
    return entry.toUtf8();
}

// The buffer appends to `png` as the image is saved into it, so the array holds the whole file
// once save() returns.
QByteArray applicationIconPng(int pixelSize)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    brandTile(pixelSize, MenuBarIconStyle::clipboard).save(&buffer, "PNG");
    return png;
}

QString applicationIconPath(const QString &theme, int pixelSize)
{
    // %2 appears twice, giving the size folder. For example, theme T and size 48 give
    // T/48x48/apps/<applicationId>.png.
    return QStringLiteral("%1/%2x%2/apps/%3.png")
        .arg(theme, QString::number(pixelSize), QString::fromLatin1(AppIdentity::applicationId));
}

} // namespace quorin
