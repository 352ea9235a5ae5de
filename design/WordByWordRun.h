#pragma once

#include <QColor>
#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

// The text run of WordByWordText: words split at single spaces (empty pieces kept), and the
// rich text that shows the first `visible` words while hidden ones keep their place.
class WordByWordRun final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    // Split at every U+0020; "a  b" gives "a", "", "b"; "" gives one empty word. Tabs and line
    // breaks do not split.
    Q_INVOKABLE static QStringList words(const QString &text);
    // One run: word i (with the space before it when i > 0) in `color` when i < visible, fully
    // transparent otherwise. Spaces are kept as typed; the text is escaped.
    Q_INVOKABLE static QString richText(const QString &text, int visible, const QColor &color);

    static WordByWordRun *create(QQmlEngine *, QJSEngine *) { return new WordByWordRun; }

private:
    explicit WordByWordRun(QObject *parent = nullptr) : QObject(parent) {}
};
