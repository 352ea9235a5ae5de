/*
 * Cuts a saved meeting's segments into display rows and serves them to a view by role. rowsOf()
 * builds the rows without touching the model, and setRows() puts them in place in one reset. After
 * that rowCount() and data() only read rows_, so a changed line means handing over a whole new
 * set.
 */
#include "PastTranscriptListModel.h"

#include "TextBlocks.h"

using namespace Qt::StringLiterals;

QString PastTranscriptListModel::initialOf(const QString &name)
{
    // The match is case-sensitive and takes one character: "Speaker 12" gives "1", while "speaker
    // 2" gives "S".
    static const QString prefix = u"Speaker "_s;
    if (name.startsWith(prefix))
        return name.size() > prefix.size() ? name.mid(prefix.size(), 1) : QString();
    return name.isEmpty() ? QString() : name.left(1).toUpper();
}

QColor PastTranscriptListModel::colorOf(qint64 speakerIndex)
{
    const auto &palette = speakerPalette();
    // In C++ the remainder of a negative number is negative: -1 % 6 is -1, and adding 6 before the
    // second % gives slot 5. Without that, the cast to size_t would index far outside the palette.
    const qint64 slot = ((speakerIndex % 6) + 6) % 6;
    return QColor::fromHsvF(float(palette[std::size_t(slot)].hue), 0.65f, 0.75f);
}

std::vector<PastTranscriptListModel::Row> PastTranscriptListModel::rowsOf(const PastMeeting &meeting)
{
    std::vector<Row> rows;
    rows.reserve(meeting.segments.size());
    for (const PastMeetingSegment &segment : meeting.segments) {
        Row row;
        row.name = meeting.speakerNames.value(segment.speakerLabel, segment.speakerLabel);
        row.initial = initialOf(row.name);
        row.color = colorOf(segment.speakerIndex);
        row.timestamp = segment.timestamp;
        row.bookmarked = meeting.bookmarkedTimestamps.contains(segment.timestamp);
        row.failed = segment.text == u"[Transcription failed]"_s;
        const auto blocks = TextBlocks::blocks(segment.text);
        if (blocks.size() <= 1) {
            row.text = segment.text;
            rows.push_back(std::move(row));
            continue;
        }
        for (const auto &[start, length] : blocks) {
            Row piece = row;
            piece.text = segment.text.mid(start, length);
            rows.push_back(std::move(piece));
            // Set after the first piece was copied, so only the later ones carry it; name, stamp,
            // bookmark and failed are the same on all.
            row.continued = true;
        }
    }
    return rows;
}

void PastTranscriptListModel::setRows(std::vector<Row> rows)
{
    beginResetModel(); // a whole new meeting
    rows_ = std::move(rows);
    endResetModel();
}

int PastTranscriptListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant PastTranscriptListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= int(rows_.size()))
        return {};
    const Row &row = rows_[std::size_t(index.row())];
    switch (role) {
    case NameRole: return row.name;
    case InitialRole: return row.initial;
    case ColorRole: return row.color;
    case TimestampRole: return row.timestamp;
    case BookmarkedRole: return row.bookmarked;
    case Qt::DisplayRole:
    case TextRole: return row.text;
    case FailedRole: return row.failed;
    case ContinuedRole: return row.continued;
    default: return {};
    }
}

QHash<int, QByteArray> PastTranscriptListModel::roleNames() const
{
    // Qt::DisplayRole has no name here, so QML reads the line as "text".
    return {{NameRole, "name"}, {InitialRole, "initial"}, {ColorRole, "speakerColor"}, {TimestampRole, "timestamp"},
            {BookmarkedRole, "bookmarked"}, {TextRole, "text"}, {FailedRole, "failed"}, {ContinuedRole, "continued"}};
}
