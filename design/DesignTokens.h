#pragma once

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

// Seven aliases of palette colours, the default colours of the meetings tab and of a few single
// views. Each is a copy of its palette colour taken once, on first use.
class DesignTokens final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QColor bg READ bgValue CONSTANT)
    Q_PROPERTY(QColor bgCard READ bgCardValue CONSTANT)
    Q_PROPERTY(QColor textPrimary READ textPrimaryValue CONSTANT)
    Q_PROPERTY(QColor textSecondary READ textSecondaryValue CONSTANT)
    Q_PROPERTY(QColor textTertiary READ textTertiaryValue CONSTANT)
    Q_PROPERTY(QColor hairline READ hairlineValue CONSTANT)
    Q_PROPERTY(QColor success READ successValue CONSTANT)

public:
    static QColor bg();
    static QColor bgCard();
    static QColor textPrimary();
    static QColor textSecondary();
    static QColor textTertiary();
    static QColor hairline();  // ink at opacity 0.1; a further opacity multiplies with it
    static QColor success();

    QColor bgValue() const { return bg(); }
    QColor bgCardValue() const { return bgCard(); }
    QColor textPrimaryValue() const { return textPrimary(); }
    QColor textSecondaryValue() const { return textSecondary(); }
    QColor textTertiaryValue() const { return textTertiary(); }
    QColor hairlineValue() const { return hairline(); }
    QColor successValue() const { return success(); }

    static DesignTokens *create(QQmlEngine *, QJSEngine *) { return new DesignTokens; }

private:
    explicit DesignTokens(QObject *parent = nullptr) : QObject(parent) {}
};
