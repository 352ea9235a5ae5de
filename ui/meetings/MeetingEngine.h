#pragma once

#include "CalendarMeetingWatcher.h"
#include "CallApp.h"
#include "MeetingSearch.h"
#include "MeetingSessionEngine.h"
#include "MeetingTypes.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

// What the meetings tab sees of the meetings engine: the meeting controller, the calendar
// watcher and the call detector behind one interface, so that every view model of the tab is
// built the same way over the real engine (ControllerMeetingEngine) and over a test's fake.
//
// Reads are cheap copies of the engine's current state. Each group of fields has its own
// change signal; an implementation emits it after the fields changed (also when the tab wrote
// them through the setters here). The levels and the elapsed time change 30 times a second:
// only `levelsChanged` fires for them, so that nothing but the recording pill re-evaluates.
//
// Recordings are never started here: the tab calls the application's start callback
// (MeetingTabServices::startMeeting), which runs the delegate's start.
//
// Main thread only.
//
// Pieces of the tab that need more of the engine add their reads, writes and signals in their
// own block below (and in ControllerMeetingEngine and the tests' fake), not in another's.
class MeetingEngine : public QObject
{
    Q_OBJECT

public:
    using UpcomingMeeting = CalendarMeetingWatcher::UpcomingMeeting;

    explicit MeetingEngine(QObject *parent = nullptr) : QObject(parent) {}
    ~MeetingEngine() override = default;

    // --- The recording (the screen choice, the pill, the banner) --------------------------------
    virtual bool isActive() const = 0;
    virtual const std::vector<TranscriptSegment> &segments() const = 0;
    // A finished meeting is under review: it has transcript lines, or only the user's notes.
    virtual bool hasReview() const { return !isActive() && !segments().empty(); }
    virtual QString elapsedString() const = 0; // "m:ss"
    virtual float audioLevel() const = 0;      // microphone RMS, 0..1
    virtual float appAudioLevel() const = 0;   // call audio RMS, 0..1
    virtual bool isWrappingUp() const = 0;
    virtual std::optional<CallApp> attachedApp() const = 0;
    virtual std::optional<CallApp> wantedApp() const = 0;

    // --- The choices of the next recording ------------------------------------------------------
    virtual MeetingMode meetingMode() const = 0;
    virtual void setMeetingMode(MeetingMode mode) = 0;
    virtual MeetingTemplate meetingTemplate() const = 0;
    virtual void setMeetingTemplate(MeetingTemplate meetingTemplate) = 0;
    // Every assignment is stored in the setting "meeting_source" and saved at once; `saved`
    // (when given) gets on the main thread whether the settings file was written.
    virtual MeetingSource recordFrom() const = 0;
    virtual void setRecordFrom(const MeetingSource &source, std::function<void(bool saved)> saved = {}) = 0;
    // Not published: the next start takes it and clears it.
    virtual std::optional<CallApp> pendingCallApp() const = 0;
    virtual void setPendingCallApp(std::optional<CallApp> app) = 0;
    virtual QString subject() const = 0;
    virtual void setSubject(const QString &subject) = 0;

    // --- Saved meetings ---------------------------------------------------------------------------
    // What the lists show of each saved meeting; the text and transcript lines of a real
    // engine's meetings are read by pastMeetingReader.
    virtual const std::vector<PastMeeting> &pastMeetings() const = 0;
    // Reads the saved meetings `ids` whole, in that order, leaving out any that is gone
    // (without their transcript lines when `withSegments` is false). The reader is safe to call
    // from any thread and does not need the engine alive. This one finds them in pastMeetings(),
    // as a copy taken now (an engine whose list holds its meetings whole).
    using PastMeetingReader = std::function<std::vector<PastMeeting>(const QStringList &ids, bool withSegments)>;
    virtual PastMeetingReader pastMeetingReader() const
    {
        return [meetings = pastMeetings()](const QStringList &ids, bool) {
            std::vector<PastMeeting> found;
            for (const QString &id : ids) {
                for (const PastMeeting &meeting : meetings) {
                    if (meeting.id == id) {
                        found.push_back(meeting);
                        break;
                    }
                }
            }
            return found;
        };
    }
    // The saved meetings `ids` (in that order) whose texts hold `query`, with their snippets
    // (MeetingLibrary::searchPastMeetings's rule; a blank query returns every id and readies
    // the next search). The search is
    // safe to call from any thread and does not need the engine alive. This one searches
    // pastMeetings() as a copy taken now (an engine whose list holds its meetings whole).
    using PastMeetingSearch =
        std::function<std::vector<MeetingLibrary::PastMeetingSearchHit>(const QStringList &ids, const QString &query)>;
    virtual PastMeetingSearch pastMeetingSearch() const
    {
        return [meetings = pastMeetings()](const QStringList &ids, const QString &query) {
            QHash<QString, const PastMeeting *> byId;
            for (const PastMeeting &meeting : meetings)
                byId.insert(meeting.id, &meeting);
            std::vector<PastMeeting> listed;
            for (const QString &id : ids) {
                if (const PastMeeting *meeting = byId.value(id))
                    listed.push_back(*meeting);
            }
            std::vector<MeetingLibrary::PastMeetingSearchHit> hits;
            for (const PastMeeting &meeting : MeetingLibrary::filteredPastMeetings(listed, query))
                hits.push_back({meeting.id, MeetingLibrary::searchSnippet(meeting, query).value_or(QString())});
            return hits;
        };
    }
    // Removes the meeting's file (and the audio kept beside it) and lists the folder again;
    // false when the file is still there.
    virtual bool deletePastMeeting(const PastMeeting &meeting) = 0;
    // The history's search text: the controller's, so that it outlives the history screen and
    // the tab (a main-window tab change makes the tab anew). This one keeps it in the engine.
    virtual QString searchQuery() const { return searchQuery_; }
    virtual void setSearchQuery(const QString &query) { searchQuery_ = query; }

