/*
 * Searches, filters and groups the loaded history and serves the outcome as list rows. build()
 * turns the entries into an index of parallel arrays, select() picks entry numbers from it without
 * touching the model, and setRows() puts those numbers into rows_, which data() follows back to
 * the entries. Rows are therefore only positions in index_, and must not be combined with an index
 * they were not chosen over. Once setIndex() has emptied the rows, they stay empty until setRows()
 * or apply() is called. Flags are kept by entry number, so a new choice of rows leaves them alone.
 */
#include "HistoryListModel.h"

#include "DateSkeleton.h"
#include "InternetDateTime.h"
#include "SpacesAndTabs.h"

#include <QLocale>

#include <algorithm>

#include <cmath>

// The four arrays grow in step, one element per entry, so one entry number is valid in all of
// them. An entry whose timestamp does not parse still gets its fillers: skipping it would shift
// the later entries against their moments and days.
std::shared_ptr<const HistoryIndex> HistoryIndex::build(std::vector<HistoryEntry> entries)
{
    auto index = std::make_shared<HistoryIndex>();
    const size_t count = entries.size();
    index->momentsMs.reserve(count);
    index->localDays.reserve(count);
    index->searchTexts.reserve(count);
    for (const HistoryEntry &entry : entries) {
        if (const std::optional<QDateTime> moment = parseInternetDateTime(entry.ts)) {
            index->momentsMs.push_back(moment->toMSecsSinceEpoch());
            index->localDays.push_back(moment->toLocalTime().date().toJulianDay());
        } else {
            // Readers recognise a missing moment by kNoMoment; the day 0 beside it is a filler,
            // which select() also uses to gather these entries into one section.
            index->momentsMs.push_back(kNoMoment);
            index->localDays.push_back(0);
        }
        index->searchTexts.push_back(entry.fullText.toLower());
    }
    // Moved last, because the loop above still reads the entries.
    index->entries = std::move(entries);
    return index;
}

// Starts with an empty index rather than a null one, so that entryCount() and historyIndex() can
// dereference index_ before the first load.
HistoryListModel::HistoryListModel(QObject *parent)
    : QAbstractListModel(parent), index_(std::make_shared<const HistoryIndex>())
{
}

// Defined here, where DateSkeleton is a complete type: the header only declares it, and the
// unique_ptr members need the full type to delete it.
HistoryListModel::~HistoryListModel() = default;

int HistoryListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(rows_.size());
}

QHash<int, QByteArray> HistoryListModel::roleNames() const
{
    return {{EntryIdRole, "entryId"}, {SectionRole, "section"}, {SectionStartRole, "sectionStart"}, {TimeTextRole, "timeText"},
            {TextRole, "text"}, {FullTextRole, "fullText"}, {FiguresRole, "figures"},
            {ExpandedRole, "expanded"}, {CopiedRole, "copied"}};
}

namespace {

// The integer part of a stored wpm, whatever its size (a value beyond 64 bits is still shown).
QString wholePart(double value)
{
    if (!std::isfinite(value))
        return QStringLiteral("0");
    // Truncated first, since formatting with no decimals would round: 71.9 gives "71", not "72".
    return QString::number(std::trunc(value), 'f', 0);
}

} // namespace

QVariant HistoryListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= int(rows_.size()))
        return {};
    const int entryIndex = rows_[size_t(index.row())];
    const HistoryEntry &entry = index_->entries[size_t(entryIndex)];
    switch (role) {
    case EntryIdRole:
        return entry.id.toString(QUuid::WithoutBraces);
    case SectionRole:
        return sectionLabel(size_t(entryIndex));
    case SectionStartRole:
        // A section's rows are consecutive (apply() gathers them).
        return index.row() == 0 || sectionKey(size_t(rows_[size_t(index.row()) - 1])) != sectionKey(size_t(entryIndex));
    case TimeTextRole: {
        const qint64 ms = index_->momentsMs[size_t(entryIndex)];
        if (ms == HistoryIndex::kNoMoment)
            return QString();
        // Made on first use and kept, so that drawing further rows does not build the formatter
        // again.
        if (!shortTime_)
            shortTime_ = std::make_unique<DateSkeleton>(QStringLiteral("jm"));
        return shortTime_->format(QDateTime::fromMSecsSinceEpoch(ms).toLocalTime());
    }
    case TextRole:
        return expanded_.contains(entryIndex) ? entry.fullText : entry.textPreview;
    case Qt::DisplayRole:
    case FullTextRole:
        return entry.fullText;
    case FiguresRole:
        return QStringLiteral("%1 words · %2 wpm").arg(entry.words).arg(wholePart(entry.wpm));
    case ExpandedRole:
        return expanded_.contains(entryIndex);
    case CopiedRole:
        return copied_.contains(entryIndex);
    default:
        return {};
    }
}

