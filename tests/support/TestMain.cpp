/*
 * Entry point of the test programs: GoogleTest takes its flags, a Qt application is built, the
 * test context and issue handler are installed, and every test runs.
 */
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
#ifdef QUORIN_TEST_GUI
    // Without a display (CI, test discovery) GUI programs draw off screen.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM") && !qEnvironmentVariableIsSet("DISPLAY")
        && !qEnvironmentVariableIsSet("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
    // Built after InitGoogleTest has stripped its own flags from argc and argv, and after
    // QT_QPA_PLATFORM is settled.
    TestApplication app(argc, argv);
    quorin::Dependencies::setContext(quorin::DependencyContext::test);
    quorin::testing::installIssueHandler();
    return RUN_ALL_TESTS();
}
