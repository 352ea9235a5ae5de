#pragma once

#include "Stats.h"

#include <QAbstractListModel>
#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QtQml/qqmlregistration.h>

#include <atomic>
#include <memory>
#include <vector>

class DateSkeleton;

// The time filter of the History page, in the order of its tabs.
enum class HistoryFilter { All, Today, Week };

// The loaded history with what searching and grouping need of each entry, worked out once per
// load (off the main thread for a long history) instead of on every keystroke: the moment and
// local day of its timestamp and its lower-cased text.
struct HistoryIndex {
    static constexpr qint64 kNoMoment = std::numeric_limits<qint64>::min();

    std::vector<HistoryEntry> entries;  // newest first, as Stats::history gives them
    std::vector<qint64> momentsMs;      // kNoMoment when the timestamp does not parse
    std::vector<qint64> localDays;      // Julian day in the local zone; 0 without a moment
    std::vector<QString> searchTexts;   // fullText lower-cased

    // Safe from any thread.
    static std::shared_ptr<const HistoryIndex> build(std::vector<HistoryEntry> entries);
};

// What a search and filter chose: the entries to show, in display order, and the day they were
// chosen on ("Today" and "Yesterday" are relative to it).
struct HistoryRows {
    std::vector<int> entries;
    QDate today;
    // The same entries in the history's order: what a search for a longer text looks through.
    std::vector<int> matched;
};

// The rows of the History page: the entries that pass the search and the filter, grouped into
// one section per local calendar day (a section's rows keep their newest-first order; the
// sections come in the order of their first entry; entries without a readable time go to one
// "Earlier" section). The heading, the time and the figures of a row are written when a row is
// drawn, so a list of fifty thousand costs only what is on screen.
//
// A row's expanded and copied flags belong to its entry for as long as the load lasts: they
// survive searching and filtering, and a new load clears them. Main thread only.
class HistoryListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by HistoryViewModel")

public:
    enum Role {
        EntryIdRole = Qt::UserRole + 1,
        SectionRole,      // the heading: "Today", "Yesterday", "Monday, March 3", "Earlier", ...
        SectionStartRole, // true on the first row of a section, which shows the heading above it
        TimeTextRole,     // the locale's short local time ("jm"); empty without a readable timestamp
        TextRole,         // fullText while expanded, else textPreview
        FullTextRole,
        FiguresRole,      // "<words> words · <wpm> wpm"
        ExpandedRole,
        CopiedRole,
    };

    explicit HistoryListModel(QObject *parent = nullptr);
    ~HistoryListModel() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // A new load: flags cleared unless `keepFlags` (the rest of the same load arriving, whose
    // newest entries are the ones already loaded: the rows shown stay until the next apply).
    void setIndex(std::shared_ptr<const HistoryIndex> index, bool keepFlags);
    const HistoryIndex &historyIndex() const { return *index_; }
    std::shared_ptr<const HistoryIndex> sharedIndex() const { return index_; }
    int entryCount() const { return int(index_->entries.size()); }

    // Chooses the rows again for a search text (trimmed of spaces and tabs, any case), a filter
    // and the present moment: select() and setRows() in one.
    void apply(const QString &query, HistoryFilter filter, const QDateTime &now);

    // The rows of `index` for a search text, a filter and the present moment. Safe from any
    // thread: a search over a long history runs on a task. When `latest` is given and stops
    // being `search` (a newer search began), it stops early; its result is then of no use.
    // `within`, when given, are the entries an earlier search matched (its `matched`) for a text
    // this one's contains, with the same filter and day: only they are searched.
    static HistoryRows select(const HistoryIndex &index, const QString &query, HistoryFilter filter,
                              const QDateTime &now, const std::atomic<quint64> *latest = nullptr, quint64 search = 0,
                              const std::vector<int> *within = nullptr);
    // What a search text looks for: trimmed of spaces and tabs, lower-cased.
    static QString needleOf(const QString &query);
    // Shows rows that select() chose over the index this model holds. The rows a view has
    // made stay and take their new entries (dataChanged), the rest come or go at the end: a
    // reset would make the view throw away and build again every row it shows, most of a
    // keystroke's cost. rowsChosen() follows.
    void setRows(HistoryRows rows);

    // The entry of a row; -1 outside the rows.
    int entryAt(int row) const;
    void setExpanded(int row, bool expanded);
    void setCopied(int row, bool copied) { setEntryCopied(entryAt(row), copied); }
    // By entry, for a reset that comes after the rows may have changed.
    void setEntryCopied(int entry, bool copied);

    // Writes `date` as a section heading relative to `now` (Today, Yesterday, the full weekday,
    // month and day, with the year when it is not this year's). For tests and the page.
    static QString dayHeading(QDate date, QDate today);

signals:
    // A search or filter chose the rows (after setRows): the page goes back to their top.
    void rowsChosen();

private:
    QString sectionLabel(size_t entry) const;
    // The section of an entry: its local day, or one key for every entry without a moment.
    qint64 sectionKey(size_t entry) const;
    void changed(int entry, int role);

    std::shared_ptr<const HistoryIndex> index_;
    std::vector<int> rows_;           // entry indexes, in display order
    QHash<int, int> rowOfEntry_;      // entry index -> row, for flag changes
    QSet<int> expanded_;
    QSet<int> copied_;
    QDate today_;
    mutable QHash<qint64, QString> headings_;   // local day -> heading, per apply()
    mutable std::unique_ptr<DateSkeleton> sameYear_;
    mutable std::unique_ptr<DateSkeleton> otherYear_;
    mutable std::unique_ptr<DateSkeleton> shortTime_;
};
