#pragma once

#include <QFont>
#include <QObject>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

// QML's entry to the kit's fonts: `font: WarmFont.font(14, Font.Bold)`. Sizes are pixels.
class WarmFont final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool registered READ registered CONSTANT)
    Q_PROPERTY(QString family READ family CONSTANT)

public:
    bool registered() const;
    QString family() const;

    // `tracking`: extra space between letters in pixels (negative tightens).
    Q_INVOKABLE QFont font(qreal size, int weight, qreal tracking = 0) const;
    Q_INVOKABLE QFont brand(qreal size, int weight) const;
    Q_INVOKABLE QFont pillFont(qreal size, int weight) const;  // warmNSFont

    static WarmFont *create(QQmlEngine *, QJSEngine *) { return new WarmFont; }

private:
    explicit WarmFont(QObject *parent = nullptr) : QObject(parent) {}
};
