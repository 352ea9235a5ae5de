#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

// The application's symbols ("mic.fill", "checkmark", "chevron.left", ...) drawn from the
// Material Icons font. One table maps each symbol name the screens use to the glyph that shows
// the same thing. QML: `Text { font.family: Symbols.family; text: Symbols.glyph("mic.fill") }`,
// or the SymbolIcon view.
class Symbols final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString family READ family CONSTANT)

public:
    // The glyph (one character) of a symbol name, or an empty string for an unknown name.
    static QString glyphFor(const QString &name);
    Q_INVOKABLE QString glyph(const QString &name) const { return glyphFor(name); }
    // Every symbol name of the table.
    static QStringList names();

    // The icon font's family, registering the bundled font on first use (thread-safe). The
    // bundled copy is registered under a family of its own ("Orvella Symbol"), so that a copy
    // the system carries under the font's name is never drawn in its place.
    static QString fontFamily();
    QString family() const { return fontFamily(); }

    static Symbols *create(QQmlEngine *, QJSEngine *) { return new Symbols; }

private:
    explicit Symbols(QObject *parent = nullptr) : QObject(parent) {}
};
