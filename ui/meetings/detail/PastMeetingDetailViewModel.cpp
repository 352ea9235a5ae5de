#include "PastMeetingDetailViewModel.h"

#include "AtomicFile.h"
#include "MeetingEngine.h"
#include "MeetingFile.h"
#include "MeetingFileReader.h"
#include "MeetingNotes.h"
#include "MeetingRecipients.h"
#include "MeetingReviewViewModel.h"
#include "MeetingTabViewModel.h"
#include "MeetingTexts.h"
#include "Notifications.h"
#include "SpacesAndTabs.h"
#include "Tasks.h"

#include <QPointer>

using namespace Qt::StringLiterals;

namespace {

// Blanks and tabs, not line breaks: the rule of the focus and recipient fields.
QString trimBlanks(const QString &text)
{
    return trimSpacesAndTabs(text);
}

} // namespace

PastMeetingDetailViewModel::PastMeetingDetailViewModel(const MeetingTabServices &services, MeetingTabViewModel &tab,
                                                       QObject *parent)
    : QObject(parent), services_(services), tab_(tab), transcript_(new PastTranscriptListModel(this))
{
    connect(&tab_, &MeetingTabViewModel::selectedMeetingChanged, this, [this] {
        // Another meeting (or none): the screen's state starts afresh. Work started on the
        // meeting shown before still ends in the engine (notes reach their file), but its
        // outcome is no longer this screen's.
        ++visit_;
        if (generating_) {
            generating_ = false;
            emit generatingChanged();
        }
        setEmailStatus(EmailStatus::Idle);
        if (copied_) {
            copied_ = false;
            emit copiedChanged();
        }
        showRecipients_ = false;
        confirmDelete_ = false;
        setSaveError(QString());
        keptRetryFailed_ = false;
        notesOutdated_ = false;
        showTranscript_ = false;
        newRecipient_.clear();
        focus_.clear();
        emit showRecipientsChanged();
        emit confirmDeleteChanged();
        emit transcriptExpandedChanged();
        emit newRecipientChanged();
        emit focusInstructionChanged();
        recipients_ = services_.engine->meetingEmailRecipients();
        emit recipientsChanged();
        if (tab_.selectedMeeting())
            setMeeting(*tab_.selectedMeeting());
    });
    recipients_ = services_.engine->meetingEmailRecipients();
    // The screen follows its meeting's file: notes stored in it (from this screen, one of an
    // earlier visit, or the review) are read again, and notes being written for it show their
    // progress whoever asked.
    connect(services_.engine, &MeetingEngine::pastMeetingSaved, this, [this](const QString &id) {
        if (id == meeting_.id)
            reloadMeeting(true);
    });
    connect(services_.engine, &MeetingEngine::pastMeetingNotesChanged, this, [this](const QString &id) {
        if (id == meeting_.id)
            emit generatingChanged();
    });
    connect(services_.engine, &MeetingEngine::keptAudioRetryChanged, this, [this](const QString &id) {
        if (id == meeting_.id)
            emit keptAudioChanged();
    });
    if (tab_.selectedMeeting())
        setMeeting(*tab_.selectedMeeting());
}

bool PastMeetingDetailViewModel::isGenerating() const
{
    return generating_ || (!meeting_.id.isEmpty() && services_.engine->isWritingNotesFor(meeting_.id));
}

// A meeting read whole, with its transcript rows made, ready to show.
struct PastMeetingDetailViewModel::Loaded
{
    std::optional<PastMeeting> meeting;
    std::vector<PastTranscriptListModel::Row> rows;
};

void PastMeetingDetailViewModel::setMeeting(const PastMeeting &listed)
{
    // The list holds what it shows, which is on screen at once; the screen shows the meeting
    // whole, as its file now is, once the task has read it.
    const bool hadNotes = notes_.has_value();
    meeting_ = listed;
    notes_ = meeting_.enhancedNotes;
    loading_ = true;
    transcript_->setRows({});
    keptAudioCount_ = 0; // the lines are not read yet
    emit meetingChanged();
    emit keptAudioChanged();
    emit emailStatusChanged(); // emailEnabled
    if (hadNotes != notes_.has_value())
        emit transcriptExpandedChanged();
    emit generatingChanged();
    read(listed.id);
}

void PastMeetingDetailViewModel::read(const QString &id)
{
    const quint64 read = ++reads_;
    reading_ = true;
    runTask(
        [reader = services_.engine->pastMeetingReader(), id] {
            Loaded loaded;
            if (Tasks::stopping())
                return loaded;
            std::vector<PastMeeting> whole = reader({id}, true);
            if (whole.empty() || Tasks::stopping())
                return loaded;
            loaded.rows = PastTranscriptListModel::rowsOf(whole.front());
            loaded.meeting = std::move(whole.front());
            return loaded;
        },
        this,
        [this, read, id](Loaded loaded) {
            if (read != reads_ || id != meeting_.id)
                return; // another meeting, or a newer read of this one
            reading_ = false;
            apply(std::move(loaded));
        });
}

