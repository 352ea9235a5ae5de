/*
 * Each role function copies one palette colour into a function-local static on its first call and
 * returns that value on later calls, so the colour stays fixed for the rest of the run.
 */
#include "DesignTokens.h"

#include "WarmPalette.h"

QColor DesignTokens::bg()
{
    static const QColor value = WarmPalette::copy(&WarmPalette::canvas);
    return value;
}

QColor DesignTokens::bgCard()
{
    static const QColor value = WarmPalette::copy(&WarmPalette::card);
    return value;
}

QColor DesignTokens::textPrimary()
{
    static const QColor value = WarmPalette::copy(&WarmPalette::ink);
    return value;
}

QColor DesignTokens::textSecondary()
{
    static const QColor value = WarmPalette::copy(&WarmPalette::inkSoft);
    return value;
}

QColor DesignTokens::textTertiary()
{
    static const QColor value = WarmPalette::copy(&WarmPalette::inkFaint);
    return value;
}

QColor DesignTokens::hairline()
{
    // Alpha is set on the local copy c, so the palette's ink is untouched; setAlphaF replaces the
    // alpha ink had.
    static const QColor value = [] {
        QColor c = WarmPalette::ink();
        c.setAlphaF(0.1f);
        return c;
    }();
    return value;
}

QColor DesignTokens::success()
{
    static const QColor value = WarmPalette::copy(&WarmPalette::green);
    return value;
}
