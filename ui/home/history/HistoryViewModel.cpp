/*
 * Drives the History page: it loads entries, runs searches over them and derives the texts and
 * states the page shows. load() fills the list model with a first page, then replaces its index
 * when a task has read everything; each step ends in refilter(), as do changes of query and
 * filter. refilter() either applies the search at once or sends it to the background, from where
 * searchDone() delivers the rows on the main thread. Late results are recognised by counters:
 * loadGeneration_ for loads and copy resets, latestSearch_ for searches, copyGeneration_ for
 * repeated copies of one entry.
 */
#include "HistoryViewModel.h"

#include "HomeViewModel.h"
#include "HomeWindowViewModel.h"
#include "SettingsTexts.h"
#include "Tasks.h"

#include <QPointer>

namespace {

// Every empty member given its absent behaviour: no history, nothing stored or copied.
HistoryEnvironment withAbsentMembers(HistoryEnvironment env)
{
    // Calling an empty std::function throws, so filling the gaps once here spares the rest of the
    // class a check before each call.
    if (!env.now)
        env.now = &QDateTime::currentDateTime;
    if (!env.historyEnabled)
        env.historyEnabled = [] { return false; };
    if (!env.setHistoryEnabled)
        env.setHistoryEnabled = [](bool) {};
    if (!env.history)
        env.history = [](size_t) { return std::vector<HistoryEntry>(); };
    if (!env.afterDelay) {
        env.afterDelay = [](int delayMs, const QObject *context, std::function<void()> work) {
            Tasks::afterDelay(delayMs, context, std::move(work));
        };
    }
    if (!env.copyToClipboard)
        env.copyToClipboard = [](const QString &) {};
    if (!env.runInBackground)
        env.runInBackground = [](std::function<void()> work) { Tasks::run(std::move(work)); };
    return env;
}

} // namespace

// Reads the switch but no entries: the list stays empty until load() is called. The list model is
// a child of this object and is deleted with it.
HistoryViewModel::HistoryViewModel(HistoryEnvironment environment, QObject *parent)
    : QObject(parent), env_(withAbsentMembers(std::move(environment))), entries_(new HistoryListModel(this))
{
    historyEnabled_ = env_.historyEnabled();
}

QObject *HistoryViewModel::forWindow(const HomeServices &services, HomeWindowViewModel *window)
{
    // The settings model outlives every page of its window.
    const QPointer<HomeViewModel> settings = window->settings();
    HistoryEnvironment env = services.history;
    // The lambdas hold a QPointer, which turns null when the settings model is destroyed; history
    // then counts as off and a flip is ignored.
    env.historyEnabled = [settings] { return settings && settings->historyEnabled(); };
    env.setHistoryEnabled = [settings](bool enabled) {
        if (settings)
            settings->setHistoryEnabled(enabled);
    };
    // Created without a parent, so its ownership is up to the caller.
    auto *model = new HistoryViewModel(std::move(env));
    if (settings) {
        connect(settings, &HomeViewModel::historyEnabledChanged, model, &HistoryViewModel::historySettingChanged);
        connect(settings, &HomeViewModel::saveFailed, model, &HistoryViewModel::settingSaveFailed);
    }
    return model;
}

QStringList HistoryViewModel::filterTitles()
{
    return {QStringLiteral("All"), QStringLiteral("Today"), QStringLiteral("This week")};
}

void HistoryViewModel::setHistoryEnabled(bool enabled)
{
    if (historyEnabled_ == enabled)
        return;
    // Cleared before the write is asked for, so that a failure reported during the call below is
    // not wiped out.
    if (!saveError_.isEmpty()) {
        saveError_.clear();
        emit saveErrorChanged();
    }
    // Set before the setting is stored: if the settings model signals the change during that call,
    // historySettingChanged() finds the value already equal and does not load a second time.
    historyEnabled_ = enabled;
    env_.setHistoryEnabled(enabled);
    emit historyEnabledChanged();
    load();
}

void HistoryViewModel::historySettingChanged()
{
    const bool enabled = env_.historyEnabled();
    if (historyEnabled_ == enabled)
        return;
    historyEnabled_ = enabled;
    emit historyEnabledChanged();
    load();
}

// Only the message changes; historyEnabled_ keeps the value the user chose.
void HistoryViewModel::settingSaveFailed()
{
    if (saveError_ == SettingsTexts::saveFailed)
        return;
    saveError_ = SettingsTexts::saveFailed;
    emit saveErrorChanged();
}

