#pragma once

#include <QAbstractListModel>
#include <QUuid>
#include <QtQml/qqmlregistration.h>

struct Snippet;

// The voice snippets, one row each, in store order. Main thread only. Not final: the QML type
// registration derives from a default-constructible type.
class SnippetListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by SnippetsViewModel")

public:
    enum Role { TriggerRole = Qt::UserRole + 1, PreviewRole, HitsTextRole, DeleteNameRole };
    Q_ENUM(Role)

    struct Row {
        QUuid id;
        QString trigger;
        QString preview;   // the body on one line: every line feed made a space
        qint64 hits = 0;
        friend bool operator==(const Row &, const Row &) = default;
    };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void setSnippets(const QList<Snippet> &snippets);
    const QList<Row> &rows() const { return rows_; }

    void beginRemove(int first, int last) { beginRemoveRows({}, first, last); }
    void endRemove() { endRemoveRows(); }
    void beginInsert(int first, int last) { beginInsertRows({}, first, last); }
    void endInsert() { endInsertRows(); }

private:
    QList<Row> rows_;
};
