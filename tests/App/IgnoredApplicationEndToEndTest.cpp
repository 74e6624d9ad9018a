#include "QuorinProcess.h"
#include "support/QtPrinters.h"
#include "support/X11TestSupport.h"

#include <QFileInfo>

#include <gtest/gtest.h>

// The real program and an application installed under two desktop entries
// that start the same program (the editor, and its settings), as it copies
// from a window whose class names neither.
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
    struct Case {
        const char *ignored;
        bool stored;
    };
    const Case cases[] = {
        {"org.example.editor", false},
        {"org.example.editor-settings", false},
        {"org.example.other", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.ignored);
        QTemporaryDir data;
        // "-settings" sorts before ".desktop": the first entry of the program.
        const QString program = QFileInfo(clipboardOwnerProgram()).fileName();
        const QString applications = data.filePath(QStringLiteral("applications"));
        writeEntry(applications, QStringLiteral("org.example.editor"), program + QStringLiteral(" %U"));
        writeEntry(applications, QStringLiteral("org.example.editor-settings"), program + QStringLiteral(" --preferences"));
        Quorin quorin(data.path(), QStringLiteral("[General]\nquorinIgnoredBundleIDs=\"@ByteArray([\\\"%1\\\"])\"\n")
                                       .arg(QLatin1String(c.ignored))
                                       .toUtf8());
        ASSERT_TRUE(quorin.waitForLog(QStringLiteral("Capture started (paused=false)"))) << quorin.log().toStdString();

        // Copies until one is taken in: what the clipboard holds when
        // recording begins is never captured, and the first look may be late.
        const QString text = QStringLiteral("typed in the editor");
        const QString ignoredLine = QStringLiteral("Ignored capture (ignoredApp)");
        std::unique_ptr<HelperProcess> editor;
        ASSERT_TRUE(waitUntil(
            [&] {
                editor = copy({QStringLiteral("--text"), QStringLiteral("UTF8_STRING"), text, QStringLiteral("--wm-class"),
                               QStringLiteral("editor"), QStringLiteral("Editor")});
                return waitUntil([&] { return quorin.log().contains(ignoredLine) || quorin.query(count(text)) == "1"; },
                                 3s);
            },
            enrichmentDeadline))
            << quorin.log().toStdString();

        EXPECT_EQ(quorin.log().contains(ignoredLine), !c.stored) << quorin.log().toStdString();
        EXPECT_EQ(quorin.query(count(text)), c.stored ? QStringLiteral("1") : QStringLiteral("0"));
        if (c.stored) {
            EXPECT_EQ(quorin.query(QStringLiteral("SELECT sourceBundleID FROM clipboardItems")),
                      QStringLiteral("org.example.editor"));
        }
    }
}

} // namespace
} // namespace quorin
