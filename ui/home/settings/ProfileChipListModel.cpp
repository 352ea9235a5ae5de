/*
 * Serves a fixed list of options as rows and keeps the selected identifiers apart from them, in a
 * list without duplicates. toggle changes that list and announces the row; selection gives it back
 * in a stable order for storing.
 */
#include "ProfileChipListModel.h"

ProfileChipListModel::ProfileChipListModel(QList<ProfileOptions::Option> options, const QStringList &selected, QObject *parent)
    : QAbstractListModel(parent)
    , options_(std::move(options))
{
    // Duplicates are dropped because toggle removes a single occurrence: with "a" held twice, one
    // click would leave the chip selected.
    for (const QString &id : selected) {
        if (!selected_.contains(id))
            selected_.append(id);
    }
}

int ProfileChipListModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: rows have no children, so a valid parent gives 0.
    return parent.isValid() ? 0 : int(options_.size());
}

QVariant ProfileChipListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= options_.size())
        return {};
    const ProfileOptions::Option &option = options_.at(index.row());
    switch (role) {
    case IdRole: return option.id;
    case TitleRole: return option.title;
    case SelectedRole: return selected_.contains(option.id);
    default: return {};
    }
}

QHash<int, QByteArray> ProfileChipListModel::roleNames() const
{
    return {{IdRole, "chipId"}, {TitleRole, "title"}, {SelectedRole, "selected"}};
}

void ProfileChipListModel::toggle(int row)
{
    if (row < 0 || row >= options_.size())
        return;
    const QString &id = options_.at(row).id;
    // removeOne returns false when the identifier was not selected, and only then is it added.
    if (!selected_.removeOne(id))
        selected_.append(id);
    const QModelIndex changed = index(row);
    emit dataChanged(changed, changed, {SelectedRole});
}

QStringList ProfileChipListModel::selection() const
{
    QStringList result;
    for (const ProfileOptions::Option &option : options_) {
        if (selected_.contains(option.id))
            result.append(option.id);
    }
    // Adds the selected identifiers that match no option. With options A, B, C and C, X, A
    // selected, the result is A, C, X.
    for (const QString &id : selected_) {
        if (!result.contains(id))
            result.append(id);
    }
    return result;
}