void HistoryViewModel::setQuery(const QString &query)
{
    if (query_ == query)
        return;
    query_ = query;
    emit queryChanged();
    refilter();
}

void HistoryViewModel::setFilter(int filter)
{
    // The filter arrives as a plain int, so values outside 0 to 2 are ignored before the cast to
    // the enum.
    if (filter < int(HistoryFilter::All) || filter > int(HistoryFilter::Week) || filter == int(filter_))
        return;
    filter_ = HistoryFilter(filter);
    emit filterChanged();
    refilter();
}

void HistoryViewModel::load()
{
    // The new number makes a task or copy reset of an earlier load drop its result. The copies and
    // found rows are cleared too, since their entry numbers belong to the old index.
    const quint64 generation = ++loadGeneration_;
    copyGeneration_.clear();
    found_.clear();
    foundIndex_.reset();
    if (!historyEnabled_) {
        // The entries stay in the file; nothing is read while saving is off.
        loading_ = false;
        entries_->setIndex(nullptr, false);
        emit contentChanged();
        return;
    }
    // The newest page at once, so the list is there when the page is; the whole history
    // (hundreds of milliseconds at tens of thousands of entries) from a task.
    std::vector<HistoryEntry> first = env_.history(env_.firstPage);
    // Taken before the entries are moved away below. With a first page of 60, 59 entries prove
    // that there are no more; exactly 60 leave it open, so the whole history is read.
    const bool complete = first.size() < env_.firstPage;
    entries_->setIndex(HistoryIndex::build(std::move(first)), false);
    loading_ = !complete;
    refilter();
    if (complete)
        return;
    // The task works on its own copy of the history function and does not reach into this object.
    runTask([history = env_.history] { return HistoryIndex::build(history(std::numeric_limits<size_t>::max())); },
            this, [this, generation](std::shared_ptr<const HistoryIndex> index) {
                // Another load() has begun since, perhaps because saving was switched off, and
                // this result must not replace its index.
                if (generation != loadGeneration_)
                    return;
                // The same load completed: the first page's rows keep their flags (the newest
                // entries come first in both).
                entries_->setIndex(std::move(index), true);
                loading_ = false;
                refilter();
            });
}

void HistoryViewModel::refilter()
{
    // Counted up before the choice of path, so a search applied at once also overtakes one still
    // running in the background.
    const quint64 search = ++*latestSearch_;
    const QDateTime now = env_.now();
    if (size_t(entries_->entryCount()) < env_.searchOnTaskFrom) {
        entries_->apply(query_, filter_, now);
        emit contentChanged();
        return;
    }
    const std::shared_ptr<const HistoryIndex> index = entries_->sharedIndex();
    const QDate day = now.toLocalTime().date();
    // Found rows are entry numbers under one index, filter and day; once any of the three differs
    // they can be neither shown nor searched within.
    if (index != foundIndex_ || filter_ != foundFilter_ || day != foundDay_) {
        found_.clear();
        foundIndex_ = index;
        foundFilter_ = filter_;
        foundDay_ = day;
    }
    const QString needle = HistoryListModel::needleOf(query_);
    // A letter taken back: the rows found for that text before.
    for (const Found &found : found_) {
        if (found.needle == needle) {
            // The matched list is left empty because setRows() does not read it.
            entries_->setRows({found.rows->entries, day, {}});
            emit contentChanged();
            return;
        }
    }
    // Typing on: whatever the longer text finds, the shorter one found too.
    const Found *within = nullptr;
    // The longest contained text is taken as the tightest start. With rows kept for "a" and "ab",
    // a search for "abc" looks only through those of "ab". Containing is enough, it need not be a
    // prefix: an entry with "xab" in it also has "ab".
    for (const Found &found : found_) {
        if (needle.contains(found.needle) && (!within || found.needle.size() > within->needle.size()))
            within = &found;
    }
    emit contentChanged(); // the count, at once
    // The captured shared pointers keep the index, the counter and the earlier rows alive even if
    // this object or found_ changes meanwhile. That is why the rows are captured and not the
    // pointer into found_. self is looked at only back on the main thread.
    env_.runInBackground([self = QPointer(this), latest = latestSearch_, search, index, query = query_, filter = filter_,
                          now, needle, within = within ? within->rows : nullptr] {
        auto found = std::make_shared<const HistoryRows>(HistoryListModel::select(
            *index, query, filter, now, latest.get(), search, within ? &within->matched : nullptr));
        // An overtaken select() returns no rows, which must not be taken for "no matches".
        if (latest->load() != search)
            return;
        Tasks::onMain([self, search, needle, found = std::move(found)]() mutable {
            if (self)
                self->searchDone(search, needle, std::move(found));
        }, true);
    });
}

