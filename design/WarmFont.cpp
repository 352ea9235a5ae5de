/*
 * Forwards QML's font requests to WarmFonts, turning the plain integer weight into a QFont::Weight
 * on the way.
 */
#include "WarmFont.h"

#include "WarmFonts.h"

namespace {

QFont::Weight toWeight(int weight)
{
    // Qt's weights run from 1 to 1000, so 0 becomes 1 and 1200 becomes 1000.
    return static_cast<QFont::Weight>(qBound(1, weight, 1000));
}

} // namespace

bool WarmFont::registered() const
{
    return WarmFonts::isRegistered();
}

QString WarmFont::family() const
{
    // Only the family name is read.
    return WarmFonts::warmFont(12, QFont::Medium).family();
}

QFont WarmFont::font(qreal size, int weight, qreal tracking) const
{
    QFont font = WarmFonts::warmFont(size, toWeight(weight));
    if (tracking != 0)
        font.setLetterSpacing(QFont::AbsoluteSpacing, tracking);
    return font;
}

QFont WarmFont::brand(qreal size, int weight) const
{
    return WarmFonts::brand(size, toWeight(weight));
}

QFont WarmFont::pillFont(qreal size, int weight) const
{
    return WarmFonts::warmNSFont(size, toWeight(weight));
}