void PastMeetingDetailViewModel::apply(Loaded loaded)
{
    const bool hadNotes = notes_.has_value();
    // A file gone or refused meanwhile leaves what the list held.
    if (loaded.meeting) {
        meeting_ = std::move(*loaded.meeting);
        notes_ = meeting_.enhancedNotes;
        transcript_->setRows(std::move(loaded.rows));
    }
    loading_ = false;
    QStringList texts;
    for (const PastMeetingSegment &segment : meeting_.segments)
        texts << segment.text;
    keptAudioCount_ = MeetingTexts::keptAudioCount(texts);
    emit meetingChanged();
    emit keptAudioChanged();
    emit emailStatusChanged(); // emailEnabled
    if (hadNotes != notes_.has_value())
        emit transcriptExpandedChanged();
}

void PastMeetingDetailViewModel::reloadMeeting(bool force)
{
    if (reading_ && !force)
        return; // the read under way gives the file as it is now
    for (const PastMeeting &listed : services_.engine->pastMeetings()) {
        if (listed.id == meeting_.id) {
            read(listed.id);
            return;
        }
    }
}

void PastMeetingDetailViewModel::appear()
{
    reloadMeeting();
    const QString account = services_.accountEmail().value_or(QString());
    if (account != account_) {
        account_ = account;
        emit accountChanged();
    }
}

void PastMeetingDetailViewModel::back() { tab_.returnToHistory(); }

QString PastMeetingDetailViewModel::title() const
{
    if (notes_ && !notes_->title.isEmpty())
        return notes_->title;
    return meeting_.displayTitle();
}

QString PastMeetingDetailViewModel::metaLine() const
{
    QStringList parts{meeting_.displayDate};
    if (!meeting_.duration.isEmpty())
        parts << meeting_.duration;
    if (meeting_.speakerCount >= 1)
        parts << QString::number(meeting_.speakerCount) + (meeting_.speakerCount == 1 ? u" speaker"_s : u" speakers"_s);
    if (meeting_.meetingTemplate)
        parts << MeetingTemplates::displayName(*meeting_.meetingTemplate);
    return parts.join(u" \u00B7 "_s);
}

QString PastMeetingDetailViewModel::headOnlyText() const
{
    if (!meeting_.headOnly)
        return {};
    // Only that much is read (a meeting file's bound): Copy puts what is shown on the clipboard,
    // Export copies the file itself.
    return u"This meeting\u2019s file is larger than %1 MB: only its first %1 MB are shown here, and Copy copies "
           u"only those. Export copies the whole file."_s.arg(MeetingLibrary::maxFileBytes / (1024 * 1024));
}

QString PastMeetingDetailViewModel::copyHelp() const
{
    if (!meeting_.headOnly)
        return {};
    return u"Copies the first %1 MB of this meeting\u2019s file, as shown here; Export copies all of it"_s.arg(
        MeetingLibrary::maxFileBytes / (1024 * 1024));
}

QString PastMeetingDetailViewModel::exportName() const
{
    return MeetingFile::exportFileName(meeting_.displayTitle(), u"Meeting.md"_s);
}

QString PastMeetingDetailViewModel::emailTitle() const
{
    switch (emailStatus_) {
    case EmailStatus::Idle: return u"Email"_s;
    case EmailStatus::Sending: return u"Sending\u2026"_s;
    case EmailStatus::Sent: return u"Sent"_s;
    case EmailStatus::Failed: return u"Try again"_s;
    }
    return {};
}

QString PastMeetingDetailViewModel::emailIcon() const
{
    switch (emailStatus_) {
    case EmailStatus::Sent: return u"checkmark"_s;
    case EmailStatus::Failed: return u"exclamationmark.triangle"_s;
    default: return u"envelope"_s;
    }
}

QString PastMeetingDetailViewModel::emailHelp() const
{
    return account_.isEmpty() ? u"Sign in to email the notes"_s : u"Sends to "_s + account_;
}

QVariantList PastMeetingDetailViewModel::notesSections() const
{
    return notes_ ? MeetingTexts::notesSections(*notes_) : QVariantList();
}

bool PastMeetingDetailViewModel::notesCut() const
{
    bool cut = false;
    if (notes_)
        MeetingTexts::notesSections(*notes_, &cut);
    return cut;
}

QString PastMeetingDetailViewModel::notesText() const
{
    return notes_ ? MeetingNotes::markdown(*notes_) : QString();
}

