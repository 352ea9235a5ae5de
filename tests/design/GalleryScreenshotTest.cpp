// Runs orvella-gallery on the session's X server and checks the picture it writes: the
// specified colours where the kit draws them, and text set in the bundled typeface.
#include "TestEnvironment.h"

#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

struct Shot {
    QImage image;
    QString output;
};

// `hidden`: views the gallery draws transparent (--hide). `software`: drawn by Qt Quick's
// software renderer, which runs no shader effects (the program's choice without accelerated
// OpenGL).
Shot screenshot(const QString &page, const QTemporaryDir &dir, const QString &hidden = {}, bool software = false)
{
    const QString file = dir.filePath(page + hidden + (software ? u"-software"_s : QString()) + u".png"_s);
    QProcess gallery;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
    env.insert(u"ORVELLA_REDUCE_MOTION"_s, u"0"_s);
    if (software)
        env.insert(u"QT_QUICK_BACKEND"_s, u"software"_s);
    gallery.setProcessEnvironment(env);
    QStringList arguments = {u"--page"_s, page, u"--screenshot"_s, file};
    if (!hidden.isEmpty())
        arguments << u"--hide"_s << hidden;
    gallery.start(QStringLiteral(ORVELLA_GALLERY), arguments);
    EXPECT_TRUE(gallery.waitForFinished(90'000));
    const QString output = QString::fromLocal8Bit(gallery.readAllStandardOutput());
    EXPECT_EQ(gallery.exitCode(), 0) << gallery.readAllStandardError().toStdString();
    return {QImage(file).convertToFormat(QImage::Format_RGB32), output};
}

int count(const QImage &image, QRgb colour, QRect area = {})
{
    if (area.isNull())
        area = image.rect();
    area &= image.rect();
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = area.left(); x <= area.right(); ++x)
            n += (line[x] & 0xFFFFFF) == (colour & 0xFFFFFF);
    }
    return n;
}

// Pixels of `area` that are not `colour`.
int countOther(const QImage &image, QRgb colour, QRect area)
{
    return (area & image.rect()).width() * (area & image.rect()).height() - count(image, colour, area);
}

QString hex(QRgb rgb)
{
    return QColor(rgb).name(QColor::HexRgb).toUpper();
}

// The progress rings' row only (third column, under its caption; the palette swatches of the
// same colours lie far below): the open arcs in the bright accent, the closed ones green.
bool ringsDrawn(const QImage &image)
{
    const QRect rings(770, 90, 280, 60);
    return count(image, 0x5847D9, rings) >= 100 && count(image, 0x2F8F55, rings) >= 100;
}

// The disabled button's sand face, held as hovered, stays in its place: the sand column left of
// its title spans exactly its 44 rows (a lift of 1.5 px would move both edges).
bool disabledFaceInPlace(const QImage &image)
{
    constexpr QRgb sand = 0xECE9E4;
    const auto isSand = [&](int y) { return (image.pixel(40, y) & 0xFFFFFF) == sand; };
    if (!isSand(524))
        return false;
    int top = 524;
    int bottom = 524;
    while (top > 0 && isSand(top - 1))
        --top;
    while (bottom + 1 < image.height() && isSand(bottom + 1))
        ++bottom;
    return top == 502 && bottom == 545;
}

} // namespace

