#pragma once

#include "LiveSegmentListModel.h"
#include "MeetingTypes.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

class MeetingSessionEngine;
class MeetingTabViewModel;
struct MeetingTabServices;
class ViewScheduler;

// The wrap-up review of the recording that has just stopped: title and subtitle, Copy, Export,
// Email and Done; the notes card (writing indicator, notes with the refine field, or the offer
// to make notes); the user's notes; the transcript, open by default only for a transcription or
// while there are no notes; the recipients of the notes e-mail; and the e-mail countdown strip.
//
// The view state (copied, e-mail status, transcript toggle, recipients editor, the refine and
// add fields) lives here for as long as the meetings tab's view does, also across Done.
//
// Every write the review asks for that fails says so in `saveError` (an export, the default
// recipients, the meeting's own file) and is not shown as done. Transcript lines whose audio
// was kept untranscribed (KeptChunkAudio.h) are offered for a new try ("Transcribe again").
//
// Engine calls complete on the main thread. A continuation holds this view model by QPointer
// and is skipped once the view is gone. A refinement is the engine's: the view shows it by the
// engine's isEnhancing() and notes, also when it is made again while one runs.
//
// Main thread only.
class MeetingReviewViewModel final : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the meetings tab")

public:
    // Capitalised: QML reads enum values by name only when they start with a capital.
    enum class EmailStatus { Idle, Sending, Sent, Failed };
    Q_ENUM(EmailStatus)
    enum class NotesState { Writing, Notes, MakeNotes };
    Q_ENUM(NotesState)
    enum class BottomSlot { None, Countdown, Emailed };
    Q_ENUM(BottomSlot)

private:
    // Header
    Q_PROPERTY(bool isTranscription READ isTranscription NOTIFY reviewChanged)
    Q_PROPERTY(QString title READ title NOTIFY reviewChanged)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY reviewChanged)
    Q_PROPERTY(bool copied READ copied NOTIFY copiedChanged)
    Q_PROPERTY(QString copyText READ copyText NOTIFY copiedChanged)
    Q_PROPERTY(QString copyIcon READ copyIcon NOTIFY copiedChanged)
    Q_PROPERTY(EmailStatus emailStatus READ emailStatus NOTIFY emailChanged)
    Q_PROPERTY(bool emailVisible READ emailVisible NOTIFY reviewChanged)
    Q_PROPERTY(QString emailText READ emailText NOTIFY emailChanged)
    Q_PROPERTY(QString emailIcon READ emailIcon NOTIFY emailChanged)
    Q_PROPERTY(bool emailEnabled READ emailEnabled NOTIFY emailChanged)
    // Read from the keyring at each change of the review (the Email button's tooltip).
    Q_PROPERTY(QString emailHelp READ emailHelp NOTIFY reviewChanged)
    // Why the last write the review asked for saved nothing; empty once one has worked.
    Q_PROPERTY(QString saveError READ saveError NOTIFY saveErrorChanged)
    // The card of the transcript lines whose audio was kept untranscribed (none: hidden).
    Q_PROPERTY(int keptAudioCount READ keptAudioCount NOTIFY keptAudioChanged)
    Q_PROPERTY(QString keptAudioTitle READ keptAudioTitle NOTIFY keptAudioChanged)
    Q_PROPERTY(QString keptAudioNote READ keptAudioNote NOTIFY keptAudioChanged)
    Q_PROPERTY(QString keptAudioAction READ keptAudioAction NOTIFY keptAudioChanged)
    Q_PROPERTY(bool keptAudioBusy READ keptAudioBusy NOTIFY keptAudioChanged)
    // Notes card
    Q_PROPERTY(NotesState notesState READ notesState NOTIFY notesChanged)
    Q_PROPERTY(QVariantMap notes READ notes NOTIFY notesChanged)
    // The notes as MeetingNotesContent draws them (MeetingTexts::notesSections).
    Q_PROPERTY(QVariantList notesSections READ notesSections NOTIFY notesChanged)
    // The notes were made before lines of the transcript got their text ("Transcribe again"):
    // the card offers to make them again.
    Q_PROPERTY(bool notesOutdated READ notesOutdated NOTIFY notesChanged)
    // Long notes are drawn in part (MeetingTexts::notesSections); notesText() gives them whole.
    Q_PROPERTY(bool notesCut READ notesCut NOTIFY notesChanged)
    // Why the notes asked for with "Make notes" did not come (shown on the card); "" otherwise.
    Q_PROPERTY(QString notesError READ notesError NOTIFY notesChanged)
    Q_PROPERTY(QString refinePrompt READ refinePrompt WRITE setRefinePrompt NOTIFY refinePromptChanged)
    // "Your notes" card: the user's notes trimmed; empty hides the card.
    Q_PROPERTY(QString userNotesText READ userNotesText NOTIFY reviewChanged)
    // Transcript card
    Q_PROPERTY(bool transcriptExpanded READ transcriptExpanded NOTIFY transcriptChanged)
    Q_PROPERTY(QString lineCountText READ lineCountText NOTIFY lineCountChanged)
    Q_PROPERTY(QString flowingText READ flowingText NOTIFY transcriptChanged)
    Q_PROPERTY(LiveSegmentListModel *segments READ segments CONSTANT)
    // Recipients card
    Q_PROPERTY(bool showRecipientsCard READ showRecipientsCard NOTIFY reviewChanged)
    Q_PROPERTY(bool recipientsOpen READ recipientsOpen NOTIFY recipientsChanged)
    Q_PROPERTY(QString recipientsSummary READ recipientsSummary NOTIFY recipientsChanged)
    Q_PROPERTY(QString accountEmail READ accountEmail NOTIFY recipientsChanged)
    Q_PROPERTY(bool showHideMyEmailNote READ showHideMyEmailNote NOTIFY recipientsChanged)
    Q_PROPERTY(QStringList recipients READ recipients NOTIFY recipientsChanged)
    Q_PROPERTY(QString newRecipient READ newRecipient WRITE setNewRecipient NOTIFY newRecipientChanged)
    Q_PROPERTY(bool canAddRecipient READ canAddRecipient NOTIFY newRecipientChanged)
    // Bottom strip
    Q_PROPERTY(BottomSlot bottomSlot READ bottomSlot NOTIFY autoSendChanged)
    Q_PROPERTY(QString countdownText READ countdownText NOTIFY autoSendChanged)
    // The cards' entrance (revealCards): false while a card waits, transparent and lowered by
    // revealDistance; true once it has come in. It never goes back while the screen is shown.
    Q_PROPERTY(bool notesCardShown READ notesCardShown NOTIFY revealChanged)
    Q_PROPERTY(bool transcriptCardShown READ transcriptCardShown NOTIFY revealChanged)

