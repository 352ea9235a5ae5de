#pragma once

#include <QFont>
#include <QString>

// The application's typeface, Plus Jakarta Sans, bundled as resources in four faces, and the
// font operations every view uses. Sizes are pixels of a 1x screen and fixed: they do not follow
// the desktop's text-scaling setting.
namespace WarmFonts {

inline constexpr auto family = "Plus Jakarta Sans";

// The resource names of the four faces, in registration order. The file name (without ".ttf")
// is the face's PostScript name. ExtraBold is registered but never chosen.
inline constexpr const char *faceNames[] = {"PlusJakartaSans-Medium", "PlusJakartaSans-SemiBold",
                                            "PlusJakartaSans-Bold", "PlusJakartaSans-ExtraBold"};

// Registers every face found in `folder` (a resource or file folder holding "<face>.ttf") with
// the font database; a missing or unreadable file is passed over. Returns true when the Bold
// face can be used afterwards: only that face decides.
bool registerAppFonts(const QString &folder);

// registerAppFonts() of the bundled faces, run once per process on first use (thread-safe).
bool isRegistered();

// The face a weight selects when the typeface is available: black, extra bold and bold give
// "PlusJakartaSans-Bold", semibold gives "PlusJakartaSans-SemiBold", anything lighter
// "PlusJakartaSans-Medium".
QString faceFor(QFont::Weight weight);

// The declarative views' font: the chosen face at `pixelSize`, or the system font of that size
// and weight when the typeface is not registered. `registered` is normally isRegistered().
QFont warmFont(qreal pixelSize, QFont::Weight weight);
QFont warmFont(qreal pixelSize, QFont::Weight weight, bool registered);

// A second entry to warmFont(), with the same result for every input.
inline QFont brand(qreal pixelSize, QFont::Weight weight) { return warmFont(pixelSize, weight); }

// The overlay pill's font. As warmFont() when the typeface is available; otherwise the system
// font at bold (for bold), semibold (for semibold) or medium (for every other weight, black and
// extra bold included).
QFont warmNSFont(qreal pixelSize, QFont::Weight weight);
QFont warmNSFont(qreal pixelSize, QFont::Weight weight, bool registered);

} // namespace WarmFonts
