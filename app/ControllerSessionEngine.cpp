/*
 * Serves the live view and the review from the meeting controller and the e-mail countdown, and
 * keeps no meeting state of its own. Reads go straight through to those two objects, while their
 * change signals are folded into segmentsChanged and stateChanged. Setters write to the controller
 * first and then emit stateChanged, so a listener that reads back gets the new value. E-mails take
 * copies of their data on the calling thread and are sent in a task.
 */
#include "ControllerSessionEngine.h"

#include "EngineServices.h"
#include "MeetingEmail.h"
#include "MeetingFile.h"
#include "MeetingModeController.h"
#include "MeetingNotes.h"
#include "Tasks.h"

#include <QFileInfo>

// Both objects are held as plain references, so they must outlive this one.
ControllerSessionEngine::ControllerSessionEngine(MeetingModeController &controller, MeetingAutoSend &autoSend,
                                                 QObject *parent)
    : MeetingSessionEngine(parent), controller_(controller), autoSend_(autoSend)
{
    // Segments keep a signal of their own, so a listener can follow the transcript without
    // handling each stateChanged.
    connect(&controller_, &MeetingModeController::segmentsChanged, this, &MeetingSessionEngine::segmentsChanged);
    // The braced list compiles only while its pointers share one type. A signal with other
    // parameters, or one of another class, needs its own connect as below.
    for (auto signal : {&MeetingModeController::activeChanged, &MeetingModeController::wrappingUpChanged, &MeetingModeController::pastMeetingsChanged,
                        &MeetingModeController::notesChanged, &MeetingModeController::reviewSaveFailedChanged,
                        &MeetingModeController::hearingChanged, &MeetingModeController::liveSaveFailedChanged})
        connect(&controller_, signal, this, &MeetingSessionEngine::stateChanged);
    connect(&controller_, &MeetingModeController::keptAudioRetryChanged, this, &MeetingSessionEngine::stateChanged);
    connect(&autoSend_, &MeetingAutoSend::countdownChanged, this, &MeetingSessionEngine::stateChanged);
    connect(&autoSend_, &MeetingAutoSend::cancelledChanged, this, &MeetingSessionEngine::stateChanged);
    connect(&autoSend_, &MeetingAutoSend::completedChanged, this, &MeetingSessionEngine::stateChanged);
}

bool ControllerSessionEngine::isActive() const { return controller_.isActive(); }
bool ControllerSessionEngine::isHearing() const { return controller_.isHearing(); }
InputLoss ControllerSessionEngine::inputLoss() const { return controller_.inputLoss(); }
// No copy is made here. Read it again after segmentsChanged rather than holding the reference
// across changes.
const std::vector<TranscriptSegment> &ControllerSessionEngine::segments() const { return controller_.segments(); }
MeetingMode ControllerSessionEngine::meetingMode() const { return controller_.meetingMode(); }
QString ControllerSessionEngine::subject() const { return controller_.subject(); }
double ControllerSessionEngine::elapsedTime() const { return controller_.elapsedTime(); }
std::optional<QDateTime> ControllerSessionEngine::recordingStart() const { return controller_.recordingStart(); }
QString ControllerSessionEngine::transcriptText() const { return controller_.transcriptText(); }

QString ControllerSessionEngine::notesMarkdown() const
{
    return MeetingFile::notesMarkdown(controller_.record());
}

QString ControllerSessionEngine::currentFileName() const
{
    const QString path = controller_.currentFilePath();
    // An empty path gives an empty name; "/a/b/standup.md" gives "standup.md".
    return path.isEmpty() ? QString() : QFileInfo(path).fileName();
}

QString ControllerSessionEngine::userNotes() const { return controller_.userNotes(); }

void ControllerSessionEngine::setUserNotes(const QString &notes)
{
    controller_.setUserNotes(notes);
    // Sent even when the text is the same as before, so a slot that writes the notes back on every
    // stateChanged would call itself without end. The other setters here behave alike.
    emit stateChanged();
}

QMap<qint64, QString> ControllerSessionEngine::speakerNames() const { return controller_.speakerNames(); }

void ControllerSessionEngine::setSpeakerNames(const QMap<qint64, QString> &names)
{
    controller_.setSpeakerNames(names);
    emit stateChanged();
}

QSet<qint64> ControllerSessionEngine::bookmarks() const { return controller_.bookmarks(); }

void ControllerSessionEngine::setBookmarks(const QSet<qint64> &bookmarks)
{
    controller_.setBookmarks(bookmarks);
    emit stateChanged();
}

QStringList ControllerSessionEngine::additionalRecipients() const { return controller_.additionalRecipients(); }

