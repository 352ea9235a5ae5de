#pragma once

#include "TextBlocks.h"

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>

#include <functional>

// A text from outside as the rows of a list: one row per block (TextBlocks), so that a list
// view lays out only the blocks in view, whatever the text's length. A new text keeps the rows
// before its first change and reports the rest as changed, added or removed, never a reset: a
// transcript that grows at its end keeps its scroll place. Roles: `block` (the block's text) and
// `markup` (rich text of the block when its owner gives one, else empty). Main thread only.
class TextBlockModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)

public:
    enum Role { BlockRole = Qt::UserRole + 1, MarkupRole };
    Q_ENUM(Role)

    // Rich text for the block at (start, length) of the text, or empty for the block as plain
    // text: the answer card's links.
    using Markup = std::function<QString(qsizetype start, qsizetype length)>;

    explicit TextBlockModel(QObject *parent = nullptr) : QAbstractListModel(parent) {}

    QString text() const { return text_; }
    void setText(const QString &text);
    void setMarkup(Markup markup);
    // The markup changed for every block (the links were found).
    void refreshMarkup();

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void textChanged();
    void countChanged();

private:
    QString text_;
    QList<std::pair<qsizetype, qsizetype>> blocks_;
    Markup markup_;
};