TEST(GalleryScreenshotTest, ComponentsPageShowsTheKitsColoursAndTypeface)
{
    ORVELLA_REQUIRE_SESSION();
    QTemporaryDir dir;
    const Shot shot = screenshot(u"components"_s, dir);
    ASSERT_EQ(shot.image.size(), QSize(1440, 900));
    EXPECT_TRUE(shot.output.contains(u"text font Plus Jakarta Sans"_s)) << shot.output.toStdString();

    // Canvas in the corners; the dark button's face left of its title (Gallery.qml: first button
    // of the first column, 24 px in, 44 px high under the section caption).
    EXPECT_EQ(hex(shot.image.pixel(4, 4)), u"#F7F6F3"_s);
    EXPECT_EQ(hex(shot.image.pixel(1435, 895)), u"#F7F6F3"_s);
    EXPECT_EQ(hex(shot.image.pixel(40, 68)), u"#1F1D1A"_s);

    struct Area { const char *what; QRgb colour; int atLeast; };
    const Area areas[] = {
        {"dark button faces (ink)", 0x1F1D1A, 8000},
        {"soft button faces (accentTint)", 0xECE9FD, 8000},
        {"success badges (green)", 0x2F8F55, 1500},
        {"disabled button (sand)", 0xECE9E4, 8000},
    };
    for (const Area &a : areas)
        EXPECT_GE(count(shot.image, a.colour), a.atLeast) << a.what;

    EXPECT_TRUE(ringsDrawn(shot.image));
    EXPECT_TRUE(disabledFaceInPlace(shot.image));

    // The two probes see only their own view: with it drawn transparent, each fails.
    const Shot without = screenshot(u"components"_s, dir, u"progressRings,buttonDisabled"_s);
    ASSERT_EQ(without.image.size(), QSize(1440, 900));
    EXPECT_EQ(hex(without.image.pixel(40, 68)), u"#1F1D1A"_s); // the rest is in place
    EXPECT_FALSE(ringsDrawn(without.image));
    EXPECT_FALSE(disabledFaceInPlace(without.image));
}

TEST(GalleryScreenshotTest, KeyboardPagesShowEveryPhase)
{
    ORVELLA_REQUIRE_SESSION();
    QTemporaryDir dir;
    for (const QString &page : {u"keyboard"_s, u"keyboard-right"_s}) {
        SCOPED_TRACE(page.toStdString());
        const Shot shot = screenshot(page, dir);
        ASSERT_EQ(shot.image.size(), QSize(1440, 900));
        // Caption fills of the four phases, and the cards.
        struct Area { const char *what; QRgb colour; };
        const Area areas[] = {{"idle caption (ink)", 0x1F1D1A},
                              {"listening caption (accentAlt)", 0x4A3BC4},
                              {"working caption (blue)", 0x2F5E9E},
                              {"done caption (green)", 0x2F8F55},
                              {"card (fill)", 0xEFEDE9}};
        for (const Area &a : areas)
            EXPECT_GE(count(shot.image, a.colour), 300) << a.what;
    }
}

// Without shader effects the kit leaves out its drop shadows and masks instead of the views
// that carry them: every button face and the keyboard's keys are still drawn.
TEST(GalleryScreenshotTest, SoftwareRendererStillDrawsButtonsAndKeys)
{
    ORVELLA_REQUIRE_SESSION();
    QTemporaryDir dir;
    const Shot components = screenshot(u"components"_s, dir, {}, true);
    ASSERT_EQ(components.image.size(), QSize(1440, 900));
    EXPECT_EQ(hex(components.image.pixel(40, 68)), u"#1F1D1A"_s);
    EXPECT_GE(count(components.image, 0x1F1D1A), 8000) << "dark button faces";
    EXPECT_GE(count(components.image, 0xECE9FD), 8000) << "soft button faces";
    EXPECT_TRUE(disabledFaceInPlace(components.image));

    // The bottom row of keys of the first card (fn, control, alt, super, space), which fade
    // towards the keyboard's middle: drawn, and fainter on the faded side.
    const Shot keyboard = screenshot(u"keyboard"_s, dir, {}, true);
    ASSERT_EQ(keyboard.image.size(), QSize(1440, 900));
    constexpr QRgb fill = 0xEFEDE9;
    const int outer = countOther(keyboard.image, fill, QRect(40, 175, 130, 40));
    const int inner = countOther(keyboard.image, fill, QRect(300, 175, 130, 40));
    EXPECT_GE(outer, 1000);
    EXPECT_GE(inner, 200);
}
