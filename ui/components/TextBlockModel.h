#pragma once

#include "TextBlocks.h"

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>

#include <functional>

// A text from outside as the rows of a list: one row per block (TextBlocks), so that a list
// view lays out only the blocks in view, whatever the text's length. A new text keeps the rows
// before its first change and reports the rest as changed, added or removed, never a reset: a
// transcript that grows at its end keeps its scroll place, and a selection made across the
// blocks keeps its place too. Roles: `block`
// (the block's text), `blockStart` (where it begins in the text) and `markup` (rich text of the
// block when its owner gives one, else empty). Main thread only.
class TextBlockModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)
    // The selection a view of the blocks shows, as offsets into the text: it keeps its place
    // while the text grows after it and moves with what it holds when text comes before it; a
    // change inside it ends it.
    Q_PROPERTY(int selectionStart READ selectionStart NOTIFY selectionChanged)
    Q_PROPERTY(int selectionEnd READ selectionEnd NOTIFY selectionChanged)
    Q_PROPERTY(QString selectedText READ selectedText NOTIFY selectionChanged)

public:
    enum Role { BlockRole = Qt::UserRole + 1, MarkupRole, StartRole };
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

    int selectionStart() const { return int(selectionStart_); }
    int selectionEnd() const { return int(selectionEnd_); }
    QString selectedText() const { return textBetween(int(selectionStart_), int(selectionEnd_)); }
    // Selects from `anchor` to `end` (either way round, clamped to the text).
    Q_INVOKABLE void select(int anchor, int end);
    // Puts the selection on the clipboard, or on the X11 selection a middle click pastes
    // (`selection`); nothing while nothing is selected.
    Q_INVOKABLE void copy(bool selection = false) const;
    // The text from `start` to `end` (offsets into the text, clamped).
    Q_INVOKABLE QString textBetween(int start, int end) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void selectionChanged();
    void textChanged();
    void countChanged();

private:
    QString text_;
    QList<std::pair<qsizetype, qsizetype>> blocks_;
    qsizetype selectionStart_ = 0;
    qsizetype selectionEnd_ = 0;
    Markup markup_;
};
