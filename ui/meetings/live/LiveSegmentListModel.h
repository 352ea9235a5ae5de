#pragma once

#include "MeetingTypes.h"

#include <QAbstractListModel>
#include <QColor>
#include <QHash>
#include <QMap>
#include <QSet>
#include <QUuid>

#include <vector>

// The transcript lines of the meeting being recorded (and of the one under review), one row
// per segment in time order (timestamp, then index), keyed by the segment's id. sync() brings
// the rows in line with the engine's list: a new segment is inserted at its sorted place, a
// vanished one removed, and only rows whose shown values changed (a speaker renamed, a
// bookmark set) report a change, so that a view keeps its scroll place and delegates. Never
// reset after the first sync.
//
// Main thread only.
class LiveSegmentListModel final : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        SegmentIdRole = Qt::UserRole + 1, // text of the UUID
        SegmentIndexRole,                 // chunk index: the bookmark key
        TimeTextRole,                     // "m:ss"
        TextRole,
        SpeakerIdRole,
        SpeakerNameRole,                  // custom name, else the label
        SpeakerInitialRole,
        SpeakerTintRole,                  // QColor
        BookmarkedRole,
        FailedRole,                       // the text is exactly "[Transcription failed]"
    };

    explicit LiveSegmentListModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return static_cast<int>(rows_.size()); }
    const TranscriptSegment &segmentAt(int row) const { return rows_[row].segment; }

    void sync(const std::vector<TranscriptSegment> &segments, const QMap<qint64, QString> &speakerNames,
              const QSet<qint64> &bookmarks);

    // The colour of a speaker's hue: saturation 0.65, value (HSV brightness) 0.75.
    static QColor speakerTint(double hue);

signals:
    void countChanged();

private:
    struct Row {
        TranscriptSegment segment;
        QString speakerName;
        bool bookmarked = false;
    };

    std::vector<Row> rows_;
    QSet<QUuid> ids_;
};
