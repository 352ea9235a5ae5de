/*
 * Implements the meeting engine on top of a controller, a calendar watcher and a call detector
 * that are handed in. Most calls are forwarded and the signals of those three are passed on, so
 * meeting state stays with them. What the engine keeps itself is the list of installed call
 * applications, an icon cache and a session object made on demand. Both lookups run in tasks and
 * report through installedAppsChanged, so their getters answer at once with what is known so far.
 * Notes and mail for saved meetings work on copied values and do not rely on the engine staying
 * alive.
 */
#include "ControllerMeetingEngine.h"

#include "ControllerSessionEngine.h"
#include "EngineServices.h"
#include "MeetingModeControllerAdapters.h"

#include "CallDetector.h"
#include "MeetingEmail.h"
#include "MeetingLibrary.h"
#include "MeetingModeController.h"
#include "MeetingNotes.h"
#include "Tasks.h"

#include <QPointer>

#include <QUrl>

using namespace Qt::StringLiterals;

ControllerMeetingEngine::ControllerMeetingEngine(Parts parts, QObject *parent)
    : MeetingEngine(parent),
      controller_(parts.controller), calendar_(parts.calendar), calls_(parts.calls), parts_(std::move(parts))
{
    // All three are required: the connections and the getters below use them without a check.
    Q_ASSERT(controller_ && calendar_ && calls_);
    if (!parts_.calendarDetection)
        parts_.calendarDetection = [] { return false; };
    if (!parts_.enableCalendarDetection) {
        parts_.enableCalendarDetection = [](std::function<void(bool)> saved) {
            if (saved)
                saved(false); // nowhere to store it
        };
    }
    if (!parts_.emailRecipients)
        parts_.emailRecipients = [] { return QStringList(); };
    if (!parts_.setEmailRecipients) {
        parts_.setEmailRecipients = [](const QStringList &, std::function<void(bool)> saved) {
            if (saved)
                saved(false); // nowhere to store them
        };
    }
    connect(controller_, &MeetingModeController::activeChanged, this, &MeetingEngine::activeChanged);
    connect(controller_, &MeetingModeController::segmentsChanged, this, &MeetingEngine::segmentsChanged);
    connect(controller_, &MeetingModeController::levelsChanged, this, &MeetingEngine::levelsChanged);
    connect(controller_, &MeetingModeController::wrappingUpChanged, this, &MeetingEngine::wrappingUpChanged);
    connect(controller_, &MeetingModeController::callAppChanged, this, &MeetingEngine::callAppChanged);
    connect(controller_, &MeetingModeController::pastMeetingsChanged, this, &MeetingEngine::pastMeetingsChanged);
    connect(controller_, &MeetingModeController::pastMeetingSaved, this, &MeetingEngine::pastMeetingSaved);
    connect(controller_, &MeetingModeController::pastMeetingNotesChanged, this, &MeetingEngine::pastMeetingNotesChanged);
    connect(controller_, &MeetingModeController::keptAudioRetryChanged, this, &MeetingEngine::keptAudioRetryChanged);
    // A start or a reset changes the subject and the review's fields behind our back.
    connect(controller_, &MeetingModeController::activeChanged, this, &MeetingEngine::choicesChanged);
    connect(calendar_, &CalendarMeetingWatcher::upcomingChanged, this, &MeetingEngine::upcomingChanged);
    connect(calendar_, &CalendarMeetingWatcher::calendarMissingChanged, this, &MeetingEngine::calendarMissingChanged);
    connect(calls_, &CallDetector::liveCallChanged, this, &MeetingEngine::liveCallChanged);
    // The listing starts with the engine, because installedApps() does not wait for it and returns
    // what has arrived by then.
    listInstalledApps();
}

bool ControllerMeetingEngine::isActive() const { return controller_->isActive(); }
// The reference is passed straight through from the controller, so a caller that needs the
// segments beyond their next change has to copy them.
const std::vector<TranscriptSegment> &ControllerMeetingEngine::segments() const { return controller_->segments(); }
bool ControllerMeetingEngine::hasReview() const { return controller_->hasReview(); }
QString ControllerMeetingEngine::elapsedString() const { return controller_->elapsedString(); }
float ControllerMeetingEngine::audioLevel() const { return controller_->audioLevel(); }
float ControllerMeetingEngine::appAudioLevel() const { return controller_->appAudioLevel(); }
bool ControllerMeetingEngine::isWrappingUp() const { return controller_->isWrappingUp(); }
std::optional<CallApp> ControllerMeetingEngine::attachedApp() const { return controller_->attachedApp(); }
std::optional<CallApp> ControllerMeetingEngine::wantedApp() const { return controller_->wantedApp(); }

MeetingMode ControllerMeetingEngine::meetingMode() const { return controller_->meetingMode(); }

void ControllerMeetingEngine::setMeetingMode(MeetingMode mode)
{
    // Setting the present value emits nothing, so a listener of choicesChanged that writes the
    // same value back cannot start a loop. The setters for the template and the subject keep the
    // same rule.
    if (controller_->meetingMode() == mode)
        return;
    controller_->setMeetingMode(mode);
    emit choicesChanged();
}

