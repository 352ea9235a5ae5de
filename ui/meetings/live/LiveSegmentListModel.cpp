/*
 * Keeps a sorted copy of a meeting's transcript lines for the view and edits it in place. sync()
 * works in three passes: it drops the rows whose id is no longer listed, inserts unknown ids at
 * their sorted place, then refreshes names and bookmarks and reports just the roles that differ.
 * The set of ids mirrors the rows, so both have to change together between the begin and end
 * calls.
 */
#include "LiveSegmentListModel.h"

#include "MeetingFile.h"

#include <algorithm>

using namespace Qt::StringLiterals;

LiveSegmentListModel::LiveSegmentListModel(QObject *parent) : QAbstractListModel(parent)
{
}

int LiveSegmentListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : count();
}

QVariant LiveSegmentListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= count())
        return {};
    const Row &row = rows_[index.row()];
    const TranscriptSegment &segment = row.segment;
    switch (role) {
    case SegmentIdRole: return segment.id.toString(QUuid::WithoutBraces);
    case SegmentIndexRole: return segment.index;
    case TimeTextRole: return MeetingFile::elapsedString(segment.timestamp);
    case Qt::DisplayRole:
    case TextRole: return segment.text;
    case SpeakerIdRole: return segment.speaker.id;
    case SpeakerNameRole: return row.speakerName;
    case SpeakerInitialRole: return segment.speaker.initial;
    case SpeakerTintRole: return speakerTint(segment.speaker.color.hue);
    case BookmarkedRole: return row.bookmarked;
    case FailedRole: return segment.text == u"[Transcription failed]"_s;
    default: return {};
    }
}

QHash<int, QByteArray> LiveSegmentListModel::roleNames() const
{
    return {
        {SegmentIdRole, "segmentId"},       {SegmentIndexRole, "segmentIndex"},
        {TimeTextRole, "timeText"},         {TextRole, "text"},
        {SpeakerIdRole, "speakerId"},       {SpeakerNameRole, "speakerName"},
        {SpeakerInitialRole, "speakerInitial"}, {SpeakerTintRole, "speakerTint"},
        {BookmarkedRole, "bookmarked"},     {FailedRole, "failed"},
    };
}

QColor LiveSegmentListModel::speakerTint(double hue)
{
    // fromHsvF rejects a hue outside 0 to 1 and returns an invalid colour, hence the clamp: 1.4
    // becomes 1.0, which is the same red as 0.0.
    return QColor::fromHsvF(static_cast<float>(std::clamp(hue, 0.0, 1.0)), 0.65f, 0.75f);
}

void LiveSegmentListModel::sync(const std::vector<TranscriptSegment> &segments,
                                const QMap<qint64, QString> &speakerNames, const QSet<qint64> &bookmarks)
{
    const int before = count();
    auto nameOf = [&](const Speaker &speaker) {
        const auto found = speakerNames.constFind(speaker.id);
        return found != speakerNames.constEnd() ? *found : speaker.label;
    };

    // Rows whose segment is gone (a kept-audio line replaced, the recording reset).
    if (!rows_.empty()) {
        QSet<QUuid> wanted;
        wanted.reserve(static_cast<qsizetype>(segments.size()));
        for (const TranscriptSegment &segment : segments)
            wanted.insert(segment.id);
        // Goes from the last row down, so that erasing one leaves the indexes still to be visited
        // unchanged.
        for (int row = count() - 1; row >= 0; --row) {
            if (wanted.contains(rows_[row].segment.id))
                continue;
            beginRemoveRows(QModelIndex(), row, row);
            // The id is read from the row, so it has to go before the row is erased.
            ids_.remove(rows_[row].segment.id);
            rows_.erase(rows_.begin() + row);
            endRemoveRows();
        }
    }

    // New segments at their place in time order. A new line normally belongs at the end, so
    // the search is a binary one over the sorted rows.
    for (const TranscriptSegment &segment : segments) {
        // An id already shown keeps its stored segment, so a changed text appears only when it
        // comes under a new id.
        if (ids_.contains(segment.id))
            continue;
        // upper_bound puts a segment that ties with a shown one after it: times 5, 9, 9 and a new
        // 9 with an equal index give row 3.
        const auto place = std::upper_bound(rows_.begin(), rows_.end(), segment,
                                            [](const TranscriptSegment &value, const Row &row) {
                                                return segmentComesBefore(value, row.segment);
                                            });
        // The row number is taken first because the insertion may invalidate `place`.
        const int row = static_cast<int>(place - rows_.begin());
        beginInsertRows(QModelIndex(), row, row);
        rows_.insert(place, Row{segment, nameOf(segment.speaker), bookmarks.contains(segment.index)});
        ids_.insert(segment.id);
        endInsertRows();
    }

    // Names and bookmarks of rows already shown.
    for (int row = 0; row < count(); ++row) {
        // Rows inserted above were built from the same names and bookmarks, so they report nothing
        // here.
        Row &entry = rows_[row];
        const QString name = nameOf(entry.segment.speaker);
        const bool bookmarked = bookmarks.contains(entry.segment.index);
        QList<int> roles;
        if (name != entry.speakerName) {
            entry.speakerName = name;
            roles << SpeakerNameRole;
        }
        if (bookmarked != entry.bookmarked) {
            entry.bookmarked = bookmarked;
            roles << BookmarkedRole;
        }
        if (!roles.isEmpty())
            emit dataChanged(index(row), index(row), roles);
    }

    // Compares totals, so one line swapped for another emits nothing.
    if (count() != before)
        emit countChanged();
}
