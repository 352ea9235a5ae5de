/*
 * Serves a small vector of prepared rows to a view and swaps that vector whole, so a view sees one
 * model reset, not single insertions.
 */
#include "RecentListModel.h"

int RecentListModel::rowCount(const QModelIndex &parent) const
{
    // List items have no children, so a valid parent yields 0.
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant RecentListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= int(rows_.size()))
        return {};
    const Row &row = rows_[size_t(index.row())];
    switch (role) {
    case TimeTextRole:
        return row.timeText;
    case PreviewRole:
    case Qt::DisplayRole:
        return row.preview;
    default:
        return {};
    }
}

QHash<int, QByteArray> RecentListModel::roleNames() const
{
    return {{TimeTextRole, "timeText"}, {PreviewRole, "preview"}};
}

void RecentListModel::setRows(std::vector<Row> rows)
{
    // At most four rows, replaced together on a reload.
    beginResetModel();
    // Compared before the move empties the argument: three rows replacing three reset the view
    // without countChanged.
    const bool countChanges = rows.size() != rows_.size();
    rows_ = std::move(rows);
    endResetModel();
    if (countChanges)
        emit countChanged();
}
