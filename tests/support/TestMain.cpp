// main() of every test executable: a private home folder for the process, a Qt application
// (offscreen unless the test session provides a display), then the GoogleTest run.
#include "TestEnvironment.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    // Before Qt or any of our code computes a path from $HOME.
    TestEnvironment::isolateHome();
    // Tests that want the session's X display ask for it with QT_QPA_PLATFORM=xcb.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    const int result = RUN_ALL_TESTS();
    TestEnvironment::cleanUp();
    return result;
}
