#include "Dependencies/Dependencies.h"
#include "support/IssueExpectations.h"

#include <gtest/gtest.h>

#ifdef QUORIN_TEST_GUI
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    TestApplication app(argc, argv);
    quorin::Dependencies::setContext(quorin::DependencyContext::test);
    quorin::testing::installIssueHandler();
    return RUN_ALL_TESTS();
}
