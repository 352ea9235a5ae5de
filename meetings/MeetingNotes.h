#pragma once

#include "MeetingFile.h"
#include "MeetingNotesModelClient.h"
#include "MeetingTypes.h"
#include "SerialQueue.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

// Meeting notes written by a language model: the prompts, the reading of the model's answer
// into EnhancedMeetingNotes, their markdown form and their insertion into a saved meeting file.
//
// The model answers in a line format ("TITLE: ...", "SUMMARY:", "KEY DECISIONS:", "- item", any
// further capitalised "HEADER:" as an extra section). An answer that gives neither a summary
// nor a single item is no notes at all: the request counts as failed (logged, nothing
// published, nothing sent).
namespace MeetingNotes {

// Which of the two notes prompts: the meeting just recorded, or a saved one.
enum class Target { finishedMeeting, savedMeeting };

// The system instruction of a notes request: the prompt, the template's sentence, the
// profession paragraph (`profession` as stored, possibly empty) and the closing line.
QString systemInstruction(Target target, MeetingTemplate meetingTemplate, const QString &profession);

// The transcript, followed by the user's own notes when there are any, as the meeting keeps
// them (MeetingFile::keptUserNotes: trimmed, at most MeetingFile::maxUserNotesChars).
QString userMessage(const QString &transcript, const QString &userNotes);

// The notes as the refine request shows them to the model.
QString renderForRefine(const EnhancedMeetingNotes &notes);
QString refineUserMessage(const QString &instruction, const EnhancedMeetingNotes &notes, const QString &transcript);

// Reads a model's answer; the title falls back to `fallbackTitle` (the meeting's subject).
// Never fails. What the answer gives is cut as outside text is (OutsideTextLimits): the title
// and the extra sections' headings to a line, the summary and each item to the part a window
// shows in place, each with "…" after a cut.
EnhancedMeetingNotes parse(const QString &answer, const QString &fallbackTitle);

// A summary or at least one item in any list or extra section.
bool hasContent(const EnhancedMeetingNotes &notes);

// "## Summary", "## Key Decisions", "## Action Items" (as "- [ ] " boxes), "## Discussion
// Points", "## Follow-ups" and every extra section, each only when it holds something. The
// title is not written; empty notes give "".
QString markdown(const EnhancedMeetingNotes &notes);

// A saved meeting's text with its old notes replaced by `notes`. The notes area is what comes
// before the first "## My Notes", "## Transcript" or metadata line: only there are the old
// notes sections removed (with everything up to that line), and the new ones go in right before
// it, or at the end when the file has none of them. The user's notes and the transcript are
// never touched, whatever headings they hold. The title line ("# ...") of the notes area
// becomes the notes' title (on one line) when they have one.
QString withNotes(const QString &fileText, const EnhancedMeetingNotes &notes);

// The requests. Each blocks on the network (run it in a task) and logs its own lines.
class Writer final
{
public:
    explicit Writer(MeetingNotesModelClient model = MeetingNotesModelClient()) : model_(std::move(model)) {}

    // Notes for the meeting just recorded: its transcript (MeetingFile::transcriptText), the
    // user's notes typed during it, its template and subject. Logs
    // "[Murmo] ERROR: Enhanced summarize failed — ..." when it gives nothing.
    std::optional<EnhancedMeetingNotes> forFinishedMeeting(const QString &transcript, const QString &userNotes,
                                                           MeetingTemplate meetingTemplate,
                                                           const QString &subject) const;

    // `notes` changed as the user asked; `transcript` is the meeting's text.
    std::optional<EnhancedMeetingNotes> refine(const QString &instruction, const EnhancedMeetingNotes &notes,
                                               const QString &transcript, const QString &subject) const;

    // Notes for a saved meeting from its whole file text; no template means `general`.
    std::optional<EnhancedMeetingNotes> forSavedMeeting(const QString &content,
                                                        std::optional<MeetingTemplate> meetingTemplate,
                                                        const QString &subject) const;

private:
    MeetingNotesModelClient model_;
};

// Main thread. Asks for the notes of a meeting that has just stopped (in a task) and hands them
// to `done` on the main thread, nothing when the request failed; nothing at all happens when
// `context` is gone by then. After a successful `done` (which publishes the notes, re-saves
// the meeting's file and starts the e-mail countdown) it logs
// "[Murmo] Enhanced meeting notes generated: <title>".
void requestForFinishedMeeting(const MeetingRecord &record, const QObject *context,
                               std::function<void(std::optional<EnhancedMeetingNotes>)> done,
                               std::function<Writer()> makeWriter = [] { return Writer(); });

// Writes `notes` into the saved meeting `fileName` of `directory` (withNotes), atomically, as a
// job of `writer`: off the calling thread, one write at a time in the order asked, so a later
// save of the same file is never overtaken. Logs "[Murmo] Saved summary to past meeting:
// <fileName>" once written, then calls `saved(true)` on the main thread, unless `context` is
// gone by then. A file that cannot be read as UTF-8, a name that is not a plain file name and a
// failed write change nothing, log "[Murmo] ERROR: Summary not saved to past meeting:
// <fileName>" and give `saved(false)`. The end of the program (Tasks::shutDown) waits for the
// writes asked before it (MeetingLibrary::rewritePastMeeting).
void saveToPastMeeting(SerialQueue &writer, const QString &directory, const QString &fileName,
                       const EnhancedMeetingNotes &notes, const QObject *context,
                       std::function<void(bool written)> saved);

} // namespace MeetingNotes
