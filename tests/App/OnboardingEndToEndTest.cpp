#include "QuorinProcess.h"
#include "support/X11TestSupport.h"

#include <gtest/gtest.h>

// The real program on an X display without the XTEST extension, which
// pasting into other applications needs: the onboarding window explains it
// at start.
namespace quorin {
namespace {

using namespace quorin::testing;

TEST(OnboardingEndToEnd, WithoutXtestTheWelcomeWindowAppearsCentredAtStart)
{
    Quorin quorin;
    std::optional<QString> window;
    ASSERT_TRUE(waitUntil([&] {
        const QStringList windows = visibleWindows(QStringLiteral("Welcome to Quorin"));
        window = windows.size() == 1 ? std::optional(windows.first()) : std::nullopt;
        return window.has_value();
    })) << quorin.log().toStdString();
    const std::optional<QRect> frame = windowGeometry(*window);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->width(), 460);
    EXPECT_LE(std::abs(frame->center().x() - 640), 8);
    EXPECT_LE(std::abs(frame->center().y() - 400), 30);

    // Of fixed size: closing, but no maximising; the application's icon.
    const auto property = [&](const char *name) {
        return runTool(QStringLiteral("xprop"), {QStringLiteral("-id"), *window, QString::fromLatin1(name)})
            .value_or(QByteArray());
    };
    ASSERT_TRUE(waitUntil([&] { return property("_NET_WM_ALLOWED_ACTIONS").contains("_NET_WM_ACTION_CLOSE"); }));
    EXPECT_FALSE(property("_NET_WM_ALLOWED_ACTIONS").contains("MAXIMIZE"))
        << property("_NET_WM_ALLOWED_ACTIONS").toStdString();
    EXPECT_TRUE(windowShowsQuorinsIcon(*window));
}

} // namespace
} // namespace quorin