    // --- Calendar and calls -------------------------------------------------------------------------
    virtual const std::vector<UpcomingMeeting> &upcoming() const = 0;
    virtual std::optional<CallApp> liveCall() const = 0;
    // The call applications that "Record from" offers, in case order (Google Meet always).
    // May be the last listing, with installedAppsChanged when a newer one differs.
    virtual QList<CallApp> installedApps() const = 0;
    // The application's icon as "image://callicon/..." or empty for the "video.fill" symbol.
    // May be empty until the icon was looked up, with installedAppsChanged once it was.
    virtual QString callAppIconSource(CallApp app) const = 0;
    // The setting "calendar_meeting_detection": not observable, read at each use.
    virtual bool calendarDetectionEnabled() const = 0;
    // Detection is on and the calendar watcher found no calendar to read at its last look (it
    // looks on); calendarMissingChanged tells a change. None here: never missing.
    virtual bool calendarMissing() const { return false; }
    // Switches calendar detection on: stores the setting (whose change restarts the calendar
    // watcher) and saves the settings file once; `saved` (when given) gets on the main thread
    // whether the settings file was written.
    virtual void enableCalendarDetection(std::function<void(bool saved)> saved = {}) = 0;

    // --- Live view and review ---------------------------------------------------------------------
    // The recording now on screen and the one under review, with the notes, the e-mails and the
    // fields the live view and the review write (MeetingSessionEngine.h); the same controller as
    // the reads above. Lives as long as this engine.
    virtual MeetingSessionEngine &session() = 0;

    // --- Saved meeting detail ---------------------------------------------------------------------
    // The notes the model wrote (nothing: it gave none), and whether the meeting's file holds
    // them now.
    using NotesDone = std::function<void(std::optional<EnhancedMeetingNotes> notes, bool saved)>;
    // Writes notes for a saved meeting with the language model: from its file text (and
    // template) when `instruction` is empty, else by refining seed notes (titled with its
    // subject) after the instruction. Notes that come back are stored in the meeting's file
    // (the list reloads) before `done` runs on the main thread, also when whoever asked is
    // gone by then; nothing changes when none come back. The work runs in a task.
    virtual void writeNotesForPastMeeting(const PastMeeting &meeting, const QString &instruction, NotesDone done) = 0;
    // Whether notes asked for the saved meeting `id` (by any screen, on any visit) are still
    // being written; pastMeetingNotesChanged(id) tells when that changes.
    virtual bool isWritingNotesFor(const QString &id) const
    {
        Q_UNUSED(id);
        return false;
    }
    // E-mails a saved meeting to the account and `recipients`: its notes when given, else a
    // summary of its text. `done(sent)` runs on the main thread. The work runs in a task.
    virtual void emailPastMeeting(const PastMeeting &meeting, const std::optional<EnhancedMeetingNotes> &notes,
                                  const QStringList &recipients, std::function<void(bool sent)> done) = 0;
    // The setting "meeting_email_recipients"; the setter stores it and saves the settings,
    // then calls `saved` (if given) on the main thread with whether the settings file was written.
    virtual QStringList meetingEmailRecipients() const = 0;
    virtual void setMeetingEmailRecipients(const QStringList &recipients,
                                           std::function<void(bool saved)> saved = {}) = 0;

    // Transcribes again the chunks whose audio the saved meeting keeps (the lines whose texts
    // name the files, KeptChunkAudio.h): each one that comes back is written into its file
    // (pastMeetingSaved) and its audio removed. `done` gets the counts once every one is back,
    // later, on the main thread, also when whoever asked is gone by then;
    // isTranscribingKeptAudio(id) holds meanwhile (keptAudioRetryChanged) and a second call is
    // ignored. This one has no transcriber: nothing happens.
    virtual void transcribeKeptAudio(const PastMeeting &meeting, std::function<void(KeptChunkAudio::Retry)> done)
    {
        Q_UNUSED(meeting);
        Q_UNUSED(done);
    }
    virtual bool isTranscribingKeptAudio(const QString &id) const
    {
        Q_UNUSED(id);
        return false;
    }

signals:
    void activeChanged();
    void segmentsChanged();
    void levelsChanged(); // audioLevel, appAudioLevel, elapsedString
    void wrappingUpChanged();
    void callAppChanged(); // attachedApp, wantedApp
    void choicesChanged(); // meetingMode, meetingTemplate, recordFrom, subject
    void pastMeetingsChanged();
    // Notes were stored in the saved meeting `id`'s file (the list was read again first).
    void pastMeetingSaved(const QString &id);
    void pastMeetingNotesChanged(const QString &id); // isWritingNotesFor(id)
    void keptAudioRetryChanged(const QString &id);   // isTranscribingKeptAudio(id)
    void upcomingChanged();
    void calendarMissingChanged();
    void liveCallChanged();
    void installedAppsChanged(); // installedApps, callAppIconSource

private:
    QString searchQuery_;
};
