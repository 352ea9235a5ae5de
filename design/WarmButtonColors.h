#pragma once

#include <QColor>
#include <QObject>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

// The colours of WarmButton by style and state. The disabled row is the same for every style
// and ignores hovering.
class WarmButtonColors final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    // In the order of WarmButton.qml's Style enumeration.
    enum class Style { Dark, Light, Soft };
    Q_ENUM(Style)

    struct Colors {
        QColor foreground;
        QColor background;
        QColor hoverBackground;
        QColor border;
        QColor shadow;
        bool operator==(const Colors &) const = default;
    };

    static Colors colors(Style style, bool enabled);
    // For QML: {foreground, background, hoverBackground, border, shadow}.
    Q_INVOKABLE static QVariantMap table(int style, bool enabled);

    static WarmButtonColors *create(QQmlEngine *, QJSEngine *) { return new WarmButtonColors; }

private:
    explicit WarmButtonColors(QObject *parent = nullptr) : QObject(parent) {}
};
