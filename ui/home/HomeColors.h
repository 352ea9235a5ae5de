#pragma once

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

// The named colours of the settings-style pages (Settings, Dictionary, the profile editor)
// and the History page. QML reads them as `HomeColors.textPrimary`, ...; the page building
// blocks use textPrimary, textSecondary and accent. `accent` is the ink (a switch's tint), not
// the kit's violet accent. Constant; any thread.
class HomeColors final : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

#define ORVELLA_HOME_COLOURS(X) X(bg) X(bgCard) X(textPrimary) X(textSecondary) X(textTertiary) \
    X(accent) X(onAccent) X(success) X(hairline)

#define ORVELLA_HOME_COLOUR_PROPERTY(name) Q_PROPERTY(QColor name READ name##Value CONSTANT)
    ORVELLA_HOME_COLOURS(ORVELLA_HOME_COLOUR_PROPERTY)
#undef ORVELLA_HOME_COLOUR_PROPERTY

public:
#define ORVELLA_HOME_COLOUR_ACCESSORS(name)                                                       \
    static QColor name();                                                                         \
    QColor name##Value() const { return name(); }
    ORVELLA_HOME_COLOURS(ORVELLA_HOME_COLOUR_ACCESSORS)
#undef ORVELLA_HOME_COLOUR_ACCESSORS

    static HomeColors *create(QQmlEngine *, QJSEngine *);

private:
    explicit HomeColors(QObject *parent = nullptr) : QObject(parent) {}
};
