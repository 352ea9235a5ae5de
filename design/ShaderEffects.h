#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

// Whether Qt Quick can run shader effects here: the kit's drop shadows and masks
// (Qt5Compat.GraphicalEffects) are shaders. Qt Quick's software renderer, which the program
// picks on a machine without accelerated OpenGL, draws no shader effect at all, so an item
// whose layer has one would vanish. Views leave the effect out there and, where it carries
// meaning, draw a plain stand-in.
//
// The renderer is fixed before the first window exists, so `available` never changes.
class ShaderEffects final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool available READ available CONSTANT)

public:
    static ShaderEffects *create(QQmlEngine *, QJSEngine *);

    // False under the software renderer (QT_QUICK_BACKEND=software or chosen by the program).
    static bool availableInThisProcess();
    bool available() const { return availableInThisProcess(); }

private:
    ShaderEffects() = default;
};
