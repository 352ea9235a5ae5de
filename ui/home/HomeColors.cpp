#include "HomeColors.h"

#include "WarmPalette.h"

QColor HomeColors::bg() { return WarmPalette::canvas(); }
QColor HomeColors::bgCard() { return WarmPalette::card(); }
QColor HomeColors::textPrimary() { return WarmPalette::ink(); }
QColor HomeColors::textSecondary() { return WarmPalette::inkSoft(); }
QColor HomeColors::textTertiary() { return WarmPalette::inkFaint(); }
QColor HomeColors::accent() { return WarmPalette::ink(); }
QColor HomeColors::onAccent() { return QColor(255, 255, 255); }
QColor HomeColors::success() { return WarmPalette::green(); }

QColor HomeColors::hairline()
{
    QColor ink = WarmPalette::ink();
    ink.setAlphaF(0.07f);
    return ink;
}

HomeColors *HomeColors::create(QQmlEngine *, QJSEngine *)
{
    // One per engine; the engine owns it (QML's default for a singleton without a parent).
    return new HomeColors;
}