MeetingTemplate ControllerMeetingEngine::meetingTemplate() const { return controller_->meetingTemplate(); }

void ControllerMeetingEngine::setMeetingTemplate(MeetingTemplate meetingTemplate)
{
    if (controller_->meetingTemplate() == meetingTemplate)
        return;
    controller_->setMeetingTemplate(meetingTemplate);
    emit choicesChanged();
}

MeetingSource ControllerMeetingEngine::recordFrom() const { return controller_->recordFrom(); }

void ControllerMeetingEngine::setRecordFrom(const MeetingSource &source, std::function<void(bool saved)> saved)
{
    // There is no comparison first, unlike in the other setters: the request goes on to the
    // controller even for an unchanged source, so that the saved callback is handed over too.
    // choicesChanged is emitted without looking at what saved reports.
    controller_->setRecordFrom(source, std::move(saved));
    emit choicesChanged();
}

std::optional<CallApp> ControllerMeetingEngine::pendingCallApp() const { return controller_->pendingCallApp(); }
void ControllerMeetingEngine::setPendingCallApp(std::optional<CallApp> app) { controller_->setPendingCallApp(app); }
QString ControllerMeetingEngine::subject() const { return controller_->subject(); }

void ControllerMeetingEngine::setSubject(const QString &subject)
{
    if (controller_->subject() == subject)
        return;
    controller_->setSubject(subject);
    emit choicesChanged();
}

const std::vector<PastMeeting> &ControllerMeetingEngine::pastMeetings() const { return controller_->pastMeetings(); }
bool ControllerMeetingEngine::deletePastMeeting(const PastMeeting &meeting) { return controller_->deletePastMeeting(meeting); }
QString ControllerMeetingEngine::searchQuery() const { return controller_->searchQuery(); }
void ControllerMeetingEngine::setSearchQuery(const QString &query) { controller_->setSearchQuery(query); }

MeetingEngine::PastMeetingReader ControllerMeetingEngine::pastMeetingReader() const
{
    // The returned function holds a copy of the directory and no pointer to the engine, so it can
    // run in a task and outlive this object. It keeps to the directory as it was when the reader
    // was requested.
    return [directory = controller_->meetingsDirectory()](const QStringList &ids, bool withSegments) {
        return MeetingLibrary::loadPastMeetings(directory, ids, withSegments);
    };
}

MeetingEngine::PastMeetingSearch ControllerMeetingEngine::pastMeetingSearch() const
{
    // Self-contained like the reader above: the directory is copied, and ids and query arrive with
    // the call.
    return [directory = controller_->meetingsDirectory()](const QStringList &ids, const QString &query) {
        return MeetingLibrary::searchPastMeetings(directory, ids, query);
    };
}

namespace {

// A saved meeting with its text: the one handed over, or for a listed meeting (which carries
// none) as its file now is.
PastMeeting withText(const PastMeeting &meeting, const QString &directory)
{
    // Empty content is what marks a listed meeting here, so a meeting that brings its text costs
    // no file access.
    if (!meeting.content.isEmpty())
        return meeting;
    // If the file cannot be loaded, the meeting comes back as it was given, with its content still
    // empty; callers have to cope with that.
    return MeetingLibrary::loadPastMeeting(directory, meeting.id, false).value_or(meeting);
}

} // namespace

const std::vector<MeetingEngine::UpcomingMeeting> &ControllerMeetingEngine::upcoming() const { return calendar_->upcoming(); }
std::optional<CallApp> ControllerMeetingEngine::liveCall() const { return calls_->liveCall(); }
// Returns the last known list and asks for a fresh one at the same time. The first calls may give
// an empty list, so a caller has to listen to installedAppsChanged and ask again.
QList<CallApp> ControllerMeetingEngine::installedApps() const
{
    listInstalledApps();
    return installedApps_;
}

void ControllerMeetingEngine::listInstalledApps() const
{
    // One listing runs at a time: the flag is set before the task starts and cleared when its
    // result arrives, and requests in between are dropped.
    if (listingApps_)
        return;
    listingApps_ = true;
    // The const getter installedApps() leads here, but the task's result has to change members and
    // emit a signal, which needs a non-const object.
    auto *self = const_cast<ControllerMeetingEngine *>(this);
    runTask([] { return CallApps::installedApps(); }, self, [self](QList<CallApp> apps) {
        self->listingApps_ = false;
        // This comparison ends a cycle. A listener that calls installedApps() on
        // installedAppsChanged starts another listing, and its unchanged result must not emit the
        // signal again.
        if (apps == self->installedApps_)
            return;
        self->installedApps_ = std::move(apps);
        emit self->installedAppsChanged();
    });
}

