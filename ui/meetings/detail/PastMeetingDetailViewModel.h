#pragma once

#include "MeetingTabServices.h"
#include "MeetingTypes.h"
#include "PastTranscriptListModel.h"

#include <QObject>
#include <QStringList>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

class MeetingTabViewModel;

// The detail screen of one saved meeting: its title and facts, Copy, Export, Email, Delete
// (through the screen's confirmation dialog), the notes (or writing them), the user's own
// notes, the e-mail panel with extra recipients, and the transcript.
//
// The meeting shown is the one the tab selected, taken again by id from the engine's list
// each time the screen appears and after notes are stored, so Copy and Export always give the
// file as it is now. The list holds only what it shows (title, facts, whether there are
// notes): that shows at once, and the file itself (up to 8 MiB) is read and parsed in a task,
// which never blocks the window; until it is in, `loading` is true, the notes card shows
// placeholder bars, and Copy, Export, Email and "Make notes" wait. A read that ends after the
// user left the meeting is dropped. Writing notes and sending run in the engine's tasks; their continuations
// hold this object by QPointer, and stored notes reach the file even when the screen is gone.
// Each meeting opened is a visit of its own: the progress, e-mail status and "Copied" of one
// meeting never show on the next.
//
// Every write the screen asks for (an export, the notes, the default recipients, the
// deletion) that fails says so in `saveError` and is not shown as done. Transcript lines whose
// audio was kept untranscribed (KeptChunkAudio.h) are offered for a new try ("Transcribe
// again"); the engine writes what comes back into the file, which the screen then reads again.
//
// Main thread only; one per tab, made by the tab's screen table (MeetingScreens.cpp).
class PastMeetingDetailViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the meetings tab")
    Q_PROPERTY(bool loading READ loading NOTIFY meetingChanged)
    Q_PROPERTY(QString title READ title NOTIFY meetingChanged)
    Q_PROPERTY(QString metaLine READ metaLine NOTIFY meetingChanged)
    Q_PROPERTY(QString headOnlyText READ headOnlyText NOTIFY meetingChanged)
    Q_PROPERTY(QString userNotes READ userNotes NOTIFY meetingChanged)
    Q_PROPERTY(QString copyTitle READ copyTitle NOTIFY copiedChanged)
    Q_PROPERTY(QString copyIcon READ copyIcon NOTIFY copiedChanged)
    Q_PROPERTY(QString copyHelp READ copyHelp NOTIFY meetingChanged)
    Q_PROPERTY(QString exportName READ exportName NOTIFY meetingChanged)
    Q_PROPERTY(QString saveError READ saveError NOTIFY saveErrorChanged)
    Q_PROPERTY(QString emailTitle READ emailTitle NOTIFY emailStatusChanged)
    Q_PROPERTY(QString emailIcon READ emailIcon NOTIFY emailStatusChanged)
    Q_PROPERTY(bool emailEnabled READ emailEnabled NOTIFY emailStatusChanged)
    Q_PROPERTY(QString emailHelp READ emailHelp NOTIFY accountChanged)
    Q_PROPERTY(QString accountEmail READ accountEmail NOTIFY accountChanged)
    Q_PROPERTY(bool hasNotes READ hasNotes NOTIFY meetingChanged)
    Q_PROPERTY(QVariantList notesSections READ notesSections NOTIFY meetingChanged)
    // Long notes are drawn in part (MeetingTexts::notesSections); notesText() gives them whole.
    Q_PROPERTY(bool notesCut READ notesCut NOTIFY meetingChanged)
    // "Transcribe again" gave lines their text after the notes were made: "Make notes again"
    // is offered (once the file holding them is read).
    Q_PROPERTY(bool notesOutdated READ notesOutdated NOTIFY meetingChanged)
    Q_PROPERTY(bool isGenerating READ isGenerating NOTIFY generatingChanged)
    Q_PROPERTY(QString focusInstruction READ focusInstruction WRITE setFocusInstruction NOTIFY focusInstructionChanged)
    Q_PROPERTY(bool showRecipients READ showRecipients NOTIFY showRecipientsChanged)
    Q_PROPERTY(QStringList extraRecipients READ extraRecipients NOTIFY recipientsChanged)
    Q_PROPERTY(QString newRecipient READ newRecipient WRITE setNewRecipient NOTIFY newRecipientChanged)
    Q_PROPERTY(bool canAddRecipient READ canAddRecipient NOTIFY newRecipientChanged)
    Q_PROPERTY(PastTranscriptListModel *transcript READ transcript CONSTANT)
    Q_PROPERTY(QString transcriptCount READ transcriptCount NOTIFY meetingChanged)
    Q_PROPERTY(bool transcriptExpanded READ transcriptExpanded NOTIFY transcriptExpandedChanged)
    Q_PROPERTY(bool confirmDelete READ confirmDelete NOTIFY confirmDeleteChanged)
    // The card of the transcript lines whose audio was kept untranscribed (none: hidden).
    Q_PROPERTY(int keptAudioCount READ keptAudioCount NOTIFY keptAudioChanged)
    Q_PROPERTY(QString keptAudioTitle READ keptAudioTitle NOTIFY keptAudioChanged)
    Q_PROPERTY(QString keptAudioNote READ keptAudioNote NOTIFY keptAudioChanged)
    Q_PROPERTY(QString keptAudioAction READ keptAudioAction NOTIFY keptAudioChanged)
    Q_PROPERTY(bool keptAudioBusy READ keptAudioBusy NOTIFY keptAudioChanged)

