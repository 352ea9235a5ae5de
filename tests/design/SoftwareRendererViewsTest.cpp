// The kit's views under Qt Quick's software renderer (QT_QUICK_BACKEND=software, as the
// program picks on a display without hardware OpenGL): they load nothing of the graphical
// effects, neither the module nor the shader compiler it brings in, which would cost a
// window's first show some 35 ms for shadows that are never drawn there. And the confetti,
// drawn as scene-graph nodes, shows there.
#include "ConfettiBurst.h"
#include "ShaderEffects.h"

#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QSet>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>

Q_IMPORT_QML_PLUGIN(Orvella_DesignPlugin)

using namespace Qt::StringLiterals;

namespace {

// Shows `root`, a QML item of the kit, in a view on screen.
class SoftwareRendererViewsTest : public ::testing::Test {
protected:
    void show(const QByteArray &root)
    {
        QFile file(dir_.filePath(u"View.qml"_s));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("import QtQuick\nimport Orvella.Design\n" + root);
        file.close();
        view_.setSource(QUrl::fromLocalFile(file.fileName()));
        ASSERT_EQ(view_.status(), QQuickView::Ready) << qPrintable(view_.errors().value(0).toString());
        view_.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view_));
    }

    QTemporaryDir dir_;
    QQuickView view_;
};

TEST_F(SoftwareRendererViewsTest, ButtonsPressablesAndKeyboardCornerLoadNoGraphicalEffects)
{
    ASSERT_FALSE(ShaderEffects::availableInThisProcess());
    ASSERT_NO_FATAL_FAILURE(show("Column { width: 300\n"
                                 "  WarmButton { objectName: \"button\"; width: 300; title: \"Continue\"; style: WarmButton.Dark }\n"
                                 "  WarmButton { width: 300; title: \"Skip\"; style: WarmButton.Light }\n"
                                 "  PressableStyle { width: 100; height: 40; Rectangle { anchors.fill: parent } }\n"
                                 "  KeyboardCorner { width: 300 }\n"
                                 "}\n"));
    // Lifted under the pointer: where shaders run, that is when the shadow's layer is made.
    auto *button = view_.rootObject()->findChild<QQuickItem *>(u"button"_s);
    ASSERT_TRUE(button);
    QTest::mouseMove(&view_, button->mapToScene(QPointF(20, 20)).toPoint());
    QTest::qWait(50);

    QFile maps(u"/proc/self/maps"_s);
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    const QByteArray mapped = maps.readAll().toLower();
    EXPECT_FALSE(mapped.contains("graphicaleffects"));
    EXPECT_FALSE(mapped.contains("shadertools"));
}

TEST_F(SoftwareRendererViewsTest, ConfettiIsDrawnInsideItsViewOnly)
{
    qputenv("ORVELLA_REDUCE_MOTION", "0");
    // A burst much smaller than its pieces' flight, so that by now most have left it.
    ASSERT_NO_FATAL_FAILURE(show("Rectangle { width: 400; height: 300; color: \"white\"\n"
                                 "  ConfettiBurst { objectName: \"confetti\"; x: 150; y: 100; width: 100; height: 80; count: 44 }\n"
                                 "}\n"));
    auto *confetti = view_.rootObject()->findChild<QQuickItem *>(u"confetti"_s);
    ASSERT_TRUE(confetti);
    ASSERT_TRUE(confetti->property("running").toBool());

    // Frames from the launch until the pieces have flown out of the view: none is drawn outside
    // it, and the view shows pieces of at least three of the five colours at full strength.
    QElapsedTimer clock;
    clock.start();
    int mostColoured = 0, frames = 0;
    QSet<QRgb> colours;
    while (confetti->property("running").toBool() && (clock.elapsed() < 300 || mostColoured <= 40)) {
        const QImage frame = view_.grabWindow().convertToFormat(QImage::Format_RGB32);
        ++frames;
        const qreal dpr = frame.devicePixelRatio();
        const QRect inside = QRectF(150 * dpr, 100 * dpr, 100 * dpr, 80 * dpr).toAlignedRect();
        int coloured = 0, outside = 0;
        for (int y = 0; y < frame.height(); ++y) {
            for (int x = 0; x < frame.width(); ++x) {
                const QRgb pixel = frame.pixel(x, y);
                if (pixel == qRgb(255, 255, 255))
                    continue;
                if (!inside.contains(x, y)) {
                    ++outside;
                    continue;
                }
                ++coloured;
                for (const QColor &c : ConfettiBurst::palette()) {
                    if (c.rgb() == pixel)
                        colours.insert(pixel);
                }
            }
        }
        ASSERT_EQ(outside, 0) << "frame " << frames << " at " << clock.elapsed() << " ms";
        mostColoured = std::max(mostColoured, coloured);
        QTest::qWait(16);
    }
    EXPECT_GT(mostColoured, 40);
    EXPECT_GE(colours.size(), 3);
}

} // namespace
