#include "Symbols.h"
#include "WarmFonts.h"

#include <QFontInfo>
#include <QRawFont>

#include <fontconfig/fontconfig.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(WarmFontsTest, BundledFacesChosenByWeight)
{
    ASSERT_TRUE(WarmFonts::isRegistered());
    struct Case { QFont::Weight weight; const char *face; const char *style; };
    const Case cases[] = {
        {QFont::Black, "PlusJakartaSans-Bold", "Bold"},
        {QFont::ExtraBold, "PlusJakartaSans-Bold", "Bold"},
        {QFont::Bold, "PlusJakartaSans-Bold", "Bold"},
        {QFont::DemiBold, "PlusJakartaSans-SemiBold", "SemiBold"},
        {QFont::Medium, "PlusJakartaSans-Medium", "Medium"},
        {QFont::Normal, "PlusJakartaSans-Medium", "Medium"},
        {QFont::Light, "PlusJakartaSans-Medium", "Medium"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.face);
        EXPECT_EQ(WarmFonts::faceFor(c.weight), QLatin1String(c.face));
        const QFont font = WarmFonts::warmFont(16, c.weight);
        const QFontInfo info(font);
        EXPECT_EQ(info.family(), u"Plus Jakarta Sans"_s);
        EXPECT_EQ(info.styleName(), QLatin1String(c.style));
        EXPECT_EQ(info.pixelSize(), 16);
        // The pill's font is the same face when the typeface is there.
        EXPECT_EQ(QFontInfo(WarmFonts::warmNSFont(16, c.weight)).styleName(), QLatin1String(c.style));
        EXPECT_EQ(WarmFonts::brand(16, c.weight), font);
    }
}

TEST(WarmFontsTest, SystemFontStandsInWithoutTheTypeface)
{
    // warmFont keeps the asked weight; the pill's font falls back to medium for black.
    EXPECT_EQ(WarmFonts::warmFont(13, QFont::Black, false).weight(), QFont::Black);
    EXPECT_EQ(WarmFonts::warmNSFont(13, QFont::Black, false).weight(), QFont::Medium);
    EXPECT_EQ(WarmFonts::warmNSFont(13, QFont::Bold, false).weight(), QFont::Bold);
    EXPECT_EQ(WarmFonts::warmNSFont(13, QFont::DemiBold, false).weight(), QFont::DemiBold);
    EXPECT_NE(WarmFonts::warmFont(13, QFont::Bold, false).family(), u"Plus Jakarta Sans"_s);
    EXPECT_EQ(WarmFonts::warmFont(13, QFont::Bold, false).pixelSize(), 13);
}

TEST(SymbolsTest, EveryNameHasAGlyphOfTheIconFont)
{
    const QRawFont font(u":/orvella/fonts/MaterialIcons-Regular.ttf"_s, 24);
    ASSERT_TRUE(font.isValid());
    EXPECT_FALSE(Symbols::fontFamily().isEmpty());
    const QStringList names = Symbols::names();
    EXPECT_GE(names.size(), 60);
    for (const QString &name : names) {
        const QString glyph = Symbols::glyphFor(name);
        ASSERT_EQ(glyph.size(), 1) << name.toStdString();
        EXPECT_TRUE(font.supportsCharacter(glyph.at(0))) << name.toStdString();
    }
    EXPECT_EQ(Symbols::glyphFor(u"waveform"_s), QString(QChar(0xe1b8)));
    EXPECT_TRUE(Symbols::glyphFor(u"no.such.symbol"_s).isEmpty());
}

// The symbols are drawn from the bundled copy, read once: no file on disk carries the family
// (the build needs the system's package of the font, which installs .ttf, .woff and .woff2
// copies under the font's own name; Qt would draw whichever it listed last).
TEST(SymbolsTest, FamilyCarriedOnlyByTheBundledCopy)
{
    const QString family = Symbols::fontFamily();
    const QRawFont drawn = QRawFont::fromFont(QFont(family));
    EXPECT_EQ(drawn.familyName(), family);
    EXPECT_TRUE(drawn.supportsCharacter(Symbols::glyphFor(u"mic.fill"_s).at(0)));

    FcPattern *pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8 *>(family.toUtf8().constData()));
    FcObjectSet *objects = FcObjectSetBuild(FC_FILE, nullptr);
    FcFontSet *fonts = FcFontList(nullptr, pattern, objects);
    ASSERT_NE(fonts, nullptr);
    for (int i = 0; i < fonts->nfont; ++i) {
        FcChar8 *file = nullptr;
        if (FcPatternGetString(fonts->fonts[i], FC_FILE, 0, &file) == FcResultMatch) {
            EXPECT_NE(file[0], '/') << "a file on disk carries the symbol family: " << file;
        }
    }
    FcFontSetDestroy(fonts);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
}