public:
    enum class EmailStatus { Idle, Sending, Sent, Failed };
    static constexpr int copiedMs = 1500;
    static constexpr int emailStatusMs = 3000;

    PastMeetingDetailViewModel(const MeetingTabServices &services, MeetingTabViewModel &tab, QObject *parent = nullptr);

    const PastMeeting &meeting() const { return meeting_; }
    bool loading() const { return loading_; }
    QString title() const;
    QString metaLine() const;
    // What the screen says of a file too large to be shown whole; "" for any other.
    QString headOnlyText() const;
    QString userNotes() const { return meeting_.userNotes; }
    QString copyTitle() const { return copied_ ? QStringLiteral("Copied") : QStringLiteral("Copy"); }
    QString copyIcon() const { return copied_ ? QStringLiteral("checkmark") : QStringLiteral("doc.on.doc"); }
    // What Copy copies of a file too large to be shown whole (its head, as shown); "" for any
    // other, which it copies whole.
    QString copyHelp() const;
    // The proposed export file name: the display title + ".md", made a name the folder can
    // hold (MeetingFile::exportFileName).
    QString exportName() const;
    // Why the last write this screen asked for saved nothing ("Could not save …"); empty once
    // one has worked, or another is asked for.
    QString saveError() const { return saveError_; }
    EmailStatus emailStatus() const { return emailStatus_; }
    QString emailTitle() const;
    QString emailIcon() const;
    bool emailEnabled() const { return !loading_ && emailStatus_ != EmailStatus::Sending; }
    QString emailHelp() const;
    QString accountEmail() const { return account_; }
    bool hasNotes() const { return notes_.has_value(); }
    bool notesOutdated() const { return notesOutdated_ && notes_ && !reading_ && !isGenerating(); }
    QVariantList notesSections() const;
    bool notesCut() const;
    // The whole notes as text (MeetingNotes::markdown), for reading what is not drawn in place.
    Q_INVOKABLE QString notesText() const;
    bool isGenerating() const;
    QString focusInstruction() const { return focus_; }
    void setFocusInstruction(const QString &text);
    bool showRecipients() const { return showRecipients_; }
    QStringList extraRecipients() const { return recipients_; }
    QString newRecipient() const { return newRecipient_; }
    void setNewRecipient(const QString &text);
    bool canAddRecipient() const { return newRecipient_.contains(u'@'); }
    PastTranscriptListModel *transcript() const { return transcript_; }
    QString transcriptCount() const;
    bool transcriptExpanded() const { return notes_ ? showTranscript_ : !showTranscript_; }
    bool confirmDelete() const { return confirmDelete_; }
    int keptAudioCount() const { return keptAudioCount_; }
    QString keptAudioTitle() const;
    QString keptAudioNote() const;
    QString keptAudioAction() const;
    bool keptAudioBusy() const;

    // The screen came into view: takes the meeting again from the engine's list (by the
    // selected id), reads the account and the default recipients.
    Q_INVOKABLE void appear();
    Q_INVOKABLE void back();
    Q_INVOKABLE void copy();
    // Export: the save dialog proposing exportName() (the program's one, in the documents
    // folder), then the file's text written to the chosen path as UTF-8, atomically; a failed
    // write sets exportError.
    Q_INVOKABLE void exportContent();
    // The dialog's answer: writes the text to `path`; false (with saveError) when it could not.
    bool exportTo(const QString &path);
    Q_INVOKABLE void emailButtonTapped();
    Q_INVOKABLE void requestDelete();
    Q_INVOKABLE void deleteConfirmed();
    Q_INVOKABLE void deleteCancelled();
    Q_INVOKABLE void generateNotes();
    // Adds the typed address when it passes the recipient rule; whether it did.
    Q_INVOKABLE bool addRecipient();
    Q_INVOKABLE void removeRecipient(const QString &address);
    Q_INVOKABLE void saveRecipientsAsDefault();
    Q_INVOKABLE void sendTapped();
    Q_INVOKABLE void toggleTranscript();
    // "Transcribe again": the kept audio of the meeting shown, through the engine.
    Q_INVOKABLE void transcribeAgain();
    // The placeholder bars' widths, as the review's (MeetingReviewViewModel::barWidth).
    Q_INVOKABLE static double barWidth(int index, double availableWidth);

