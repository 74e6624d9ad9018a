/*
 * Checks that the live interpret client returns exactly what nativeInterpretation gives over the
 * shared table of cases, and that it can be called from a thread other than the test's own.
 */
#include "ClientsLive/Text/InterpretClientLive.h"

#include "Domain/Interpretation/NativeInterpretation.h"
#include "Domain/Interpretation/NativeInterpretationCases.h"

#include <gtest/gtest.h>

#include <thread>

namespace quorin {
namespace {

TEST(InterpretClientLive, HandsBackTheNativeInterpretationUnchanged)
{
    const InterpretClient &client = nativeInterpretClient();
    // nativeInterpretClient() hands out the same object on every call.
    EXPECT_EQ(&client, &nativeInterpretClient());
    for (const auto &c : testing::nativeInterpretationCases()) {
        const QString text = QString::fromUtf16(c.text);
        EXPECT_EQ(client.interpret(text), nativeInterpretation(text)) << text.toStdString();
        EXPECT_EQ(client.interpret(text), c.expected) << text.toStdString();
    }
}

TEST(InterpretClientLive, RunsOnAnyThread)
{
    std::optional<Interpretation> fromWorker;
    // Called on a plain std::thread; the result is compared once the thread has been joined.
    std::thread worker([&fromWorker] { fromWorker = nativeInterpretClient().interpret(QStringLiteral("#FF8800")); });
    worker.join();
    EXPECT_EQ(fromWorker, testing::expectedColour(255, 136, 0));
}

} // namespace
} // namespace quorin
