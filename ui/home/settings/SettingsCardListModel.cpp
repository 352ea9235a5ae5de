/*
 * Serves a flat list of card rows to QML and swaps them all at once, telling the views through a
 * model reset.
 */
#include "SettingsCardListModel.h"

int SettingsCardListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant SettingsCardListModel::data(const QModelIndex &index, int role) const
{
    // Guards against an index kept from before setRows() shortened the list.
    if (!index.isValid() || index.row() >= rows_.size())
        return {};
    const Row &row = rows_[index.row()];
    switch (role) {
    case SourceRole:
        return row.source;
    case CardRole:
        return QVariant::fromValue(row.card);
    }
    return {};
}

QHash<int, QByteArray> SettingsCardListModel::roleNames() const
{
    return {{SourceRole, "source"}, {CardRole, "card"}};
}

void SettingsCardListModel::setRows(QList<Row> rows)
{
    // The swap must stay between the begin and end calls, or views would keep using stale rows.
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}
