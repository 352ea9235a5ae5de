// The kit's views under Qt Quick's software renderer (QT_QUICK_BACKEND=software, as the
// program picks on a display without hardware OpenGL): they load nothing of the graphical
// effects, neither the module nor the shader compiler it brings in, which would cost a
// window's first show some 35 ms for shadows that are never drawn there.
#include "ShaderEffects.h"

#include <QFile>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>

Q_IMPORT_QML_PLUGIN(Orvella_DesignPlugin)

using namespace Qt::StringLiterals;

namespace {

TEST(SoftwareRendererViewsTest, ButtonsPressablesAndKeyboardCornerLoadNoGraphicalEffects)
{
    ASSERT_FALSE(ShaderEffects::availableInThisProcess());
    QTemporaryDir dir;
    QFile file(dir.filePath(u"View.qml"_s));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("import QtQuick\nimport Orvella.Design\n"
               "Column { width: 300\n"
               "  WarmButton { objectName: \"button\"; width: 300; title: \"Continue\"; style: WarmButton.Dark }\n"
               "  WarmButton { width: 300; title: \"Skip\"; style: WarmButton.Light }\n"
               "  PressableStyle { width: 100; height: 40; Rectangle { anchors.fill: parent } }\n"
               "  KeyboardCorner { width: 300 }\n"
               "}\n");
    file.close();
    QQuickView view;
    view.setSource(QUrl::fromLocalFile(file.fileName()));
    ASSERT_EQ(view.status(), QQuickView::Ready) << qPrintable(view.errors().value(0).toString());
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    // Lifted under the pointer: where shaders run, that is when the shadow's layer is made.
    auto *button = view.rootObject()->findChild<QQuickItem *>(u"button"_s);
    ASSERT_TRUE(button);
    QTest::mouseMove(&view, button->mapToScene(QPointF(20, 20)).toPoint());
    QTest::qWait(50);

    QFile maps(u"/proc/self/maps"_s);
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    const QByteArray mapped = maps.readAll().toLower();
    EXPECT_FALSE(mapped.contains("graphicaleffects"));
    EXPECT_FALSE(mapped.contains("shadertools"));
}

} // namespace
