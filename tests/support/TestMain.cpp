// main() of every test executable: a private home folder for the process, a Qt application
// (offscreen unless the test session provides a display), then the GoogleTest run; at its end
// the task pool is waited for, as the program's main() does, before the application object,
// the statics and the home folder go.
#include "Tasks.h"
#include "TestEnvironment.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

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
    // A task a test left running would find what it uses destroyed under it. One still running
    // after a minute is reported, and the process ends without tearing anything down.
    if (!Tasks::shutDown(60'000)) {
        std::fprintf(stderr, "Background tasks still running a minute after the last test; ending without teardown\n");
        std::fflush(stderr);
        std::_Exit(result == 0 ? 1 : result);
    }
    TestEnvironment::cleanUp();
    return result;
}