signals:
    void meetingChanged();
    void copiedChanged();
    void emailStatusChanged();
    void accountChanged();
    void generatingChanged();
    void focusInstructionChanged();
    void showRecipientsChanged();
    void recipientsChanged();
    void newRecipientChanged();
    void transcriptExpandedChanged();
    void confirmDeleteChanged();
    void saveErrorChanged();
    void keptAudioChanged();

private:
    struct Loaded;
    // Shows the listed meeting at once and reads it whole in a task.
    void setMeeting(const PastMeeting &listed);
    // Reads the meeting shown again, unless a read of it is under way and `force` is false.
    void reloadMeeting(bool force = false);
    void read(const QString &id);
    void apply(Loaded loaded);
    void setEmailStatus(EmailStatus status);
    void setSaveError(const QString &error);
    void emailNotes();

    const MeetingTabServices &services_;
    MeetingTabViewModel &tab_;
    PastMeeting meeting_;
    std::optional<EnhancedMeetingNotes> notes_;
    PastTranscriptListModel *transcript_;
    QString account_;
    bool copied_ = false;
    quint64 copyClicks_ = 0;
    EmailStatus emailStatus_ = EmailStatus::Idle;
    bool generating_ = false;
    QString focus_;
    bool showRecipients_ = false;
    QStringList recipients_;
    QString newRecipient_;
    bool showTranscript_ = false;
    bool confirmDelete_ = false;
    QString saveError_;
    int keptAudioCount_ = 0;
    bool keptRetryFailed_ = false; // the last try of this visit left audio untranscribed
    bool notesOutdated_ = false;   // a try of this visit gave lines text after the notes
    // Counts the meetings shown: a task's outcome belongs to the visit that started it.
    quint64 visit_ = 0;
    bool loading_ = false;
    // Counts the reads started: only the newest one's result is shown.
    quint64 reads_ = 0;
    bool reading_ = false;
};

QObject *makePastMeetingDetailViewModel(const MeetingTabServices &services, MeetingTabViewModel &tab);
