#pragma once

#include "MeetingTypes.h"
#include "TextBlocks.h"

#include <QAbstractListModel>
#include <QColor>
#include <QtQml/qqmlregistration.h>

// The transcript lines of a saved meeting as the detail screen draws them: the speaker's
// name (the saved custom name for the line's label, else the label), its initial and colour,
// the stamp, the bookmark and the text. Rows are made once per meeting (a long meeting's
// lines are drawn lazily by the view). Main thread only, but for rowsOf().
//
// A line longer than one block (TextBlocks: maxRowChars characters, or 50 lines) is cut into
// rows, one per block, the rows after its first marked `continued`: a text view lays its whole
// text out at once, and a file the reader accepts may hold one line of 8 MB, which would hold
// the window for minutes and take memory for all of it. Cut, a line costs only the rows on
// screen.
class PastTranscriptListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by the saved meeting's page")

public:
    enum Role {
        NameRole = Qt::UserRole + 1,
        InitialRole,
        ColorRole,
        TimestampRole,
        BookmarkedRole,
        TextRole,
        FailedRole,
        ContinuedRole,
    };
    Q_ENUM(Role)

    struct Row
    {
        QString name;
        QString initial;
        QColor color;
        QString timestamp;
        bool bookmarked = false;
        QString text;
        bool failed = false;
        bool continued = false; // goes on with the line of the row before
    };

    static constexpr qsizetype maxRowChars = TextBlocks::Limits().chars;

    explicit PastTranscriptListModel(QObject *parent = nullptr) : QAbstractListModel(parent) {}

    // The rows of `meeting`'s lines; any thread (a long meeting's rows are made in the task
    // that reads it).
    static std::vector<Row> rowsOf(const PastMeeting &meeting);
    void setMeeting(const PastMeeting &meeting) { setRows(rowsOf(meeting)); }
    void setRows(std::vector<Row> rows);
    const std::vector<Row> &rows() const { return rows_; }

    // "Speaker 3" → "3" (the character after "Speaker ", empty when none); else the first
    // character upper-cased ("host" → "H"), empty for an empty name.
    static QString initialOf(const QString &name);
    // The palette colour of `speakerIndex` (mod 6) at saturation 0.65 and brightness 0.75.
    static QColor colorOf(qint64 speakerIndex);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    std::vector<Row> rows_;
};
