// The session's window manager and the test window every insertion and context test relies
// on: a focused field receives what the X server types into it.
#include "PersonKeys.h"
#include "TestEnvironment.h"
#include "TestWindow.h"

#include <QProcess>
#include <gtest/gtest.h>

TEST(TestWindowTest, FocusedFieldReceivesTypedKeys)
{
    ORVELLA_REQUIRE_SESSION();
    TestWindow window;
    ASSERT_TRUE(window.start()) << window.error().toStdString();
    ASSERT_TRUE(window.setText(TestWindow::Line, QStringLiteral("ab")));
    ASSERT_TRUE(window.focus(TestWindow::Line)) << window.error().toStdString();
    ASSERT_TRUE(PersonKeys::type(QStringLiteral("cd")));
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return window.text(TestWindow::Line) == QLatin1String("abcd"); }))
        << window.text(TestWindow::Line).toStdString();

    ASSERT_TRUE(window.setText(TestWindow::Text, QStringLiteral("héllo 👋")));
    EXPECT_EQ(window.text(TestWindow::Text), QStringLiteral("héllo 👋"));
}
