/*
 * Stands in for the meetings engine behind the tab: plain fields answer the getters, and work the
 * tab hands over (notes, e-mails, kept audio retries, delayed calls) is queued until a test
 * answers it or moves the clock. services() ties the engine to the tab through closures over the
 * same fields, so starting a meeting there flips `active` and announces it like a direct
 * setActive(). Searches and reads may run on other threads, so the closures made for them here
 * carry copies or shared records instead of the engine. Settings writes report back at once,
 * before the call returns.
 */
#pragma once

#include "FakeSessionEngine.h"
#include "MeetingEngine.h"
#include "MeetingTabServices.h"
#include "Tasks.h"

#include <QDateTime>
#include <QMutex>
#include <QPointer>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>

// The meetings engine of the tab's tests: every field a public member the test sets, then
// announces with the matching signal (or the set...() helpers, which do both). Calls the tab
// makes are counted. Main thread.
class FakeMeetingEngine final : public MeetingEngine
{
public:
    bool active = false;
    std::vector<TranscriptSegment> segmentList;
    QString elapsed = QStringLiteral("0:00");
    float micLevel = 0;
    float appLevel = 0;
    bool wrappingUp = false;
    std::optional<CallApp> attached;
    std::optional<CallApp> wanted;
    MeetingMode mode = MeetingMode::meeting;
    MeetingTemplate templateValue = MeetingTemplate::general;
    MeetingSource source = MeetingSource::automatic();
    std::optional<CallApp> pending;
    QString subjectText;
    std::vector<PastMeeting> meetings;
    std::vector<UpcomingMeeting> upcomingList;
    std::optional<CallApp> call;
    QList<CallApp> installed{CallApp::meet};
    bool calendarDetection = false;
    bool noCalendar = false;

    int recordFromWrites = 0;
    int calendarEnables = 0;
    // Whether the settings file takes the next writes of "Record from" and "Turn on".
    bool settingsWritable = true;
    std::vector<QString> deleted; // ids

    bool isActive() const override { return active; }
    const std::vector<TranscriptSegment> &segments() const override { return segmentList; }
    QString elapsedString() const override { return elapsed; }
    float audioLevel() const override { return micLevel; }
    float appAudioLevel() const override { return appLevel; }
    bool isWrappingUp() const override { return wrappingUp; }
    std::optional<CallApp> attachedApp() const override { return attached; }
    std::optional<CallApp> wantedApp() const override { return wanted; }

    MeetingMode meetingMode() const override { return mode; }
    void setMeetingMode(MeetingMode value) override { mode = value; emit choicesChanged(); }
    MeetingTemplate meetingTemplate() const override { return templateValue; }
    void setMeetingTemplate(MeetingTemplate value) override { templateValue = value; emit choicesChanged(); }
    MeetingSource recordFrom() const override { return source; }
    void setRecordFrom(const MeetingSource &value, std::function<void(bool)> saved = {}) override
    {
        // The choice changes and is announced before `saved` hears the result; with
        // `settingsWritable` false the callback gets false and `source` still holds the new value.
        source = value;
        ++recordFromWrites;
        emit choicesChanged();
        if (saved)
            saved(settingsWritable);
    }
    std::optional<CallApp> pendingCallApp() const override { return pending; }
    // Emits nothing; startMeeting in services() copies the value to `pendingAtStart` and clears it
    // when the start is accepted.
    void setPendingCallApp(std::optional<CallApp> app) override { pending = app; }
    QString subject() const override { return subjectText; }
    void setSubject(const QString &value) override { subjectText = value; emit choicesChanged(); }