QString ControllerMeetingEngine::callAppIconSource(CallApp app) const
{
    // A hit may be the empty placeholder stored below, which means that the lookup is still
    // running or found no icon.
    if (const auto known = icons_.constFind(app); known != icons_.cend())
        return *known;
    // Looked up once per application, in a task like the listing.
    icons_.insert(app, QString());
    // The placeholder goes in before the task starts, so repeated calls while it runs do not start
    // more lookups. An application without an icon keeps it and is not looked up again by this
    // engine.
    auto *self = const_cast<ControllerMeetingEngine *>(this);
    runTask(
        [app] {
            const std::optional<QString> icon = CallApps::icon(app);
            if (!icon || icon->isEmpty())
                return QString();
            // Encoding keeps the icon's name or path in one piece within the address: "/a b.png"
            // becomes "%2Fa%20b.png", so its slashes do not read as further path parts.
            return u"image://callicon/"_s + QString::fromLatin1(QUrl::toPercentEncoding(*icon));
        },
        self, [self, app](QString source) {
            if (source.isEmpty())
                return;
            // Replaces the placeholder. The list itself has not changed, but the signal makes
            // listeners ask again, and this time they get the source.
            self->icons_.insert(app, source);
            emit self->installedAppsChanged();
        });
    // The first call for an application returns empty even if it has an icon; the source follows
    // with the signal.
    return {};
}

bool ControllerMeetingEngine::calendarDetectionEnabled() const { return parts_.calendarDetection(); }
bool ControllerMeetingEngine::calendarMissing() const { return calendar_->calendarMissing(); }
void ControllerMeetingEngine::enableCalendarDetection(std::function<void(bool saved)> saved)
{
    parts_.enableCalendarDetection(std::move(saved));
}

MeetingSessionEngine &ControllerMeetingEngine::session()
{
    // Made on first request and kept, so later callers share the same session object.
    if (!session_)
        session_ = new ControllerSessionEngine(*controller_, EngineServices::meetingAutoSend(), this);
    return *session_;
}

// An empty instruction writes notes from the meeting's text with its own template; any other text
// asks for a refinement along that instruction. The work function captures copies, because it may
// run after the caller's meeting object is gone.
void ControllerMeetingEngine::writeNotesForPastMeeting(const PastMeeting &meeting, const QString &instruction,
                                                       NotesDone done)
{
    // The request is the controller's (the program's lifetime), not this engine's or the
    // screen's that asked: notes that come back are always stored, also at the end of the program.
    controller_->writeNotesForPastMeeting(
        meeting.id,
        [meeting, directory = controller_->meetingsDirectory(), meetingTemplate = meeting.meetingTemplate,
         subject = meeting.subject, instruction] {
            // The text is fetched inside the work function, so a listed meeting's file is read
            // when the work runs and not while the caller waits.
            const QString content = withText(meeting, directory).content;
            const MeetingNotes::Writer writer;
            if (instruction.isEmpty())
                return writer.forSavedMeeting(content, meetingTemplate, subject);
            // The seed carries just the subject as its title; the meeting's text is passed beside
            // it.
            EnhancedMeetingNotes seed;
            seed.title = subject;
            return writer.refine(instruction, seed, content, subject);
        },
        std::move(done));
}

bool ControllerMeetingEngine::isWritingNotesFor(const QString &id) const { return controller_->isWritingNotesFor(id); }

void ControllerMeetingEngine::emailPastMeeting(const PastMeeting &meeting, const std::optional<EnhancedMeetingNotes> &notes,
                                               const QStringList &recipients, std::function<void(bool sent)> done)
{
    // The task is tied to the controller and not to this engine, and neither function touches an
    // engine member, so the mail does not depend on the screen or engine that asked for it.
    runTask(
        [meeting, directory = controller_->meetingsDirectory(), subject = meeting.subject,
         date = meeting.displayDate, duration = meeting.duration, notes, recipients] {
            // For a listed meeting both the text and the user's own notes come from the file.
            // Subject, date and duration were captured from the meeting as handed over.
            const PastMeeting whole = withText(meeting, directory);
            const QString &content = whole.content;
            const QString &userNotes = whole.userNotes;
            const MeetingEmail email(EngineServices::meetingEmail());
            // With notes, the mail is built from them and the user's own notes; without, from the
            // meeting's text.
            if (notes)
                return email.sendEnhancedNotesEmail(*notes, subject, date, duration, userNotes, recipients);
            return email.sendMeetingEmail(content, subject, date, duration, recipients);
        },
        controller_,
        [done = std::move(done)](bool sent) {
            if (done)
                done(sent);
        });
}

QStringList ControllerMeetingEngine::meetingEmailRecipients() const { return parts_.emailRecipients(); }

void ControllerMeetingEngine::setMeetingEmailRecipients(const QStringList &recipients, std::function<void(bool)> saved)
{
    parts_.setEmailRecipients(recipients, std::move(saved));
}

void ControllerMeetingEngine::transcribeKeptAudio(const PastMeeting &meeting,
                                                  std::function<void(KeptChunkAudio::Retry)> done)
{
    // The id is enough for the controller, so a listed meeting without its text will do.
    // isTranscribingKeptAudio() asks about a retry by the same id.
    controller_->transcribeKeptAudio(meeting.id, std::move(done));
}

bool ControllerMeetingEngine::isTranscribingKeptAudio(const QString &id) const
{
    return controller_->isTranscribingKeptAudio(id);
}
