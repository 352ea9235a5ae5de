/*
 * Defines the palette's colour functions: each macro line expands to a function holding its own
 * constant, which rgb8() builds on the first call. The QML properties read through these same
 * functions, so C++ and QML cannot drift apart.
 */
#include "WarmPalette.h"

#include <QQmlEngine>

// Scales each component to the range 0 to 1: 255 gives 1.0 and 51 gives 0.2. Nothing here clamps,
// so arguments must lie between 0 and 255.
QColor WarmPalette::rgb8(int red, int green, int blue)
{
    return QColor::fromRgbF(red / 255.0f, green / 255.0f, blue / 255.0f, 1.0f);
}

// Function-local statics: built once, thread-safely, on first use.
#define ORVELLA_DEFINE_COLOUR(name, r, g, b)                                                       \
    QColor WarmPalette::name()                                                                     \
    {                                                                                              \
        static const QColor value = rgb8(r, g, b);                                                 \
        return value;                                                                              \
    }

// A name must also stand in the header's ORVELLA_PALETTE_COLOURS, which declares the function and
// its property. One listed there without a line here fails at link time.
ORVELLA_DEFINE_COLOUR(canvas, 247, 246, 243)
ORVELLA_DEFINE_COLOUR(card, 255, 255, 255)
ORVELLA_DEFINE_COLOUR(fill, 239, 237, 233)
ORVELLA_DEFINE_COLOUR(line, 227, 224, 218)
ORVELLA_DEFINE_COLOUR(ink, 31, 29, 26)
ORVELLA_DEFINE_COLOUR(inkSoft, 95, 91, 84)
ORVELLA_DEFINE_COLOUR(inkFaint, 141, 136, 128)
ORVELLA_DEFINE_COLOUR(white, 255, 255, 255)
ORVELLA_DEFINE_COLOUR(blueTint, 225, 234, 248)
ORVELLA_DEFINE_COLOUR(violetTint, 233, 229, 251)
ORVELLA_DEFINE_COLOUR(greenTint, 221, 239, 227)
ORVELLA_DEFINE_COLOUR(lilacTint, 239, 236, 252)
ORVELLA_DEFINE_COLOUR(accent, 74, 59, 196)
ORVELLA_DEFINE_COLOUR(blue, 47, 94, 158)
ORVELLA_DEFINE_COLOUR(accentBright, 88, 71, 217)
ORVELLA_DEFINE_COLOUR(accentLight, 123, 108, 240)
ORVELLA_DEFINE_COLOUR(accentDeep, 63, 49, 176)
ORVELLA_DEFINE_COLOUR(accentAlt, 74, 59, 196)
ORVELLA_DEFINE_COLOUR(accentTint, 236, 233, 253)
ORVELLA_DEFINE_COLOUR(green, 47, 143, 85)
ORVELLA_DEFINE_COLOUR(greenDeep, 35, 112, 63)
ORVELLA_DEFINE_COLOUR(sand, 236, 233, 228)
ORVELLA_DEFINE_COLOUR(muted, 141, 136, 128)

#undef ORVELLA_DEFINE_COLOUR

WarmPalette *WarmPalette::create(QQmlEngine *, QJSEngine *)
{
    // One instance per engine is enough: the values are constants.
    return new WarmPalette;
}
