#include "support/X11TestSupport.h"

#include "Platform/X11/X11Connection.h"
#include "support/LogCapture.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <thread>

// The helpers the end-to-end tests run on their display, on an X display of
// their own without a window manager.
namespace quorin::testing {
namespace {

// A mapped window titled `title` at `frame`, by id as xdotool gives it.
QString showWindow(X11Connection &connection, const QByteArray &title, QRect frame)
{
    xcb_connection_t *c = connection.get();
    const xcb_window_t window = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, connection.root(), qint16(frame.x()), qint16(frame.y()),
                      quint16(frame.width()), quint16(frame.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, quint32(title.size()),
                        title.constData());
    xcb_map_window(c, window);
    // A round trip: the window is there before the caller goes on.
    const XcbPtr<xcb_get_input_focus_reply_t> sync(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    return QString::number(window);
}

TEST(X11TestSupport, ASearchFindsAShownWindowWhileOthersComeAndGo)
{
    const auto connection = X11Connection::open();
    ASSERT_TRUE(connection);
    const QString probe = showWindow(*connection, "Search probe", QRect(10, 10, 50, 50));
    const QStringList criteria{QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                               QStringLiteral("^Search probe$")};

    // Windows made and destroyed all the while, for a few seconds at most:
    // xdotool meets some that went after it had listed them. On a busy
    // machine it walks the windows so slowly that it meets one at nearly
    // every run; the churn's own end, not the searches' luck, bounds the test.
    std::atomic<bool> stop = false;
    std::atomic<bool> churning = true;
    std::thread churn([&] {
        const auto other = X11Connection::open();
        xcb_connection_t *c = other->get();
        std::deque<xcb_window_t> shown;
        const auto end = std::chrono::steady_clock::now() + 10s;
        while (!stop && std::chrono::steady_clock::now() < end) {
            const xcb_window_t window = xcb_generate_id(c);
            xcb_create_window(c, XCB_COPY_FROM_PARENT, window, other->root(), 100, 100, 4, 4, 0,
                              XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
            xcb_map_window(c, window);
            shown.push_back(window);
            if (shown.size() > 8) {
                xcb_destroy_window(c, shown.front());
                shown.pop_front();
            }
            other->flush();
            std::this_thread::sleep_for(2ms);
        }
        churning = false;
    });
    // Searches until xdotool alone has met a vanished window and a few
    // searches have been run again past one, or the churn ends.
    int failedRuns = 0;
    for (int search = 0; churning && (failedRuns == 0 || search < 3); ++search) {
        SCOPED_TRACE(search);
        const ToolRun alone =
            runToolWithStatus(QStringLiteral("xdotool"), QStringList{QStringLiteral("search")} + criteria);
        if (alone.problem.isEmpty() && alone.exitCode != 0 && alone.errors.contains("X Error"))
            ++failedRuns;
        EXPECT_EQ(searchWindows(criteria), QStringList{probe});
    }
    stop = true;
    churn.join();
    EXPECT_GT(failedRuns, 0) << "xdotool never met a window that went";
    EXPECT_EQ(searchWindows(criteria), QStringList{probe});
    EXPECT_EQ(searchWindows({QStringLiteral("--name"), QStringLiteral("^No such window$")}), QStringList());
}

TEST(X11TestSupport, MovingThePointerEndsOnceItIsThereAlsoWhenItWasThereAlready)
{
    const auto connection = X11Connection::open();
    ASSERT_TRUE(connection);
    const QString window = showWindow(*connection, "Pointer probe", QRect(200, 150, 100, 100));
    struct Case {
        const char *name;
        QString window; // empty: on the screen
        QPoint to;
        QPoint expected;
    };
    const Case cases[] = {
        {"on the screen", {}, {100, 100}, {100, 100}},
        {"where it is", {}, {100, 100}, {100, 100}},
        {"in a window", window, {10, 20}, {210, 170}},
        {"where it is, in a window", window, {10, 20}, {210, 170}},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        // Well inside the 15 s that xdotool's own --sync waits for a pointer
        // that does not leave where it is.
        EXPECT_TRUE(row.window.isEmpty() ? movePointer(row.to, 5s) : movePointer(row.window, row.to, 5s));
        EXPECT_EQ(pointerPosition(), row.expected);
    }
    EXPECT_FALSE(movePointer(QStringLiteral("not a window"), QPoint(1, 1), 5s));
}

TEST(X11TestSupport, AToolThatFailsIsToldWithWhatItWrote)
{
    const ToolRun failed = runToolWithStatus(QStringLiteral("sh"),
                                             {QStringLiteral("-c"), QStringLiteral("echo out; echo oops >&2; exit 3")});
    EXPECT_TRUE(failed.problem.isEmpty()) << failed.problem.toStdString();
    EXPECT_EQ(failed.exitCode, 3);
    EXPECT_EQ(failed.output, "out\n");
    EXPECT_EQ(failed.errors, "oops\n");
    EXPECT_FALSE(failed.succeeded());

    struct Case {
        const char *name;
        QString program;
        QString script;
        QString logged; // empty: nothing
    };
    const Case cases[] = {
        {"a status and a message", QStringLiteral("sh"), QStringLiteral("echo oops >&2; exit 3"),
         QStringLiteral("sh -c echo oops >&2; exit 3: exit status 3\noops")},
        {"the same again, told once", QStringLiteral("sh"), QStringLiteral("echo oops >&2; exit 3"), {}},
        {"a status alone", QStringLiteral("sh"), QStringLiteral("exit 1"), {}},
        {"a crash", QStringLiteral("sh"), QStringLiteral("kill -SEGV $$"),
         QStringLiteral("sh -c kill -SEGV $$: crashed")},
        {"no such program", QStringLiteral("/nonexistent/tool"), QStringLiteral("x"),
         QStringLiteral("/nonexistent/tool -c x: could not start: ")},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        const LogCapture log(lcTestTools());
        EXPECT_FALSE(runTool(row.program, {QStringLiteral("-c"), row.script}));
        const QStringList messages = log.messages();
        if (row.logged.isEmpty()) {
            EXPECT_TRUE(messages.isEmpty()) << messages.join(u'\n').toStdString();
        } else {
            ASSERT_EQ(messages.size(), 1);
            EXPECT_TRUE(messages.first().startsWith(row.logged)) << messages.first().toStdString();
        }
    }
}

} // namespace
} // namespace quorin::testing