void PastMeetingDetailViewModel::setFocusInstruction(const QString &text)
{
    if (text == focus_)
        return;
    focus_ = text;
    emit focusInstructionChanged();
}

void PastMeetingDetailViewModel::setNewRecipient(const QString &text)
{
    if (text == newRecipient_)
        return;
    newRecipient_ = text;
    emit newRecipientChanged();
}

QString PastMeetingDetailViewModel::transcriptCount() const
{
    // While the file is read, the count the list stored.
    const auto count = loading_ ? qsizetype(meeting_.segmentCount) : qsizetype(meeting_.segments.size());
    return QString::number(count) + (count == 1 ? u" line"_s : u" lines"_s);
}

void PastMeetingDetailViewModel::copy()
{
    if (loading_)
        return; // the text is not read yet
    services_.setClipboardText(meeting_.content);
    copied_ = true;
    emit copiedChanged();
    // Each click resets on its own: two clicks 1 s apart show "Copy" again 0.5 s after the
    // second.
    services_.afterDelay(copiedMs, this, [this, visit = visit_] {
        if (!copied_ || visit != visit_)
            return;
        copied_ = false;
        emit copiedChanged();
    });
}

void PastMeetingDetailViewModel::exportContent()
{
    if (loading_)
        return; // the text is not read yet
    setSaveError(QString());
    QPointer<PastMeetingDetailViewModel> self(this);
    services_.chooseExportFile(exportName(), [self, id = meeting_.id](const QString &path) {
        // Written as the file is when the dialog closes; nothing once the screen shows another
        // meeting.
        if (path.isEmpty() || !self || self->meeting_.id != id)
            return;
        self->exportTo(path);
    });
}

bool PastMeetingDetailViewModel::exportTo(const QString &path)
{
    if (loading_ || path.isEmpty())
        return false;
    // The file itself when it was read from one: all of it, also the part of a file too
    // large to be shown whole.
    const bool written = meeting_.filePath.isEmpty() ? AtomicFile::write(path, meeting_.content.toUtf8())
                                                     : MeetingLibrary::copyMeetingFile(meeting_.filePath, path);
    if (written) {
        setSaveError(QString());
        return true;
    }
    setSaveError(MeetingTexts::exportFailed(path));
    return false;
}

void PastMeetingDetailViewModel::setSaveError(const QString &error)
{
    if (error == saveError_)
        return;
    saveError_ = error;
    emit saveErrorChanged();
}

void PastMeetingDetailViewModel::emailButtonTapped()
{
    if (loading_)
        return; // the notes to send are not read yet
    const QString account = services_.accountEmail().value_or(QString());
    if (account != account_) {
        account_ = account;
        emit accountChanged();
    }
    if (account.isEmpty()) {
        services_.post(Notifications::signInRequested);
        return;
    }
    showRecipients_ = !showRecipients_;
    emit showRecipientsChanged();
}

void PastMeetingDetailViewModel::requestDelete()
{
    confirmDelete_ = true;
    emit confirmDeleteChanged();
}

void PastMeetingDetailViewModel::deleteConfirmed()
{
    if (!confirmDelete_)
        return;
    confirmDelete_ = false;
    emit confirmDeleteChanged();
    setSaveError(QString());
    // Gone: the tab shows the history. Still there: this screen stays and says so.
    if (!tab_.deleteSelectedMeeting())
        setSaveError(MeetingTexts::deleteFailed());
}

void PastMeetingDetailViewModel::deleteCancelled()
{
    if (!confirmDelete_)
        return;
    confirmDelete_ = false;
    emit confirmDeleteChanged();
}

void PastMeetingDetailViewModel::generateNotes()
{
    if (isGenerating() || loading_)
        return;
    const QString instruction = trimBlanks(focus_);
    focus_.clear();
    emit focusInstructionChanged();
    generating_ = true;
    emit generatingChanged();
    setSaveError(QString());
    QPointer<PastMeetingDetailViewModel> self(this);
    const QString id = meeting_.id;
    services_.engine->writeNotesForPastMeeting(meeting_, instruction, [self, id, visit = visit_](std::optional<EnhancedMeetingNotes> notes, bool saved) {
        // The engine stored the notes already; only the screen's own state is left.
        if (!self)
            return;
        if (visit != self->visit_) {
            // Asked on an earlier visit: the screen shows them only by reading the file
            // again, when it shows that meeting now.
            if (notes && saved && self->meeting_.id == id)
                self->reloadMeeting(true);
            return;
        }
        self->generating_ = false;
        emit self->generatingChanged();
        if (self->meeting_.id != id)
            return;
        // Notes the file does not hold are not shown as the meeting's.
        if (!notes || !saved) {
            self->setSaveError(notes ? MeetingTexts::notesNotSaved() : MeetingTexts::notesNotWritten());
            return;
        }
        // Shown at once; the file, notes included, is read again for Copy and Export.
        self->notes_ = notes;
        self->notesOutdated_ = false;
        emit self->meetingChanged();
        emit self->transcriptExpandedChanged();
        self->reloadMeeting(true);
    });
}