public:
    struct Services {
        MeetingSessionEngine *engine = nullptr;     // required; outlives the view model
        std::shared_ptr<ViewScheduler> scheduler;   // unset: Qt's timers
        std::function<void(const QString &)> setClipboardText;
        // The signed-in account's e-mail ("google_user_email"), read at each use; empty when
        // signed out.
        std::function<QString()> accountEmail;
        // Posts "MurmoSignInRequested".
        std::function<void()> requestSignIn;
        // Stores the default recipients of later meetings and saves the settings (in the tab:
        // MeetingEngine::setMeetingEmailRecipients, the detail screen's seam too).
        // `saved` gets, on the main thread, whether the settings file was written.
        std::function<void(const QStringList &, std::function<void(bool saved)>)> saveDefaultRecipients;
        // The save dialog: asks where to write, with a proposed file name, and calls back with
        // the chosen path (empty when cancelled). May call back later.
        std::function<void(const QString &defaultName, std::function<void(const QString &path)>)> chooseExportFile;
        // Writes the bytes to the path in one piece, true when it did; unset: AtomicFile::write.
        std::function<bool(const QString &path, const QByteArray &bytes)> writeFile;
    };

    static constexpr int copiedResetMs = 1500;
    static constexpr int emailStatusResetMs = 3000;
    static constexpr double barMaxWidth = 520;
    static constexpr int notesRevealDelayMs = 60;
    static constexpr int transcriptRevealDelayMs = 120;
    static constexpr double revealDistance = 12;

    explicit MeetingReviewViewModel(Services services, QObject *parent = nullptr);
    // The review screen's page of the meetings tab (MeetingScreens.cpp), a child of the tab.
    static QObject *make(const MeetingTabServices &services, MeetingTabViewModel &tab);
    ~MeetingReviewViewModel() override;

    bool isTranscription() const { return transcription_; }
    QString title() const { return title_; }
    QString subtitle() const { return subtitle_; }
    bool copied() const { return copied_; }
    QString copyText() const;
    QString copyIcon() const;
    EmailStatus emailStatus() const { return emailStatus_; }
    bool emailVisible() const { return transcription_ || notes_.has_value(); }
    QString emailText() const;
    QString emailIcon() const;
    bool emailEnabled() const { return emailStatus_ != EmailStatus::Sending; }
    QString emailHelp() const;
    QString saveError() const;
    int keptAudioCount() const { return keptAudioCount_; }
    QString keptAudioTitle() const;
    QString keptAudioNote() const;
    QString keptAudioAction() const;
    bool keptAudioBusy() const { return keptAudioBusy_; }
    NotesState notesState() const { return notesState_; }
    QString notesError() const;
    QVariantMap notes() const { return notesMap_; }
    QVariantList notesSections() const;
    bool notesOutdated() const;
    bool notesCut() const;
    // The whole notes as text (MeetingNotes::markdown), for reading what is not drawn in place.
    Q_INVOKABLE QString notesText() const;
    QString refinePrompt() const { return refinePrompt_; }
    void setRefinePrompt(const QString &prompt);
    QString userNotesText() const { return userNotesText_; }
    bool transcriptExpanded() const;
    QString lineCountText() const;
    QString flowingText() const { return flowingText_; }
    LiveSegmentListModel *segments() const { return segments_; }
    bool showRecipientsCard() const { return !transcription_ && notes_.has_value(); }
    bool recipientsOpen() const { return recipientsOpen_; }
    QString recipientsSummary() const;
    QString accountEmail() const;
    bool showHideMyEmailNote() const;
    QStringList recipients() const { return recipients_; }
    QString newRecipient() const { return newRecipient_; }
    void setNewRecipient(const QString &text);
    bool canAddRecipient() const { return newRecipient_.contains(u'@'); }
    BottomSlot bottomSlot() const { return bottomSlot_; }
    QString countdownText() const;
    bool notesCardShown() const { return notesCardShown_; }
    bool transcriptCardShown() const { return transcriptCardShown_; }

    Q_INVOKABLE void copy();
    Q_INVOKABLE void exportReview();
    Q_INVOKABLE void email();
    // Closes the review. A review whose file is not saved is written once more first, and
    // stays (saying so) while it still cannot be: closing it would lose the meeting.
    Q_INVOKABLE void done();
    Q_INVOKABLE void submitRefinement();
    Q_INVOKABLE void makeNotes();
    Q_INVOKABLE void toggleTranscript();
    Q_INVOKABLE void toggleBookmark(int segmentIndex);
    Q_INVOKABLE void toggleRecipients();
    Q_INVOKABLE void addRecipient();
    Q_INVOKABLE void removeRecipient(const QString &address);
    Q_INVOKABLE void saveRecipientsAsDefault();
    Q_INVOKABLE void cancelAutoSend();
    // "Transcribe again": the kept audio of the finished recording, through the engine.
    Q_INVOKABLE void transcribeAgain();
    // The review screen came on screen: its notes card comes in after notesRevealDelayMs and
    // its transcript card after transcriptRevealDelayMs; both at once with reduce motion on.
    // Each showing of the screen plays it again; a reveal still pending from an earlier
    // showing is dropped.
    Q_INVOKABLE void revealCards(bool reduceMotion);
    // Width of writing bar `index` (0 to 3) in a card of `availableWidth`.
    Q_INVOKABLE static double barWidth(int index, double availableWidth);

    // --- Rules, public for tests -------------------------------------------------------------
    static QString reviewTitle(const std::optional<EnhancedMeetingNotes> &notes, const QString &subject, MeetingMode mode);
    static QString reviewSubtitle(const QString &elapsed, MeetingMode mode, int speakerCount);
    // The subject lower-cased with "_" for spaces + ".md", made a name any folder can hold
    // (MeetingFile::exportFileName); "meeting_notes.md" or "transcript.md" without one.
    static QString exportFileName(const QString &subject, MeetingMode mode);
    static QString summaryOf(const QString &account, int extraCount);
    static bool isHideMyEmailAccount(const QString &account);
    static NotesState notesStateOf(bool wrappingUp, bool enhancing, bool hasNotes);
    static BottomSlot bottomSlotOf(qint64 countdown, bool cancelled, bool completed);
    static QVariantMap notesToMap(const EnhancedMeetingNotes &notes);

