#pragma once

#include "KeptChunkAudio.h"
#include "MeetingAutoSend.h"
#include "MeetingTypes.h"

#include <QDateTime>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

// What the live transcript view and the wrap-up review need of the meeting being recorded or
// just finished: the shared meeting controller's fields and operations, its e-mail countdown,
// the notes refinement and the three meeting e-mails. The program's one is
// ControllerSessionEngine (app/, over the meeting controller); tests give their own.
//
// Main thread only. The e-mails call `done` once, later, on the main thread; they never call it
// before returning. A view model that
// hands a `done` holds itself by QPointer: the engine outlives every view.
class MeetingSessionEngine : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    ~MeetingSessionEngine() override = default;

    // --- The recording ------------------------------------------------------------------------
    virtual bool isActive() const = 0;
    // In order of arrival (the views sort them: time, then index).
    virtual const std::vector<TranscriptSegment> &segments() const = 0;
    virtual MeetingMode meetingMode() const = 0;
    virtual QString subject() const = 0;
    virtual double elapsedTime() const = 0;
    // False only while a running meeting records nothing, its sound server gone or no
    // microphone there (stateChanged); inputLoss() says which.
    virtual bool isHearing() const { return true; }
    virtual InputLoss inputLoss() const { return isHearing() ? InputLoss::None : InputLoss::SoundServer; }
    // The start of the finished recording (the file's Date line), kept after the stop.
    virtual std::optional<QDateTime> recordingStart() const = 0;
    // The plain transcript (what Copy puts on the clipboard) and the markdown notes document.
    virtual QString transcriptText() const = 0;
    virtual QString notesMarkdown() const = 0;
    // The file name (in the meetings folder) of the recording now on screen; empty before its
    // first save.
    virtual QString currentFileName() const = 0;

    // --- Fields the views write ---------------------------------------------------------------
    virtual QString userNotes() const = 0;
    virtual void setUserNotes(const QString &notes) = 0;
    virtual QMap<qint64, QString> speakerNames() const = 0;
    virtual void setSpeakerNames(const QMap<qint64, QString> &names) = 0;
    virtual QSet<qint64> bookmarks() const = 0;
    virtual void setBookmarks(const QSet<qint64> &bookmarks) = 0;
    virtual QStringList additionalRecipients() const = 0;
    virtual void setAdditionalRecipients(const QStringList &recipients) = 0;

    // --- Notes --------------------------------------------------------------------------------
    virtual std::optional<EnhancedMeetingNotes> enhancedNotes() const = 0;
    virtual void setEnhancedNotes(const EnhancedMeetingNotes &notes) = 0;
    virtual bool isEnhancing() const = 0;
    virtual bool isWrappingUp() const = 0;
    // Asks for notes of the finished recording (the result is published by the engine).
    virtual void generateEnhancedNotes() = 0;
    // Rewrites `notes` after `instruction` (with the engine's own transcript); isEnhancing()
    // holds meanwhile. The new notes become enhancedNotes() and are saved in the meeting's file,
    // or in its own file when the review was closed meanwhile; a failed request changes
    // nothing. The request is the engine's: it ends the same whether or not a view is left.
    virtual void refineNotes(const QString &instruction, const EnhancedMeetingNotes &notes) = 0;
    // Writes the open review's file again (nothing once the review is closed).
    virtual void resaveWithEnhancedNotes() = 0;
    // Stores notes in the saved meeting `fileName` of the meetings folder.
    virtual void saveSummaryToPastMeeting(const QString &fileName, const EnhancedMeetingNotes &notes) = 0;

    // --- E-mail -------------------------------------------------------------------------------
    virtual qint64 autoSendCountdown() const = 0;
    virtual bool autoSendCancelled() const = 0;
    virtual bool autoSendCompleted() const = 0;
    virtual void cancelAutoSend() = 0;
    virtual void sendTranscriptionEmail(const QStringList &recipients, std::function<void(bool)> done) = 0;
    virtual void sendMeetingEmail(const QString &content, const QString &subject, const QString &meetingDate,
                                  const QString &duration, std::function<void(bool)> done) = 0;
    virtual void sendEnhancedNotesEmail(const MeetingAutoSend::Mail &mail, std::function<void(bool)> done) = 0;

    // Ends the review: segments, subject, notes and user notes emptied, the countdown cancelled.
    virtual void reset() = 0;

    // --- The review's file and its kept audio ---------------------------------------------------
    // Whether the last write of the finished recording's file failed: what the review shows is
    // not saved (as it is). This one always saves.
    virtual bool saveFailed() const { return false; }
    // Whether the meeting being recorded could not be kept on disk at its last write (it would
    // not survive an end of the program now). This one keeps nothing.
    virtual bool liveSaveFailed() const { return false; }
    // Transcribes again the chunks whose audio the finished recording keeps (their lines'
    // texts name the files, KeptChunkAudio.h); each one that comes back takes its line's place
    // (segmentsChanged). `done` gets the counts once every one is back, later, on the main
    // thread; isTranscribingKeptAudio() holds meanwhile and a second call is ignored. This one
    // has no transcriber: nothing happens.
    virtual void transcribeKeptAudio(std::function<void(KeptChunkAudio::Retry)> done) { Q_UNUSED(done); }
    virtual bool isTranscribingKeptAudio() const { return false; }

signals:
    // segments() (a new or replaced line, the recording started or reset).
    void segmentsChanged();
    // Any other field above (also saveFailed and isTranscribingKeptAudio).
    void stateChanged();
};
