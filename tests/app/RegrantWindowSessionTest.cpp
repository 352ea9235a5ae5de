// The re-grant prompt on the session's X server: a fixed-size window that the window manager
// offers no minimise, maximise or resize for.
#include "DataFolder.h"
#include "RegrantView.h"
#include "TestEnvironment.h"

#include <QGuiApplication>
#include <QQuickView>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(RegrantWindowSession, FixedSizeWithoutMinimiseOrMaximise)
{
    ORVELLA_REQUIRE_SESSION();
    ASSERT_EQ(QGuiApplication::platformName(), u"xcb"_s);
    TestEnvironment::writeFile(DataFolder::filePath(u".onboarded"_s), "1");
    RegrantView::Environment env;
    env.accessibilityTrusted = [] { return false; };
    env.microphoneGranted = [] { return true; };
    env.reregisterLaunchAtLogin = [] {};
    env.openSettings = [](RegrantView::Permission) { return false; };
    RegrantView::showIfNeeded(env);
    ASSERT_TRUE(TestEnvironment::waitFor([] { return RegrantView::window() && RegrantView::window()->isExposed(); }));
    QQuickView *view = RegrantView::window();
    const QString props = TestEnvironment::runProgram(u"xprop"_s, {u"-id"_s, QString::number(view->winId())});

    // _MOTIF_WM_HINTS: flags, functions, decorations. Functions: all 1, resize 2, minimise 8,
    // maximise 16, close 32; decorations: all 1, resize handles 4, minimise 32, maximise 64.
    const QRegularExpressionMatch motif
        = QRegularExpression(uR"(_MOTIF_WM_HINTS\(_MOTIF_WM_HINTS\) = (\w+), (\w+), (\w+))"_s).match(props);
    ASSERT_TRUE(motif.hasMatch()) << qPrintable(props);
    const uint functions = motif.captured(2).toUInt(nullptr, 0);
    const uint decorations = motif.captured(3).toUInt(nullptr, 0);
    EXPECT_EQ(functions & (1 | 2 | 8 | 16), 0u) << "functions " << functions;
    EXPECT_NE(functions & 32, 0u) << "it can be closed";
    EXPECT_EQ(decorations & (1 | 4 | 32 | 64), 0u) << "decorations " << decorations;
    EXPECT_TRUE(props.contains(u"program specified minimum size: 480 by 420"_s)) << qPrintable(props);
    EXPECT_TRUE(props.contains(u"program specified maximum size: 480 by 420"_s)) << qPrintable(props);
    view->close();
}
