#include "Dependencies/Dependencies.h"
#include "Dependencies/IssueReporter.h"
#include "support/IssueExpectations.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <functional>

namespace quorin {
namespace {

struct GreeterClient {
    std::function<QString(QString)> greet;
    std::function<int()> count;
};

struct GreeterClientKey {
    using Value = GreeterClient;
    static constexpr const char *name = "greeterClient";
    static GreeterClient testValue()
    {
        static const GreeterClient placeholder{
            placeholderOperation<QString, QString>("GreeterClient.greet", [] { return QString(); }),
            placeholderOperation<int>("GreeterClient.count", [] { return 0; }),
        };
        return placeholder;
    }
    static GreeterClient liveValue()
    {
        return {[](QString name) { return QStringLiteral("Hello, %1").arg(name); }, [] { return 7; }};
    }
};

struct ContextGuard {
    ~ContextGuard()
    {
        Dependencies::setContext(DependencyContext::test);
        Dependencies::reset();
    }
};

TEST(Dependencies, ContextSelectsTheValue)
{
    ContextGuard guard;
    Dependencies::setContext(DependencyContext::live);
    EXPECT_EQ(Dependencies::value<GreeterClientKey>().count(), 7);

    Dependencies::setContext(DependencyContext::preview); // no preview value: the placeholder
    testing::ExpectIssues issues;
    EXPECT_EQ(Dependencies::value<GreeterClientKey>().count(), 0);
    EXPECT_EQ(issues.names(), QStringList{QStringLiteral("GreeterClient.count")});
}

TEST(Dependencies, OverrideHoldsForItsScopeAndIsRestored)
{
    {
        GreeterClient stub = Dependencies::value<GreeterClientKey>();
        stub.count = [] { return 42; };
        DependencyOverride<GreeterClientKey> scope(stub);
        EXPECT_EQ(Dependencies::value<GreeterClientKey>().count(), 42);
        {
            GreeterClient inner = stub;
            inner.count = [] { return 43; };
            DependencyOverride<GreeterClientKey> innerScope(inner);
            EXPECT_EQ(Dependencies::value<GreeterClientKey>().count(), 43);
        }
        EXPECT_EQ(Dependencies::value<GreeterClientKey>().count(), 42);

        // The field that was not replaced still reports.
        testing::ExpectIssues issues;
        EXPECT_EQ(Dependencies::value<GreeterClientKey>().greet(QStringLiteral("Ann")), QString());
        EXPECT_EQ(issues.names(), QStringList{QStringLiteral("GreeterClient.greet")});
    }
    testing::ExpectIssues issues;
    EXPECT_EQ(Dependencies::value<GreeterClientKey>().count(), 0);
    EXPECT_EQ(issues.names(), QStringList{QStringLiteral("GreeterClient.count")});
}

TEST(Dependencies, PlaceholderReportsEveryCallWithNameArgumentsAndPlace)
{
    testing::ExpectIssues issues;
    const GreeterClient client = Dependencies::value<GreeterClientKey>();
    client.greet(QStringLiteral("Ann"));
    client.greet(QStringLiteral("Bo"));
    const auto reports = issues.reports();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].name, QStringLiteral("GreeterClient.greet"));
    EXPECT_EQ(reports[0].arguments, QStringList{QStringLiteral("Ann")});
    EXPECT_EQ(reports[1].arguments, QStringList{QStringLiteral("Bo")});
    EXPECT_TRUE(reports[0].file.endsWith(QStringLiteral("DependenciesTest.cpp")));
    EXPECT_GT(reports[0].line, 0);
}

TEST(Dependencies, UnexpectedReportFailsTheTest)
{
    EXPECT_NONFATAL_FAILURE(Dependencies::value<GreeterClientKey>().count(),
                            "Unexpected issue report: GreeterClient.count");
}

struct CountingKey {
    using Value = int;
    static constexpr const char *name = "counting";
    static inline int made = 0;
    static int testValue() { return ++made; }
};

TEST(Dependencies, ValueIsMadeOncePerContextUntilReset)
{
    ContextGuard guard;
    const int before = CountingKey::made;
    const int first = Dependencies::value<CountingKey>();
    EXPECT_EQ(Dependencies::value<CountingKey>(), first);
    EXPECT_EQ(CountingKey::made, before + 1);
    Dependencies::reset();
    EXPECT_EQ(Dependencies::value<CountingKey>(), first + 1);
}

} // namespace
} // namespace quorin
