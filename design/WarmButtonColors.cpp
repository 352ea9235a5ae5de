/*
 * Picks a button's five colours from the palette. A disabled button gets its row before the style
 * is looked at; table() sends QML's integer through colors() and returns the same row under string
 * keys.
 */
#include "WarmButtonColors.h"

#include "WarmPalette.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

QColor withOpacity(QColor colour, float opacity)
{
    colour.setAlphaF(opacity);
    return colour;
}

} // namespace

WarmButtonColors::Colors WarmButtonColors::colors(Style style, bool enabled)
{
    const QColor clear = Qt::transparent;
    if (!enabled)
        return {WarmPalette::muted(), WarmPalette::sand(), WarmPalette::sand(), clear, clear};
    switch (style) {
    case Style::Light:
        return {WarmPalette::ink(), WarmPalette::card(), WarmPalette::rgb8(250, 249, 247), WarmPalette::line(),
                withOpacity(WarmPalette::ink(), 0.04f)};
    case Style::Soft:
        return {WarmPalette::accentAlt(), WarmPalette::accentTint(), WarmPalette::rgb8(227, 222, 251),
                withOpacity(WarmPalette::accentBright(), 0.28f), withOpacity(WarmPalette::ink(), 0.04f)};
    case Style::Dark:
        // Dark shares the final return with a Style value outside the enumeration, so such a value
        // still gets a row.
        break;
    }
    return {WarmPalette::white(), WarmPalette::ink(), WarmPalette::rgb8(52, 49, 44), clear,
            withOpacity(WarmPalette::ink(), 0.12f)};
}

QVariantMap WarmButtonColors::table(int style, bool enabled)
{
    // Clamped before the cast because QML can pass other integers: -1 gives Dark, 7 gives Soft.
    const Colors c = colors(Style(std::clamp(style, int(Style::Dark), int(Style::Soft))), enabled);
    return {{u"foreground"_s, c.foreground},
            {u"background"_s, c.background},
            {u"hoverBackground"_s, c.hoverBackground},
            {u"border"_s, c.border},
            {u"shadow"_s, c.shadow}};
}
