#include "QuorinProcess.h"
#include "support/X11TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>

// An import in the real program, on an X display of its own (1280 × 800)
// with openbox: started from the Settings window's "Import…" button, over a
// store of the other application whose snippets never end.
namespace quorin {
namespace {

using namespace quorin::testing;

bool xdotool(const QStringList &arguments)
{
    return runTool(QStringLiteral("xdotool"), arguments).has_value();
}

// Whether the process has the file open.
bool hasOpen(qint64 processId, const QString &path)
{
    const QDir descriptors(QStringLiteral("/proc/%1/fd").arg(processId));
    for (const QFileInfo &descriptor : descriptors.entryInfoList(QDir::Files | QDir::System)) {
        if (descriptor.symLinkTarget() == path)
            return true;
    }
    return false;
}

TEST(ImportEndToEnd, QuittingInterruptsAnImportThatWouldNeverEnd)
{
    // The store where Quorin looks first, whose snippets are a view that
    // recurses for ever without a row.
    QTemporaryDir home;
    const QString store = home.filePath(QStringLiteral("Library/Application Support/com.wiheads.paste/Paste.db"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(store).path()));
    ASSERT_TRUE(runTool(
        QStringLiteral("sqlite3"),
        {store, QStringLiteral("CREATE TABLE ZSNIPPETDATA (Z_PK INTEGER PRIMARY KEY, ZPASTEBOARDITEMS BLOB);"
                               "CREATE TABLE ZAPPLICATION (Z_PK INTEGER PRIMARY KEY, ZBUNDLEIDENTIFIER VARCHAR);"
                               "CREATE VIEW ZSNIPPET AS WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL"
                               " SELECT n + 1 FROM r) SELECT n AS Z_PK, NULL AS ZDATA, NULL AS"
                               " ZSOURCEAPPLICATION, NULL AS ZTIMESTAMP, NULL AS ZCREATEDAT FROM r WHERE n < 0;")}));

    QTemporaryDir data;
    const QList<std::pair<QString, QString>> environment{{QStringLiteral("HOME"), home.path()}};
    Quorin quorin(data.path(), {}, {}, environment);
    ASSERT_TRUE(quorin.waitForLog(QStringLiteral("Capture started (paused=false)"))) << quorin.log().toStdString();
    // A second start brings the running one's Settings forward.
    Quorin second(data.path(), {}, {}, environment);
    ASSERT_TRUE(second.waitForExit());
    QStringList windows;
    ASSERT_TRUE(waitUntil([&] {
        windows = visibleWindows(QStringLiteral("Settings"));
        return windows.size() == 1;
    })) << quorin.log().toStdString();
    const QString settings = windows.first();

    // The General pane scrolled to its end, where "Import…" is at the right
    // of the History card's second row, 113 pixels above the window's
    // bottom.
    ASSERT_TRUE(movePointer(settings, QPoint(280, 400)));
    ASSERT_TRUE(xdotool({QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("40"),
                         QStringLiteral("--delay"), QStringLiteral("10"), QStringLiteral("5")}));
    ASSERT_TRUE(movePointer(settings, QPoint(465, 527)));
    ASSERT_TRUE(xdotool({QStringLiteral("click"), QStringLiteral("1")}));
    ASSERT_TRUE(waitUntil([&] { return hasOpen(quorin.processId(), store); })) << "the import did not start\n"
                                                                               << quorin.log().toStdString();

    // SIGTERM, as when the session ends: Quorin ends as it always does.
    QElapsedTimer quitting;
    quitting.start();
    quorin.terminate();
    EXPECT_TRUE(waitUntil([&] { return !quorin.isRunning(); }, 10s))
        << "still running " << quitting.elapsed() << " ms after SIGTERM\n"
        << quorin.log().toStdString();
    EXPECT_EQ(quorin.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(quorin.exitCode(), 0) << quorin.log().toStdString();
}

} // namespace
} // namespace quorin
