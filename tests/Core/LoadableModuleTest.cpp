#include "Core/LoadableModule.h"

#include <gtest/gtest.h>

using namespace quorin;

TEST(LoadableModule, TheBuildTreesCopyIsTakenOnlyByAProgramRunningFromTheBuildTree)
{
    const QString build = QStringLiteral("/home/dev/quorin/build");
    const QString built = build + QStringLiteral("/src/Imaging/quorin-heif.so");
    const struct {
        const char *executable;
        QStringList expected;
    } cases[] = {
        // Installed: beside the program and in lib/quorin, never the build machine's path.
        {"/usr/bin/quorin-ocr", {"/usr/bin/quorin-heif.so", "/usr/lib/quorin/quorin-heif.so"}},
        {"/opt/q/bin/quorin", {"/opt/q/bin/quorin-heif.so", "/opt/q/lib/quorin/quorin-heif.so"}},
        // A folder whose name only begins like the build tree's is not inside it.
        {"/home/dev/quorin/build-release/quorin",
         {"/home/dev/quorin/build-release/quorin-heif.so", "/home/dev/quorin/lib/quorin/quorin-heif.so"}},
        // The tests and benchmarks in the build tree.
        {"/home/dev/quorin/build/tests/Imaging/test_Imaging",
         {"/home/dev/quorin/build/tests/Imaging/quorin-heif.so",
          "/home/dev/quorin/build/tests/lib/quorin/quorin-heif.so", built}},
        // Without a known program, nothing is looked for.
        {"", {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(moduleCandidates(QStringLiteral("quorin-heif.so"), QString::fromUtf8(c.executable), built, build),
                  c.expected)
            << c.executable;
}
