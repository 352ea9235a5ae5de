#pragma once

#include <QAccessible>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStringList>
#include <QTextDocumentFragment>

#include <string>

// The texts a window shows that a screen reader cannot reach: each Text or TextEdit in sight
// (visible, not transparent, inside the window) with words in it (an icon font's glyph is no
// word) that is neither an element of the accessibility tree itself nor part of the name or
// description of an element of the tree that holds it (a button named by its label) or stands
// beside it in its row (a switch named by the title left of it). Each as
// "text [objectName]", one a line; empty when the window is heard whole. `shown` counts the
// texts in sight with words, heard or not (a window not yet laid out shows none).
//
//   int shown = 0;
//   EXPECT_EQ(unheardTexts(view.get(), &shown), "");
//   EXPECT_GT(shown, 3);
namespace unheard {

inline bool onTheBus(QAccessibleInterface *element)
{
    // Qt hands out an interface for every item; only an item its parent lists is on the bus.
    QAccessibleInterface *parent = element ? element->parent() : nullptr;
    return parent && parent->indexOfChild(element) >= 0;
}

inline bool inSight(QQuickItem *item, QQuickWindow *window)
{
    for (QQuickItem *up = item; up; up = up->parentItem()) {
        if (!up->isVisible() || up->opacity() <= 0.01)
            return false;
    }
    const QRectF shown = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    return shown.intersects(QRectF(QPointF(0, 0), window->size()));
}

// What a person reads of the item: its plain text, the first words of its first line.
inline QString words(QQuickItem *item)
{
    QString text = item->property("text").toString();
    const int format = item->property("textFormat").toInt();
    if (format == 1 /* RichText */ || format == 4 /* StyledText */ || (format == 2 && Qt::mightBeRichText(text)))
        text = QTextDocumentFragment::fromHtml(text).toPlainText();
    text = text.section(u'\n', 0, 0).simplified();
    bool letters = false;
    for (const QChar c : text)
        letters = letters || (c.isLetterOrNumber() && !(c.unicode() >= 0xE000 && c.unicode() <= 0xF8FF));
    return letters ? text.left(30) : QString();
}

} // namespace unheard

inline std::string unheardTexts(QQuickWindow *window, int *shown = nullptr)
{
    QStringList out;
    if (shown)
        *shown = 0;
    QList<QQuickItem *> items{window->contentItem()};
    for (qsizetype i = 0; i < items.size(); ++i)
        items += items[i]->childItems();
    for (QQuickItem *item : items) {
        const char *type = item->metaObject()->className();
        if (!QByteArray(type).startsWith("QQuickText") || !unheard::inSight(item, window))
            continue;
        const QString said = unheard::words(item);
        if (said.isEmpty())
            continue;
        if (shown)
            ++*shown;
        bool heard = false;
        const auto says = [&](QQuickItem *other) {
            QAccessibleInterface *element = QAccessible::queryAccessibleInterface(other);
            if (!unheard::onTheBus(element))
                return false;
            if (other == item)
                return !element->text(QAccessible::Name).isEmpty();
            // Spaces of any kind alike (a time's narrow no-break space).
            const QString name = (element->text(QAccessible::Name) + u' ' + element->text(QAccessible::Description)).simplified();
            return name.contains(said, Qt::CaseInsensitive);
        };
        // The text itself, an element holding it (a button named by its label), or an element
        // beside it in its row (a switch named by the title left of it).
        for (QQuickItem *up = item; up && !heard; up = up->parentItem())
            heard = says(up);
        QQuickItem *row = item->parentItem() ? item->parentItem()->parentItem() : nullptr;
        if (row && !heard) {
            QList<QQuickItem *> beside{row};
            for (qsizetype j = 0; j < beside.size() && !heard; ++j) {
                heard = says(beside[j]);
                beside += beside[j]->childItems();
            }
        }
        if (!heard)
            out.append(said + QStringLiteral(" [") + item->objectName() + QLatin1Char(']'));
    }
    return out.join(QLatin1Char('\n')).toStdString();
}