// Either keeps the rows over a grown index or resets the model to no rows. The first case emits
// nothing and relies on the caller: entry n of the old index must be entry n of the new one, or
// rows and flags would point at other entries. A null index stands for an empty history.
void HistoryListModel::setIndex(std::shared_ptr<const HistoryIndex> index, bool keepFlags)
{
    if (keepFlags && index) {
        // The same load grown: every row shown is an entry at the same place in the new index.
        index_ = std::move(index);
        return;
    }
    beginResetModel();
    index_ = index ? std::move(index) : std::make_shared<const HistoryIndex>();
    rows_.clear();
    rowOfEntry_.clear();
    if (!keepFlags) {
        expanded_.clear();
        copied_.clear();
    }
    endResetModel();
}

void HistoryListModel::apply(const QString &query, HistoryFilter filter, const QDateTime &now)
{
    // No counter is passed, so this search runs to its end in the calling thread.
    setRows(select(*index_, query, filter, now));
}

// build() lower-cases the texts in the same way, which makes the search ignore case: "  Hello "
// looks for "hello". HistoryViewModel also compares needles to recognise a search it has already
// done.
QString HistoryListModel::needleOf(const QString &query)
{
    // Spaces and tabs at both ends go; line breaks stay part of the search.
    return trimSpacesAndTabs(query).toLower();
}

HistoryRows HistoryListModel::select(const HistoryIndex &index, const QString &query, HistoryFilter filter,
                                     const QDateTime &now, const std::atomic<quint64> *latest, quint64 search,
                                     const std::vector<int> *within)
{
    const QString needle = needleOf(query);

    const QDateTime localNow = now.toLocalTime();
    const qint64 today = localNow.date().toJulianDay();
    // A rolling window: the calendar's "now minus seven days", so a daylight-saving change in
    // between moves it with the wall clock.
    const qint64 weekStartMs = localNow.addDays(-7).toMSecsSinceEpoch();

    const size_t count = within ? within->size() : index.entries.size();
    // Sections in the order of their first entry; within one, the entries' own order.
    HistoryRows rows;
    std::vector<std::vector<int>> sections;
    QHash<qint64, int> sectionOfDay;
    for (size_t n = 0; n < count; ++n) {
        // Looked at once every 4096 entries to keep the check cheap; relaxed order is enough
        // because the counter is only a hint to stop. The empty result looks just like a search
        // without matches, so the caller has to check the counter again before using it.
        if (latest && n % 4096 == 0 && latest->load(std::memory_order_relaxed) != search)
            return {};
        const size_t i = within ? size_t((*within)[n]) : n;
        if (!needle.isEmpty() && !index.searchTexts[i].contains(needle))
            continue;
        const qint64 ms = index.momentsMs[i];
        // Without a moment an entry belongs to no day or week, so it passes only under All.
        if (ms == HistoryIndex::kNoMoment) {
            if (filter != HistoryFilter::All)
                continue;
        } else if (filter == HistoryFilter::Today && index.localDays[i] != today) {
            continue;
        } else if (filter == HistoryFilter::Week && !(ms > weekStartMs)) {
            // The start itself is excluded: at 15:00 on a Wednesday, an entry of the previous
            // Wednesday at 15:00 is out and one a millisecond later is in.
            continue;
        }
        rows.matched.push_back(int(i));
        const qint64 day = index.localDays[i];
        // Looked up by day rather than compared with the previous entry, so a day stays in one
        // section even if its entries are not adjacent. Days 10, 10, 9, 10 give the sections {0,
        // 1, 3} and {2}: entries becomes 0, 1, 3, 2 while matched stays 0, 1, 2, 3.
        auto it = sectionOfDay.find(day);
        if (it == sectionOfDay.end()) {
            it = sectionOfDay.insert(day, int(sections.size()));
            sections.emplace_back();
        }
        sections[size_t(*it)].push_back(int(i));
    }

    rows.today = localNow.date();
    rows.entries.reserve(rows.matched.size());
    for (const std::vector<int> &section : sections)
        rows.entries.insert(rows.entries.end(), section.begin(), section.end());
    return rows;
}

