/*
 * Holds a fixed pair of cards and exposes their fields to the view by role. Names, descriptions
 * and icons are set once in the constructor; afterwards setGranted and setNote change a card and
 * announce just the roles affected, staying silent when nothing changed.
 */
#include "PermissionListModel.h"

#include "StepTexts.h"

PermissionListModel::PermissionListModel(QObject *parent) : QAbstractListModel(parent)
{
    rows_[MicrophoneRow] = {StepTexts::microphoneName, StepTexts::microphoneDesc, QStringLiteral("mic.fill")};
    rows_[AccessibilityRow] = {StepTexts::accessibilityName, StepTexts::accessibilityDesc,
                               QStringLiteral("hand.point.up.left.fill")};
}

int PermissionListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant PermissionListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= int(rows_.size()))
        return {};
    const Card &card = rows_[index.row()];
    switch (role) {
    case NameRole:
        return card.name;
    case DescRole:
        return card.desc;
    case IconRole:
        return card.icon;
    case GrantedRole:
        return card.granted;
    case NoteRole:
        return card.note;
    case AccessibleNameRole:
        // Derived from granted, so a change of the grant has to announce this role as well.
        return card.name + (card.granted ? QStringLiteral(", on") : QStringLiteral(", off"));
    default:
        return {};
    }
}

QHash<int, QByteArray> PermissionListModel::roleNames() const
{
    return {{NameRole, "name"},   {DescRole, "desc"}, {IconRole, "icon"},
            {GrantedRole, "granted"}, {NoteRole, "note"}, {AccessibleNameRole, "accessibleName"}};
}

void PermissionListModel::setGranted(Row row, bool granted)
{
    // An unchanged grant leaves the note alone, so repeated reads of "not granted" do not wipe an
    // explanation set in between.
    if (rows_[row].granted == granted)
        return;
    rows_[row].granted = granted;
    // A grant makes the explanation of a failed "Turn on" moot.
    if (granted)
        rows_[row].note.clear();
    emit dataChanged(index(row), index(row), {GrantedRole, NoteRole, AccessibleNameRole});
}

void PermissionListModel::setNote(Row row, const QString &note)
{
    if (rows_[row].note == note)
        return;
    rows_[row].note = note;
    emit dataChanged(index(row), index(row), {NoteRole});
}