    const std::vector<PastMeeting> &pastMeetings() const override { return meetings; }
    // The ids each search of a query was asked about, in order (searches run on the task pool).
    struct Searches {
        // Guards `asked`: searches append to it from pool threads, so a test takes the lock too
        // before reading it.
        QMutex mutex;
        QList<QStringList> asked;
    };
    // Shared with each closure pastMeetingSearch() hands out, so a search still running when the
    // engine is destroyed writes to a live record.
    std::shared_ptr<Searches> searches = std::make_shared<Searches>();
    PastMeetingSearch pastMeetingSearch() const override
    {
        return [inner = MeetingEngine::pastMeetingSearch(), searches = searches](const QStringList &ids, const QString &query) {
            // Blank queries leave no entry: after "weekly" and then "   ", the last entry is still
            // the ids asked for "weekly".
            if (!query.trimmed().isEmpty()) {
                QMutexLocker lock(&searches->mutex);
                searches->asked << ids;
            }
            return inner(ids, query);
        };
    }
    // What pastMeetingReader() reads: the meetings whole, as their files hold them (empty: the
    // list itself). `duringRead` runs in each read, on the reading thread, before it reads (a
    // test holds a read there); reads made on the main thread are counted.
    std::vector<PastMeeting> files;
    // Copied into the reader when pastMeetingReader() is called, so a hook set later reaches only
    // readers made after that.
    std::function<void()> duringRead;
    std::shared_ptr<std::atomic<int>> mainThreadReads = std::make_shared<std::atomic<int>>(0);
    PastMeetingReader pastMeetingReader() const override
    {
        // Whether `files` is empty is decided here, not at each read, and the closure keeps its
        // own copy. The bool goes unnamed because the meetings are returned whole either way.
        PastMeetingReader read = files.empty() ? MeetingEngine::pastMeetingReader() : [files = files](const QStringList &ids, bool) {
            std::vector<PastMeeting> found;
            // The result follows the order of `ids`, and an unknown id adds nothing: ids b, x, a
            // over files a, b give b, a.
            for (const QString &id : ids) {
                for (const PastMeeting &meeting : files) {
                    if (meeting.id == id)
                        found.push_back(meeting);
                }
            }
            return found;
        };
        return [read, during = duringRead, onMain = mainThreadReads](const QStringList &ids, bool withSegments) {
            if (Tasks::isMainThread())
                ++*onMain;
            if (during)
                during();
            return read(ids, withSegments);
        };
    }
    bool refuseDelete = false; // the file stays where it is
    bool deletePastMeeting(const PastMeeting &meeting) override
    {
        deleted.push_back(meeting.id);
        if (refuseDelete)
            return false;
        std::erase_if(meetings, [&](const PastMeeting &m) { return m.id == meeting.id; });
        emit pastMeetingsChanged();
        return true;
    }

    const std::vector<UpcomingMeeting> &upcoming() const override { return upcomingList; }
    std::optional<CallApp> liveCall() const override { return call; }
    QList<CallApp> installedApps() const override { return installed; }
    QString callAppIconSource(CallApp) const override { return {}; }
    bool calendarDetectionEnabled() const override { return calendarDetection; }
    bool calendarMissing() const override { return calendarDetection && noCalendar; }
    void enableCalendarDetection(std::function<void(bool)> saved = {}) override
    {
        // Detection counts as on even when the save is reported as failed; no signal goes out, so
        // the caller learns of it through `saved` or by asking again.
        calendarDetection = true;
        ++calendarEnables;
        if (saved)
            saved(settingsWritable);
    }

