#pragma once

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

// The application's 23 named colours. Every colour is an opaque sRGB value built once, on
// first use, and never changed. C++ reads them through the static functions; QML through the
// `WarmPalette` singleton, whose properties are the same values.
//
// accent/accentAlt and inkFaint/muted have equal values but stay separate constants: a screen
// that changes one must not change the other.
class WarmPalette final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

#define ORVELLA_PALETTE_COLOURS(X)                                                                 \
    X(canvas) X(card) X(fill) X(line) X(ink) X(inkSoft) X(inkFaint) X(white) X(blueTint)          \
    X(violetTint) X(greenTint) X(lilacTint) X(accent) X(blue) X(accentBright) X(accentLight)      \
    X(accentDeep) X(accentAlt) X(accentTint) X(green) X(greenDeep) X(sand) X(muted)

#define ORVELLA_PALETTE_PROPERTY(name) Q_PROPERTY(QColor name READ name##Value CONSTANT)
    ORVELLA_PALETTE_COLOURS(ORVELLA_PALETTE_PROPERTY)
#undef ORVELLA_PALETTE_PROPERTY

public:
#define ORVELLA_PALETTE_ACCESSORS(name)                                                            \
    static QColor name();                                                                          \
    QColor name##Value() const { return name(); }
    ORVELLA_PALETTE_COLOURS(ORVELLA_PALETTE_ACCESSORS)
#undef ORVELLA_PALETTE_ACCESSORS

    // A colour from three 8-bit sRGB components, opacity 1: how every kit colour is built.
    static QColor rgb8(int red, int green, int blue);

    // Copies a palette colour into a screen's own constant: reads the colour (building it
    // first when needed) and returns the copy. Screens keep the copy in a static of their own.
    static QColor copy(QColor (*colour)()) { return colour(); }

    static WarmPalette *create(QQmlEngine *, QJSEngine *);

private:
    explicit WarmPalette(QObject *parent = nullptr) : QObject(parent) {}
};