void ControllerSessionEngine::setAdditionalRecipients(const QStringList &recipients)
{
    controller_.setAdditionalRecipients(recipients);
    emit stateChanged();
}

std::optional<EnhancedMeetingNotes> ControllerSessionEngine::enhancedNotes() const { return controller_.enhancedNotes(); }

void ControllerSessionEngine::setEnhancedNotes(const EnhancedMeetingNotes &notes)
{
    controller_.setEnhancedNotes(notes);
    emit stateChanged();
}

bool ControllerSessionEngine::isEnhancing() const { return controller_.isEnhancing(); }
bool ControllerSessionEngine::isWrappingUp() const { return controller_.isWrappingUp(); }

void ControllerSessionEngine::generateEnhancedNotes()
{
    controller_.generateEnhancedNotes();
    // Tells listeners to read isEnhancing() again once the request has been made. The notes are
    // not returned here; they are read later through enhancedNotes().
    emit stateChanged();
}

void ControllerSessionEngine::refineNotes(const QString &instruction, const EnhancedMeetingNotes &notes)
{
    // Nothing is emitted here: listeners hear of a refinement only through the controller signals
    // connected in the constructor.
    controller_.refineNotes(instruction, notes);
}

void ControllerSessionEngine::resaveWithEnhancedNotes()
{
    // The resave goes first, since a list loaded before it could still show the meeting without
    // these notes.
    controller_.resaveWithEnhancedNotes();
    controller_.loadPastMeetings();
}

void ControllerSessionEngine::saveSummaryToPastMeeting(const QString &fileName, const EnhancedMeetingNotes &notes)
{
    controller_.saveSummaryToPastMeeting(fileName, notes);
}

qint64 ControllerSessionEngine::autoSendCountdown() const { return autoSend_.countdown(); }
bool ControllerSessionEngine::autoSendCancelled() const { return autoSend_.cancelled(); }
bool ControllerSessionEngine::autoSendCompleted() const { return autoSend_.completed(); }
// Needs no emit, as the countdown's own signals are already passed on as stateChanged.
void ControllerSessionEngine::cancelAutoSend() { autoSend_.cancel(); }

void ControllerSessionEngine::sendTranscriptionEmail(const QStringList &recipients, std::function<void(bool)> done)
{
    // The record is read before the task starts, because the controller belongs to the main
    // thread. The mail therefore holds the meeting as it was at this call, even if reset() follows
    // at once.
    const MeetingEmail::Transcription meeting = MeetingEmail::transcriptionOf(controller_.record());
    // Passing this as the context ties the completion to this object's life: a caller whose engine
    // is destroyed meanwhile must not count on done being called.
    runTask([meeting, recipients] {
                return MeetingEmail(EngineServices::meetingEmail()).sendTranscriptionEmail(meeting, recipients);
            },
            this, std::move(done));
}

void ControllerSessionEngine::sendMeetingEmail(const QString &content, const QString &subject,
                                               const QString &meetingDate, const QString &duration,
                                               std::function<void(bool)> done)
{
    // The strings are captured by value, as the caller's references may be gone when the task
    // runs.
    runTask([content, subject, meetingDate, duration] {
                return MeetingEmail(EngineServices::meetingEmail())
                    .sendMeetingEmail(content, subject, meetingDate, duration);
            },
            this, std::move(done));
}

void ControllerSessionEngine::sendEnhancedNotesEmail(const MeetingAutoSend::Mail &mail, std::function<void(bool)> done)
{
    // The whole mail is copied for the same reason, so later edits to the notes or recipients do
    // not reach it.
    runTask([mail] {
                return MeetingEmail(EngineServices::meetingEmail())
                    .sendEnhancedNotesEmail(mail.notes, mail.subject, mail.meetingDate, mail.duration, mail.userNotes,
                                            mail.recipients);
            },
            this, std::move(done));
}

// Covers the review's save only; a failure while the meeting is live is told by liveSaveFailed().
bool ControllerSessionEngine::saveFailed() const { return controller_.reviewSaveFailed(); }
bool ControllerSessionEngine::liveSaveFailed() const { return controller_.liveSaveFailed(); }

void ControllerSessionEngine::transcribeKeptAudio(std::function<void(KeptChunkAudio::Retry)> done)
{
    // The open review's meeting, whether or not its file could be written.
    controller_.transcribeKeptAudio(QString(), std::move(done));
}

// The empty id must stay the same as in transcribeKeptAudio(), or this would ask about a different
// meeting than the one being transcribed.
bool ControllerSessionEngine::isTranscribingKeptAudio() const { return controller_.isTranscribingKeptAudio(QString()); }

void ControllerSessionEngine::reset()
{
    controller_.reset();
    // Emitted after the controller's reset, so listeners read the state that the reset left.
    emit stateChanged();
}
