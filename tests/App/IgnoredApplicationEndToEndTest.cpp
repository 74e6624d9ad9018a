#include "QuorinProcess.h"
#include "support/QtPrinters.h"
#include "support/X11TestSupport.h"

#include <QFileInfo>

#include <gtest/gtest.h>

// The real program and an application installed under two desktop entries
// (the editor, and its settings), as it copies from a window whose class
// names neither.
namespace quorin {
namespace {

using namespace quorin::testing;

void writeEntry(const QString &folder, const QString &id, const QString &exec)
{
    QDir().mkpath(folder);
    QFile file(folder + u'/' + id + QStringLiteral(".desktop"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nExec=%2\n").arg(id, exec).toUtf8());
}

QString count(const QString &text)
{
    return QStringLiteral("SELECT count(*) FROM clipboardItems WHERE textContent = '%1'").arg(text);
}

TEST(IgnoredApplicationEndToEnd, AnIgnoredApplicationIsIgnoredUnderEachOfItsEntries)
{
    // The settings start the program with an option, or with the editor's
    // own command line (arguments that are no options, the same in both).
    struct Case {
        const char *what;
        const char *editor;   // the arguments of the editor's entry
        const char *settings; // and of its settings'
        const char *ignored;  // nothing: no rule
        const char *source;   // the entry the window is credited to
        bool stored;
    };
    const char *const file = "--profile=work notes.txt";
    const Case cases[] = {
        {"options, the editor ignored", "%U", "--preferences", "org.example.editor", nullptr, false},
        {"options, its settings ignored", "%U", "--preferences", "org.example.editor-settings", nullptr, false},
        {"options, another ignored", "%U", "--preferences", "org.example.other", "org.example.editor", true},
        {"one command line, the editor ignored", file, file, "org.example.editor", nullptr, false},
        {"one command line, its settings ignored", file, file, "org.example.editor-settings", nullptr, false},
        {"one command line, no rule", file, file, nullptr, "org.example.editor-settings", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir data;
        // "-settings" sorts before ".desktop": the first entry of the program.
        const QString program = QFileInfo(clipboardOwnerProgram()).fileName();
        const QString applications = data.filePath(QStringLiteral("applications"));
        writeEntry(applications, QStringLiteral("org.example.editor"), program + u' ' + QLatin1String(c.editor));
        writeEntry(applications, QStringLiteral("org.example.editor-settings"),
                   program + u' ' + QLatin1String(c.settings));
        const QString rules = c.ignored ? QStringLiteral("[\\\"%1\\\"]").arg(QLatin1String(c.ignored)) : u"[]"_qs;
        Quorin quorin(data.path(),
                      QStringLiteral("[General]\nquorinIgnoredBundleIDs=\"@ByteArray(%1)\"\n").arg(rules).toUtf8());
        ASSERT_TRUE(quorin.waitForLog(QStringLiteral("Capture started (paused=false)"))) << quorin.log().toStdString();

        // Copies until one is taken in: what the clipboard holds when
        // recording begins is never captured, and the first look may be late.
        const QString text = QStringLiteral("typed in the editor");
        const QString ignoredLine = QStringLiteral("Ignored capture (ignoredApp)");
        std::unique_ptr<HelperProcess> editor;
        ASSERT_TRUE(waitUntil(
            [&] {
                editor = copy({QStringLiteral("--text"), QStringLiteral("UTF8_STRING"), text,
                               QStringLiteral("--wm-class"), QStringLiteral("editor"), QStringLiteral("Editor")});
                return waitUntil([&] { return quorin.log().contains(ignoredLine) || quorin.query(count(text)) == "1"; },
                                 3s);
            },
            enrichmentDeadline))
            << quorin.log().toStdString();

        EXPECT_EQ(quorin.log().contains(ignoredLine), !c.stored) << quorin.log().toStdString();
        EXPECT_EQ(quorin.query(count(text)), c.stored ? QStringLiteral("1") : QStringLiteral("0"));
        if (c.stored) {
            EXPECT_EQ(quorin.query(QStringLiteral("SELECT sourceBundleID FROM clipboardItems")),
                      QLatin1String(c.source));
        }
    }
}

} // namespace
} // namespace quorin
