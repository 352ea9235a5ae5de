#pragma once

#include "MeetingTypes.h"

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <vector>

// Saved meetings as rows of MeetingListRow: the recent list of the idle screen and the
// history. Each row keeps the texts it shows; setRows() moves the model to a new list with
// row insertions, removals and data changes (never a reset), so that a view keeps its place
// and a screen reader its focus. Main thread only.
class PastMeetingListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by a meetings page")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        TitleRole,     // displayTitle
        MetaRole,      // "date · duration · N speakers"
        TileSymbolRole,
        SnippetRole,   // "" when none
        AccessibleNameRole, // "title, date"
    };
    Q_ENUM(Role)

    struct Row
    {
        QString id;
        QString title;
        QString meta;
        QString tileSymbol;
        QString snippet;
        bool operator==(const Row &) const = default;
    };

    // `showCounts`: whether the meta line may carry the speaker count.
    explicit PastMeetingListModel(bool showCounts, QObject *parent = nullptr);

    // The row of a meeting, with a search snippet when there is one.
    Row rowOf(const PastMeeting &meeting, const std::optional<QString> &snippet = std::nullopt) const;
    // Moves to `rows`, which must have distinct ids.
    void setRows(std::vector<Row> rows);
    const std::vector<Row> &rows() const { return rows_; }

    int count() const { return int(rows_.size()); }
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void countChanged();

private:
    bool showCounts_;
    std::vector<Row> rows_;
};