bool PastMeetingDetailViewModel::addRecipient()
{
    const std::optional<QString> address =
        MeetingRecipients::toAdd(newRecipient_, recipients_, services_.accountEmail().value_or(QString()));
    if (!address)
        return false;
    recipients_ << *address;
    emit recipientsChanged();
    newRecipient_.clear();
    emit newRecipientChanged();
    return true;
}

void PastMeetingDetailViewModel::removeRecipient(const QString &address)
{
    if (recipients_.removeAll(address) > 0)
        emit recipientsChanged();
}

void PastMeetingDetailViewModel::saveRecipientsAsDefault()
{
    setSaveError(QString());
    QPointer<PastMeetingDetailViewModel> self(this);
    services_.engine->setMeetingEmailRecipients(recipients_, [self, visit = visit_](bool saved) {
        if (self && visit == self->visit_ && !saved)
            self->setSaveError(MeetingTexts::settingsNotSaved());
    });
}

void PastMeetingDetailViewModel::sendTapped()
{
    addRecipient();
    showRecipients_ = false;
    emit showRecipientsChanged();
    emailNotes();
}

void PastMeetingDetailViewModel::emailNotes()
{
    if (loading_)
        return;
    if (services_.accountEmail().value_or(QString()).isEmpty()) {
        services_.post(Notifications::signInRequested);
        return;
    }
    setEmailStatus(EmailStatus::Sending);
    QPointer<PastMeetingDetailViewModel> self(this);
    services_.engine->emailPastMeeting(meeting_, notes_, recipients_, [self, visit = visit_](bool sent) {
        if (!self || visit != self->visit_)
            return; // sent from another meeting's screen
        self->setEmailStatus(sent ? EmailStatus::Sent : EmailStatus::Failed);
        self->services_.afterDelay(emailStatusMs, self, [self, visit] {
            if (self && visit == self->visit_ && self->emailStatus_ != EmailStatus::Sending)
                self->setEmailStatus(EmailStatus::Idle);
        });
    });
}

void PastMeetingDetailViewModel::setEmailStatus(EmailStatus status)
{
    if (status == emailStatus_)
        return;
    emailStatus_ = status;
    emit emailStatusChanged();
}

void PastMeetingDetailViewModel::toggleTranscript()
{
    showTranscript_ = !showTranscript_;
    emit transcriptExpandedChanged();
}

QString PastMeetingDetailViewModel::keptAudioTitle() const { return MeetingTexts::keptAudioTitle(keptAudioCount_); }

QString PastMeetingDetailViewModel::keptAudioNote() const
{
    return MeetingTexts::keptAudioNote(keptAudioCount_, keptRetryFailed_);
}

QString PastMeetingDetailViewModel::keptAudioAction() const { return MeetingTexts::keptAudioAction(keptAudioBusy()); }

bool PastMeetingDetailViewModel::keptAudioBusy() const
{
    return !meeting_.id.isEmpty() && services_.engine->isTranscribingKeptAudio(meeting_.id);
}

void PastMeetingDetailViewModel::transcribeAgain()
{
    if (loading_ || keptAudioCount_ == 0 || keptAudioBusy())
        return;
    keptRetryFailed_ = false;
    emit keptAudioChanged();
    QPointer<PastMeetingDetailViewModel> self(this);
    // What comes back is in the file by then (pastMeetingSaved reads it again).
    services_.engine->transcribeKeptAudio(meeting_, [self, visit = visit_](KeptChunkAudio::Retry retry) {
        if (!self || visit != self->visit_)
            return;
        self->keptRetryFailed_ = retry.stillKept > 0;
        emit self->keptAudioChanged();
        // Notes made before these lines had text leave them out. The file is being read again
        // by now (pastMeetingSaved): the offer shows with what it holds.
        if (retry.transcribed > 0 && self->notes_) {
            self->notesOutdated_ = true;
            emit self->meetingChanged();
        }
    });
}

double PastMeetingDetailViewModel::barWidth(int index, double availableWidth)
{
    return MeetingReviewViewModel::barWidth(index, availableWidth);
}

QObject *makePastMeetingDetailViewModel(const MeetingTabServices &services, MeetingTabViewModel &tab)
{
    return new PastMeetingDetailViewModel(services, tab);
}