signals:
    void reviewChanged();
    void lineCountChanged(); // every row added or removed, late chunks included
    void copiedChanged();
    void emailChanged();
    void notesChanged();
    void refinePromptChanged();
    void transcriptChanged();
    void recipientsChanged();
    void newRecipientChanged();
    void autoSendChanged();
    void revealChanged();
    void saveErrorChanged();
    void keptAudioChanged();

private:
    void syncFromEngine();
    void finishEmail(bool sent);
    void setOwnSaveError(const QString &error);
    QString account() const;

    Services services_;
    QPointer<MeetingSessionEngine> engine_;
    LiveSegmentListModel *segments_;

    // Mirrors of the engine, compared to emit only what changed.
    std::optional<QDateTime> reviewStart_; // the recording under review; a new one starts afresh
    bool transcription_ = false;
    QString title_;
    QString subtitle_;
    QString emailHelp_;
    std::optional<EnhancedMeetingNotes> notes_;
    QVariantMap notesMap_;
    NotesState notesState_ = NotesState::MakeNotes;
    QString userNotesText_;
    QString flowingText_;
    int lineCount_ = 0;
    QStringList recipients_;
    BottomSlot bottomSlot_ = BottomSlot::None;
    qint64 countdown_ = 0;
    bool engineSaveFailed_ = false;
    bool doneRefused_ = false;     // Done found the file still unwritable: the review stays
    bool enhancing_ = false;
    bool notesAsked_ = false;    // "Make notes" was pressed; its request not ended yet
    bool notesFailed_ = false;   // the last one ended without notes
    int transcribedLines_ = 0;     // lines with their text (not kept audio)
    std::optional<int> linesInNotes_; // of those, when the notes now shown were asked for
    int keptAudioCount_ = 0;
    bool keptAudioBusy_ = false;

    // View state.
    bool copied_ = false;
    EmailStatus emailStatus_ = EmailStatus::Idle;
    bool transcriptToggled_ = false;
    bool recipientsOpen_ = false;
    QString newRecipient_;
    QString refinePrompt_;
    bool notesCardShown_ = false;
    bool transcriptCardShown_ = false;
    int revealRound_ = 0; // which showing of the screen the pending reveals belong to
    QString ownSaveError_;          // an export's or the default recipients'
    bool keptRetryFailed_ = false;  // the last try left audio untranscribed
};
