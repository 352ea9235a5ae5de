#include "PastMeetingListModel.h"

#include "MeetingTexts.h"

#include <QHash>

using namespace Qt::StringLiterals;

PastMeetingListModel::PastMeetingListModel(bool showCounts, QObject *parent)
    : QAbstractListModel(parent), showCounts_(showCounts)
{
}

PastMeetingListModel::Row PastMeetingListModel::rowOf(const PastMeeting &meeting, const std::optional<QString> &snippet) const
{
    return {meeting.id, meeting.displayTitle(), MeetingTexts::metaLine(meeting, showCounts_),
            MeetingTexts::tileSymbol(meeting), snippet.value_or(QString())};
}

void PastMeetingListModel::setRows(std::vector<Row> rows)
{
    const int before = count();
    // Where each id stood in the old list. The walk keeps `next`, the first old row not yet
    // matched: a new row found further on removes the old rows in between, one not found (or
    // found behind) is inserted. A filtered list (a subsequence) costs only removals.
    QHash<QString, int> oldIndex;
    oldIndex.reserve(int(rows_.size()));
    for (int i = 0; i < int(rows_.size()); ++i)
        oldIndex.insert(rows_[i].id, i);
    // Invariant: rows_[i...] are the old rows from `next` on.
    int next = 0;
    const int total = int(rows.size());
    // Rows changed in place are announced a run at a time (a new query changes the snippet of
    // hundreds of rows), before any insertion or removal moves them.
    int changedFrom = -1, changedTo = -1;
    auto announceChanged = [&] {
        if (changedFrom >= 0)
            emit dataChanged(index(changedFrom), index(changedTo));
        changedFrom = changedTo = -1;
    };
    for (int i = 0; i < total;) {
        const auto found = oldIndex.constFind(rows[i].id);
        if (found != oldIndex.cend() && *found >= next) {
            const int skip = *found - next;
            if (skip > 0) {
                announceChanged();
                beginRemoveRows({}, i, i + skip - 1);
                rows_.erase(rows_.begin() + i, rows_.begin() + i + skip);
                endRemoveRows();
            }
            next = *found + 1;
            if (!(rows_[i] == rows[i])) {
                rows_[i] = rows[i];
                if (changedTo != i - 1)
                    announceChanged();
                if (changedFrom < 0)
                    changedFrom = i;
                changedTo = i;
            }
            ++i;
            continue;
        }
        announceChanged();
        // A run of new rows goes in as one insertion (a cleared filter brings back hundreds).
        int end = i + 1;
        while (end < total) {
            const auto later = oldIndex.constFind(rows[end].id);
            if (later != oldIndex.cend() && *later >= next)
                break;
            ++end;
        }
        beginInsertRows({}, i, end - 1);
        rows_.insert(rows_.begin() + i, rows.begin() + i, rows.begin() + end);
        endInsertRows();
        i = end;
    }
    announceChanged();
    if (int(rows_.size()) > int(rows.size())) {
        beginRemoveRows({}, int(rows.size()), int(rows_.size()) - 1);
        rows_.erase(rows_.begin() + qsizetype(rows.size()), rows_.end());
        endRemoveRows();
    }
    if (count() != before)
        emit countChanged();
}

int PastMeetingListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant PastMeetingListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= int(rows_.size()))
        return {};
    const Row &row = rows_[std::size_t(index.row())];
    switch (role) {
    case IdRole: return row.id;
    case Qt::DisplayRole:
    case TitleRole: return row.title;
    case MetaRole: return row.meta;
    case TileSymbolRole: return row.tileSymbol;
    case SnippetRole: return row.snippet;
    case AccessibleNameRole: return row.title + u", "_s + row.meta.section(u" \u00B7 "_s, 0, 0);
    default: return {};
    }
}

QHash<int, QByteArray> PastMeetingListModel::roleNames() const
{
    return {{IdRole, "meetingId"}, {TitleRole, "title"}, {MetaRole, "meta"}, {TileSymbolRole, "tileSymbol"},
            {SnippetRole, "snippet"}, {AccessibleNameRole, "accessibleName"}};
}
