#pragma once

#include <QAbstractListModel>
#include <QUuid>
#include <QtQml/qqmlregistration.h>

struct VocabEntry;

// One row per rule: every variant of every vocabulary entry that has variants, in store order
// and the entry's variant order. Main thread only. Not final: the QML type registration
// derives from a default-constructible type.
class ReplacementRuleListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by ReplacementRulesViewModel")

public:
    enum Role { VariantRole = Qt::UserRole + 1, WordRole, LearnedRole, DeleteNameRole };
    Q_ENUM(Role)

    struct Row {
        QUuid entryId;
        QString variant;
        QString word;
        bool learned = false;
        friend bool operator==(const Row &, const Row &) = default;
    };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Shows the rules of these entries, changing only the rows that differ.
    void setEntries(const QList<VocabEntry> &entries);
    const QList<Row> &rows() const { return rows_; }

    // For applyRowDiff.
    void beginRemove(int first, int last) { beginRemoveRows({}, first, last); }
    void endRemove() { endRemoveRows(); }
    void beginInsert(int first, int last) { beginInsertRows({}, first, last); }
    void endInsert() { endInsertRows(); }

private:
    QList<Row> rows_;
};