    // Detail: requests are kept until the test answers them.
    struct NotesRequest {
        QString id;
        QString instruction;
        NotesDone done;
    };
    struct EmailRequest {
        QString id;
        bool withNotes = false;
        QStringList recipients;
        std::function<void(bool)> done;
    };
    std::vector<NotesRequest> notesRequests;
    std::vector<EmailRequest> emailRequests;
    std::vector<std::pair<QString, EnhancedMeetingNotes>> savedNotes;
    QStringList defaultRecipients;
    int recipientSaves = 0;
    void writeNotesForPastMeeting(const PastMeeting &meeting, const QString &instruction, NotesDone done) override
    {
        notesRequests.push_back({meeting.id, instruction, std::move(done)});
        // Sent after the request is queued, so a slot that asks isWritingNotesFor() gets true.
        emit pastMeetingNotesChanged(meeting.id);
    }
    bool isWritingNotesFor(const QString &id) const override
    {
        return std::any_of(notesRequests.begin(), notesRequests.end(),
                           [&](const NotesRequest &request) { return request.id == id; });
    }
    // Answers the oldest notes request as the real engine does: stored first, then reported
    // (`saved` false: the file could not take them, nothing changes).
    void answerNotes(std::optional<EnhancedMeetingNotes> notes, bool saved = true)
    {
        // Needs a waiting request, since front() of an empty vector is undefined. Taking it out
        // first makes isWritingNotesFor() false for the slots below, unless the same id is queued
        // again.
        NotesRequest request = std::move(notesRequests.front());
        notesRequests.erase(notesRequests.begin());
        if (notes && saved) {
            savedNotes.emplace_back(request.id, *notes);
            for (PastMeeting &meeting : meetings) {
                if (meeting.id == request.id) {
                    meeting.enhancedNotes = notes;
                    // With summary S and content C the content becomes "## Summary", a blank line,
                    // S, a blank line, then C; a second answer puts its summary above the first.
                    meeting.content = QStringLiteral("## Summary\n\n") + notes->summary + QStringLiteral("\n\n") + meeting.content;
                }
            }
            emit pastMeetingsChanged();
            emit pastMeetingSaved(request.id);
        }
        emit pastMeetingNotesChanged(request.id);
        // The callback comes last, when list and signals are settled. It gets the notes even if
        // they were not stored: notes with `saved` false give (notes, false), no notes give
        // (nullopt, false).
        request.done(notes, notes && saved);
    }
    void emailPastMeeting(const PastMeeting &meeting, const std::optional<EnhancedMeetingNotes> &notes,
                          const QStringList &recipients, std::function<void(bool)> done) override
    {
        emailRequests.push_back({meeting.id, notes.has_value(), recipients, std::move(done)});
    }
    QStringList meetingEmailRecipients() const override { return defaultRecipients; }
    bool failSettingsSave = false;
    void setMeetingEmailRecipients(const QStringList &recipients, std::function<void(bool)> saved) override
    {
        defaultRecipients = recipients;
        ++recipientSaves;
        if (saved)
            saved(!failSettingsSave);
    }

    // Kept audio: retries wait until the test answers them.
    struct KeptRetryRequest {
        QString id;
        std::function<void(KeptChunkAudio::Retry)> done;
    };
    std::vector<KeptRetryRequest> keptRetries;
    void transcribeKeptAudio(const PastMeeting &meeting, std::function<void(KeptChunkAudio::Retry)> done) override
    {
        keptRetries.push_back({meeting.id, std::move(done)});
        emit keptAudioRetryChanged(meeting.id);
    }
    bool isTranscribingKeptAudio(const QString &id) const override
    {
        return std::any_of(keptRetries.begin(), keptRetries.end(), [&](const auto &r) { return r.id == id; });
    }
    void answerKeptRetry(KeptChunkAudio::Retry retry)
    {
        // Needs a waiting retry. It leaves the queue before the signal, so
        // isTranscribingKeptAudio() has already turned false when the slots and then `done` run,
        // unless the id waits twice.
        KeptRetryRequest request = std::move(keptRetries.front());
        keptRetries.erase(keptRetries.begin());
        emit keptAudioRetryChanged(request.id);
        request.done(retry);
    }

    // --- Helpers: set and announce ---
    void setActive(bool value) { active = value; emit activeChanged(); }
    void setSegments(int count)
    {
        segmentList.clear();
        for (int i = 0; i < count; ++i) {
            TranscriptSegment segment;
            segment.index = i;
            segment.text = QStringLiteral("line");
            segmentList.push_back(segment);
        }
        emit segmentsChanged();
    }
    void setMeetings(std::vector<PastMeeting> list) { meetings = std::move(list); emit pastMeetingsChanged(); }
    void setLiveCall(std::optional<CallApp> app) { call = app; emit liveCallChanged(); }
    void setUpcoming(std::vector<UpcomingMeeting> list) { upcomingList = std::move(list); emit upcomingChanged(); }
    void setNoCalendar(bool none) { noCalendar = none; emit calendarMissingChanged(); }
    void setLevels(float mic, float app, const QString &elapsedText)
    {
        micLevel = mic;
        appLevel = app;
        elapsed = elapsedText;
        emit levelsChanged();
    }