void HistoryViewModel::searchDone(quint64 search, const QString &needle, std::shared_ptr<const HistoryRows> found)
{
    // Checked once more because a keystroke may have come between posting the result and this
    // call.
    if (search != latestSearch_->load())
        return; // a newer keystroke's search is on its way
    entries_->setRows({found->entries, found->today, {}});
    // Kept: the texts this one contains, and this one. A few screens of typing at most, and
    // no more rows in all than a few times the history.
    std::erase_if(found_, [&](const Found &f) { return !needle.contains(f.needle); });
    found_.push_back({needle, std::move(found)});
    // Each result counts double because it holds its rows twice, in entries and in matched. With
    // 10,000 entries the bound is 40,000: two texts that match everything fit, and a third pushes
    // out the oldest. The newest result stays whatever its size.
    const size_t bound = 4 * size_t(std::max(entries_->entryCount(), 1));
    size_t kept = 0;
    for (const Found &f : found_)
        kept += 2 * f.rows->entries.size();
    while (found_.size() > 1 && (found_.size() > 32 || kept > bound)) {
        kept -= 2 * found_.front().rows->entries.size();
        found_.erase(found_.begin());
    }
    emit contentChanged();
}

QString HistoryViewModel::countText() const
{
    if (!historyEnabled_)
        return QStringLiteral("Saving is off");
    // Until the whole history is read the count would be that of the first page, so none is shown.
    if (loading_)
        return QString();
    return QString::number(entries_->entryCount()) + QStringLiteral(" saved · stays on this computer, never uploaded");
}

// The order of the tests matters: off comes first, then an empty history, then a search without
// rows. While loading, an empty list is not yet final, since the entries still to come may match.
int HistoryViewModel::content() const
{
    if (!historyEnabled_)
        return Off;
    if (entries_->entryCount() == 0)
        return loading_ ? Loading : Nothing;
    if (entries_->rowCount() == 0)
        return loading_ ? Loading : NoMatches;
    return List;
}

QString HistoryViewModel::emptySymbol() const
{
    switch (content()) {
    case Off: return QStringLiteral("eye.slash");
    case Nothing: return QStringLiteral("clock");
    case NoMatches: return QStringLiteral("magnifyingglass");
    // Loading and List have no empty-state symbol; the title and the message below follow the same
    // rule.
    default: return {};
    }
}

QString HistoryViewModel::emptyTitle() const
{
    switch (content()) {
    case Off: return QStringLiteral("History is off");
    case Nothing: return QStringLiteral("Nothing yet");
    case NoMatches: return QStringLiteral("No matches");
    default: return {};
    }
}

QString HistoryViewModel::emptyMessage() const
{
    switch (content()) {
    case Off: return QStringLiteral("Turn on Save history to keep your dictations here.");
    case Nothing: return QStringLiteral("Your dictations will show up here.");
    case NoMatches: return QStringLiteral("Try a different word.");
    default: return {};
    }
}

void HistoryViewModel::copy(int row)
{
    const int entry = entries_->entryAt(row);
    if (entry < 0)
        return;
    // The full text, also while the row shows its preview.
    env_.copyToClipboard(entries_->historyIndex().entries[size_t(entry)].fullText);
    entries_->setEntryCopied(entry, true);
    // Each copy holds the check for the whole time: an earlier copy's reset leaves it alone.
    const quint64 copy = ++copies_;
    copyGeneration_.insert(entry, copy);
    const quint64 generation = loadGeneration_;
    env_.afterDelay(env_.copiedResetMs, this, [this, entry, copy, generation] {
        // After another load the same entry number may mean a different entry, so its check is
        // left alone. The rest of the same load arriving does not change the generation, and the
        // reset still works.
        if (generation != loadGeneration_ || copyGeneration_.value(entry) != copy)
            return;
        copyGeneration_.remove(entry);
        entries_->setEntryCopied(entry, false);
    });
}

void HistoryViewModel::toggleExpanded(int row)
{
    const int entry = entries_->entryAt(row);
    if (entry < 0)
        return;
    entries_->setExpanded(row, !entries_->data(entries_->index(row), HistoryListModel::ExpandedRole).toBool());
}
