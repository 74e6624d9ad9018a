#include "QuorinProcess.h"
#include "support/X11TestSupport.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// The X server going away while Quorin reads another application's copy: each
// run has an X server of its own, killed in the middle of a drip-fed read.
namespace quorin {
namespace {

using namespace quorin::testing;

TEST(DisplayLoss, LosingTheDisplayDuringAReadEndsInOrderWithStatusOne)
{
    QTemporaryDir runtime;
    // This test's own X servers, for Quorin and the clipboard owners it starts.
    const QByteArray savedDisplay = qgetenv("DISPLAY");
    const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    qputenv("QT_QPA_PLATFORM", "xcb");

    constexpr int runs = 20;
    for (int run = 0; run < runs; ++run) {
        SCOPED_TRACE(run);
        QString display;
        std::unique_ptr<HelperProcess> server = startDisplay(display);
        ASSERT_TRUE(server) << "Xvfb did not start";
        qputenv("DISPLAY", display.toLatin1());

        Quorin quorin;
        ASSERT_TRUE(quorin.waitForLog(QStringLiteral("Capture started (paused=false)"))) << quorin.log().toStdString();
        // Copies until one is being read: the owner drips its text, a byte a
        // second, so the read is still under way when the server goes.
        std::unique_ptr<HelperProcess> owner;
        ASSERT_TRUE(waitUntil(
            [&] {
                owner = copy({"--drip", "1000", "--chunk", "1", "--text", "UTF8_STRING", "dripping slowly"});
                return owner->waitForLine(QStringLiteral("dripping"), 3s).has_value();
            },
            enrichmentDeadline))
            << quorin.log().toStdString();

        server.reset(); // killed
        ASSERT_TRUE(quorin.waitForExit()) << quorin.log().toStdString();
        EXPECT_EQ(quorin.exitStatus(), QProcess::NormalExit) << "crashed:\n" << quorin.log().toStdString();
        EXPECT_EQ(quorin.exitCode(), 1) << quorin.log().toStdString();
        EXPECT_TRUE(quorin.log().contains(QStringLiteral("The display was lost"))) << quorin.log().toStdString();
        // The history was closed: its write-ahead log was folded in and removed.
        EXPECT_TRUE(QFile::exists(quorin.databasePath()));
        EXPECT_FALSE(QFile::exists(quorin.databasePath() + QStringLiteral("-wal")));
        if (HasFailure())
            break;
    }
    qputenv("DISPLAY", savedDisplay);
    qputenv("XDG_RUNTIME_DIR", savedRuntime);
}

} // namespace
} // namespace quorin