    // Services over this engine with a start that records what it saw.
    // The save dialog's answer (empty: cancelled) and the names it proposed.
    QString exportChoice;
    QStringList exportProposals;
    MeetingTabServices services()
    {
        // The closures hold a bare pointer to the engine, so it has to outlive the services. They
        // read the fields when called, so a test may change `now`, `account` or `exportChoice`
        // after building the tab.
        MeetingTabServices s;
        s.engine = this;
        s.startMeeting = [this] {
            // Counts refused starts too, and the two copies are taken before `pending` is cleared,
            // so they show what the start was given.
            ++starts;
            pendingAtStart = pending;
            subjectAtStart = subjectText;
            if (refuseStart)
                return false;
            pending.reset(); // the controller's start takes it
            setActive(true);
            return true;
        };
        s.stopMeeting = [this] { ++stops; setActive(false); };
        s.now = [this] { return now; };
        s.random = [this](double low, double high) { return randomValue(low, high); };
        s.accountEmail = [this] { return account; };
        s.afterDelay = [this](int delayMs, const QObject *context, std::function<void()> work) {
            // Due times count from the fake clock: a delay of 50 asked for at clockMs 100 is due
            // at 150.
            delayed.push_back({clockMs + delayMs, QPointer<const QObject>(context), std::move(work)});
        };
        s.setClipboardText = [this](const QString &text) { clipboard = text; };
        s.post = [this](const QString &name) { posted << name; };
        s.chooseExportFile = [this](const QString &name, std::function<void(const QString &)> done) {
            exportProposals << name;
            done(exportChoice);
        };
        return s;
    }
    // Runs the delayed work due by `ms` (in time order).
    void advanceTo(qint64 ms)
    {
        // Looks for the earliest item afresh each round, because work may queue more. With work
        // due at 100 that asks for a further 50, advanceTo(200) runs both, the second at 150.
        for (;;) {
            // min_element gives the first of equal items and the queue keeps its order, so work
            // due at the same time runs as it was added.
            auto due = std::min_element(delayed.begin(), delayed.end(),
                                        [](const Delayed &a, const Delayed &b) { return a.dueMs < b.dueMs; });
            if (due == delayed.end() || due->dueMs > ms)
                break;
            // Moved out and erased before it runs: work that calls afterDelay grows the vector and
            // would invalidate `due`.
            Delayed item = std::move(*due);
            delayed.erase(due);
            clockMs = item.dueMs;
            // The QPointer turns null when its object is destroyed, so work for a gone object is
            // dropped; a null context has the same effect.
            if (item.context)
                item.work();
        }
        clockMs = ms;
    }
    struct Delayed {
        qint64 dueMs;
        QPointer<const QObject> context;
        std::function<void()> work;
    };
    std::vector<Delayed> delayed;
    // Moved here by advanceTo() alone; `now` is a separate field that delays do not touch.
    qint64 clockMs = 0;
    QString clipboard;
    QStringList posted;
    int starts = 0;
    int stops = 0;
    bool refuseStart = false;
    std::optional<CallApp> pendingAtStart;
    QString subjectAtStart;
    QDateTime now = QDateTime(QDate(2026, 3, 2), QTime(15, 0));
    std::function<double(double, double)> randomValue = [](double low, double) { return low; };
    std::optional<QString> account;

    // --- Live view and review (meet-live) ---
    FakeSessionEngine sessionEngine;
    MeetingSessionEngine &session() override { return sessionEngine; }
};

// A saved meeting for the tab's tables.
inline PastMeeting fakePastMeeting(const QString &id, const QString &subject)
{
    // Each one gets the same date, duration and speaker count, so tests tell them apart by id and
    // subject; notes and text are left at their defaults.
    PastMeeting meeting;
    meeting.id = id;
    meeting.subject = subject;
    meeting.displayDate = QStringLiteral("March 2, 2026 at 3:00 PM");
    meeting.duration = QStringLiteral("12:04");
    meeting.speakerCount = 2;
    meeting.mode = MeetingMode::meeting;
    return meeting;
}
