/*
 * Serves a sliding window over a fixed list of text lines as a flat Qt list model. start_ and end_
 * mark the half-open range of lines exposed, and a row is a line's distance from start_.
 * setCurrent is the only place that moves the range, and it reports each change to the views
 * through the begin/end calls.
 */
#include "PassageListModel.h"

#include <algorithm>

const QStringList &PassageListModel::passage()
{
    static const QStringList lines = {
        QStringLiteral("The morning light filters"),        QStringLiteral("through the window as the"),
        QStringLiteral("city slowly wakes up below"),       QStringLiteral("Coffee brews in the kitchen"),
        QStringLiteral("filling the room with a"),          QStringLiteral("warm familiar scent"),
        QStringLiteral("Outside the birds have already"),   QStringLiteral("started their chorus and a"),
        QStringLiteral("gentle breeze moves through"),      QStringLiteral("the trees lining the quiet"),
        QStringLiteral("street Somewhere in the distance"), QStringLiteral("a train sounds its horn"),
        QStringLiteral("as it passes through the"),         QStringLiteral("valley The day ahead holds"),
        QStringLiteral("a dozen small possibilities"),      QStringLiteral("waiting to unfold A conversation"),
        QStringLiteral("with a friend a walk"),             QStringLiteral("through the park or maybe"),
        QStringLiteral("just a few quiet hours"),           QStringLiteral("spent reading a good book"),
    };
    return lines;
}

PassageListModel::PassageListModel(QObject *parent) : QAbstractListModel(parent) {}

int PassageListModel::startFor(int current)
{
    // Positions 0 and 1 both give start 0, so stepping from 0 to 1 moves no rows and only changes
    // the marks.
    return std::max(current - 1, 0);
}

int PassageListModel::endFor(int current)
{
    // Near the end the window shrinks instead of sliding back: position 19 starts at 18 and ends
    // at 20, leaving two rows.
    return std::min(startFor(current) + windowSize, int(passage().size()));
}

int PassageListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : end_ - start_;
}

QVariant PassageListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= end_ - start_)
        return {};
    const int line = start_ + index.row();
    switch (role) {
    case TextRole:
        return passage().at(line);
    case OffsetRole:
        // This is the index in the whole passage, so it stays with a line while its row shifts.
        return line;
    case IsCurrentRole:
        return line == current_;
    case IsPastRole:
        return line < current_;
    default:
        return {};
    }
}

QHash<int, QByteArray> PassageListModel::roleNames() const
{
    return {{TextRole, "text"}, {OffsetRole, "offset"}, {IsCurrentRole, "isCurrent"}, {IsPastRole, "isPast"}};
}

void PassageListModel::setCurrent(int index)
{
    // Out-of-range input is pulled to the nearest line, for example 25 to 19; std::clamp needs a
    // passage that is not empty.
    index = std::clamp(index, 0, int(passage().size()) - 1);
    if (index == current_)
        return;
    const int start = startFor(index), end = endFor(index);
    // Lines that leave the window go first, then the new ones come in; the lines that stay
    // keep their rows and only change their marks.
    const int keepFrom = std::max(start, start_), keepTo = std::min(end, end_);
    if (keepFrom >= keepTo) {
        beginRemoveRows({}, 0, end_ - start_ - 1);
        start_ = end_ = start;
        endRemoveRows();
    } else {
        if (end_ > keepTo) {
            beginRemoveRows({}, keepTo - start_, end_ - start_ - 1);
            end_ = keepTo;
            endRemoveRows();
        }
        if (start_ < keepFrom) {
            beginRemoveRows({}, 0, keepFrom - start_ - 1);
            start_ = keepFrom;
            endRemoveRows();
        }
    }
    current_ = index;
    // Text and offset belong to the line, so just the two marks are reported for the kept rows.
    // Rows inserted afterwards read the new current_ already.
    if (start_ < end_)
        emit dataChanged(this->index(0), this->index(end_ - start_ - 1), {IsCurrentRole, IsPastRole});
    if (start < start_) {
        beginInsertRows({}, 0, start_ - start - 1);
        start_ = start;
        endInsertRows();
    }
    if (end > end_) {
        beginInsertRows({}, end_ - start_, end - start_ - 1);
        end_ = end;
        endInsertRows();
    }
}
