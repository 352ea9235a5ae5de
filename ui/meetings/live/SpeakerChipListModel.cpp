/*
 * Keeps speakers and their display names as the rows of a flat list for Qt views. sync() compares
 * a fresh speaker list with the stored rows, keeps the common start, drops what follows it,
 * renames what stayed and appends what is new. data() answers from the stored rows, so a new name
 * shows after the next sync().
 */
#include "SpeakerChipListModel.h"

#include "LiveSegmentListModel.h"

SpeakerChipListModel::SpeakerChipListModel(QObject *parent) : QAbstractListModel(parent)
{
}

int SpeakerChipListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : count();
}

QVariant SpeakerChipListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= count())
        return {};
    const Chip &chip = speakers_[index.row()];
    switch (role) {
    case SpeakerIdRole: return chip.speaker.id;
    case Qt::DisplayRole:
    case NameRole: return chip.name;
    case InitialRole: return chip.speaker.initial;
    case TintRole: return LiveSegmentListModel::speakerTint(chip.speaker.color.hue);
    default: return {};
    }
}

QHash<int, QByteArray> SpeakerChipListModel::roleNames() const
{
    return {{SpeakerIdRole, "speakerId"}, {NameRole, "name"}, {InitialRole, "initial"}, {TintRole, "tint"}};
}

void SpeakerChipListModel::sync(const std::vector<Speaker> &speakers, const QMap<qint64, QString> &speakerNames)
{
    auto nameOf = [&](const Speaker &speaker) {
        const auto found = speakerNames.constFind(speaker.id);
        return found != speakerNames.constEnd() ? *found : speaker.label;
    };
    const int before = count();
    // The same speakers in the same order, with perhaps new ones after them: the usual case.
    // Anything else (a reset, a line dropped) rebuilds the rows one by one.
    std::size_t common = 0;
    // With rows A, B, C and new speakers A, B, D this stops at 2: C is removed below and D is
    // inserted.
    while (common < speakers_.size() && common < speakers.size() && speakers_[common].speaker == speakers[common])
        ++common;
    if (common < speakers_.size()) {
        beginRemoveRows(QModelIndex(), static_cast<int>(common), count() - 1);
        speakers_.erase(speakers_.begin() + static_cast<std::ptrdiff_t>(common), speakers_.end());
        endRemoveRows();
    }
    // The comparison above looks at the speaker and not at the shown name, so a row that stayed
    // may still carry an old name.
    for (std::size_t row = 0; row < speakers_.size(); ++row) {
        const QString name = nameOf(speakers_[row].speaker);
        if (name != speakers_[row].name) {
            speakers_[row].name = name;
            emit dataChanged(index(static_cast<int>(row)), index(static_cast<int>(row)), {NameRole});
        }
    }
    if (speakers.size() > speakers_.size()) {
        // Qt takes the first and last new row, both inclusive: growing from 2 rows to 5 announces
        // rows 2 to 4.
        beginInsertRows(QModelIndex(), count(), static_cast<int>(speakers.size()) - 1);
        for (std::size_t row = speakers_.size(); row < speakers.size(); ++row)
            speakers_.push_back(Chip{speakers[row], nameOf(speakers[row])});
        endInsertRows();
    }
    // Swapping one speaker for another sends row signals but leaves the count, and so
    // countChanged, alone.
    if (count() != before)
        emit countChanged();
}