// Going from 10 rows to 4 removes rows 4 to 9 and then refreshes 0 to 3; going from 4 to 10
// refreshes 0 to 3 and then inserts 4 to 9. rows_ has to change between each begin and end call,
// as Qt's model contract demands.
void HistoryListModel::setRows(HistoryRows rows)
{
    std::vector<int> &chosen = rows.entries;
    const int before = int(rows_.size());
    const int after = int(chosen.size());
    if (after < before) {
        beginRemoveRows({}, after, before - 1);
        rows_.resize(size_t(after));
        endRemoveRows();
    }
    const int kept = std::min(before, after);
    rowOfEntry_.clear();
    // Set before the signals below, because a view may call data() from within them and would
    // otherwise get headings written for the earlier day.
    today_ = rows.today;
    headings_.clear();
    if (kept > 0) {
        std::copy(chosen.begin(), chosen.begin() + kept, rows_.begin());
        // No roles are named, which tells views that every role of these rows may have changed.
        emit dataChanged(index(0), index(kept - 1));
    }
    if (after > before) {
        beginInsertRows({}, before, after - 1);
        rows_.insert(rows_.end(), chosen.begin() + before, chosen.end());
        endInsertRows();
    }
    emit rowsChosen();
}

QString HistoryListModel::dayHeading(QDate date, QDate today)
{
    if (date == today)
        return QStringLiteral("Today");
    // Tested before the year, so on January 1 the day before reads "Yesterday", while December 30
    // gets its year.
    if (date == today.addDays(-1))
        return QStringLiteral("Yesterday");
    const QString skeleton = date.year() == today.year() ? QStringLiteral("EEEE MMMM d") : QStringLiteral("EEEE MMMM d y");
    return DateSkeleton(skeleton).format(date);
}

qint64 HistoryListModel::sectionKey(size_t entry) const
{
    return index_->momentsMs[entry] == HistoryIndex::kNoMoment ? HistoryIndex::kNoMoment : index_->localDays[entry];
}

QString HistoryListModel::sectionLabel(size_t entry) const
{
    const qint64 day = index_->localDays[entry];
    // Tested before the cache is consulted, since the day of such an entry is only the filler 0.
    if (index_->momentsMs[entry] == HistoryIndex::kNoMoment)
        return QStringLiteral("Earlier");
    if (auto it = headings_.constFind(day); it != headings_.constEnd())
        return *it;
    const QDate date = QDate::fromJulianDay(day);
    QString heading;
    // The same choice as in dayHeading(), but with the two formatters kept between calls instead
    // of built for each heading.
    if (date == today_ || date == today_.addDays(-1)) {
        heading = dayHeading(date, today_);
    } else if (date.year() == today_.year()) {
        if (!sameYear_)
            sameYear_ = std::make_unique<DateSkeleton>(QStringLiteral("EEEE MMMM d"));
        heading = sameYear_->format(date);
    } else {
        // A day of another year says which: the same date of two years never looks alike.
        if (!otherYear_)
            otherYear_ = std::make_unique<DateSkeleton>(QStringLiteral("EEEE MMMM d y"));
        heading = otherYear_->format(date);
    }
    headings_.insert(day, heading);
    return heading;
}

int HistoryListModel::entryAt(int row) const
{
    return row >= 0 && row < int(rows_.size()) ? rows_[size_t(row)] : -1;
}

// Flags can change for entries that the current search hides; those have no row and need no
// signal. The map from entry to row is built by one pass at the first flag change after setRows()
// cleared it, so that searching does not pay for it.
void HistoryListModel::changed(int entry, int role)
{
    if (rowOfEntry_.isEmpty()) {
        for (size_t row = 0; row < rows_.size(); ++row)
            rowOfEntry_.insert(rows_[row], int(row));
    }
    const auto it = rowOfEntry_.constFind(entry);
    if (it == rowOfEntry_.constEnd())
        return;
    const QModelIndex at = index(*it);
    QList<int> roles{role};
    // The text switches between preview and full text together with the flag.
    if (role == ExpandedRole)
        roles.append(TextRole);
    emit dataChanged(at, at, roles);
}

void HistoryListModel::setExpanded(int row, bool expanded)
{
    const int entry = entryAt(row);
    if (entry < 0 || expanded_.contains(entry) == expanded)
        return;
    if (expanded)
        expanded_.insert(entry);
    else
        expanded_.remove(entry);
    changed(entry, ExpandedRole);
}

// Takes an entry number because a delayed reset may arrive when the entry has moved to another row
// or has none. The bounds check also turns away the -1 that setCopied() passes on for a row
// outside the list.
void HistoryListModel::setEntryCopied(int entry, bool copied)
{
    if (entry < 0 || entry >= entryCount() || copied_.contains(entry) == copied)
        return;
    if (copied)
        copied_.insert(entry);
    else
        copied_.remove(entry);
    changed(entry, CopiedRole);
}
