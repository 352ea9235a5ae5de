/*
 * Builds the messages that ask a language model for meeting notes, reads its plain-text answer
 * into structured notes and writes those into a meeting's Markdown file. The three Writer methods
 * share one path: compose system and user text, ask, parse, and give nothing when there is no
 * answer or no content in it. Three places use the same headings and must change together: what
 * parse reads, what renderForRefine sends back, and what markdown writes and withNotes later looks
 * for. Saving is a separate step that replaces the old notes in the file's text through a serial
 * queue and reports the result on the main thread.
 */
#include "MeetingNotes.h"

#include "AppLog.h"
#include "BlankTrim.h"
#include "Config.h"
#include "MeetingLibrary.h"
#include "OutsideTextLimits.h"
#include "ProfessionData.h"
#include "Tasks.h"

#include <QPointer>

#include <array>

using namespace Qt::StringLiterals;

namespace MeetingNotes {
namespace {

// Each blank-separated word with its first letter upper case and the rest lower case.
QString capitalisedWords(const QString &text)
{
    // Lowering everything first makes the loop touch only word starts. Only blanks start a word:
    // "FOLLOW-ON 2ND STEP" becomes "Follow-on 2nd Step", since the digit takes the place of the
    // first letter.
    QString out = text.toLower();
    bool wordStart = true;
    for (QChar &c : out) {
        if (c == u' ' || c == u'\t' || c == u'\n' || c == u'\r') {
            wordStart = true;
        } else if (wordStart) {
            c = c.toUpper();
            wordStart = false;
        }
    }
    return out;
}

// No items give an empty string, so the caller's heading stays with nothing under it.
QString listLines(const QStringList &items)
{
    QStringList lines;
    for (const QString &item : items)
        lines << u"- "_s + item;
    return lines.join(u'\n');
}

void appendSection(QString &out, const QString &heading, const QStringList &items, const QString &bullet)
{
    out += u"## "_s + heading + u"\n\n"_s;
    for (const QString &item : items)
        out += bullet + item + u'\n';
    // The closing blank line keeps the next heading, or the file text after the notes, apart from
    // this list.
    out += u'\n';
}

// Tells where earlier notes begin in a file. These are the fixed headings markdown() writes,
// matched as prefixes of a trimmed line; one renamed there but not here would leave the old notes
// in place beside the new ones.
bool startsNotesSection(const QString &line)
{
    static const std::array<QString, 5> headings = {u"## Summary"_s, u"## Key Decisions"_s, u"## Action Items"_s,
                                                    u"## Discussion Points"_s, u"## Follow-ups"_s};
    for (const QString &heading : headings)
        if (line.startsWith(heading))
            return true;
    return false;
}

// The first such line is where withNotes stops dropping and inserts the new notes.
bool endsNotesArea(const QString &line)
{
    return line.startsWith(u"## Transcript"_s) || line.startsWith(u"## My Notes"_s)
        || line.startsWith(u"<!-- MURMO_META"_s);
}

} // namespace

// Only the opening text depends on the target; template, profession and closing parts follow in
// the same order for both.
QString systemInstruction(Target target, MeetingTemplate meetingTemplate, const QString &profession)
{
    QString out = MeetingPrompts::text(target == Target::finishedMeeting ? "liveNotesInstruction"
                                                                         : "pastNotesInstruction");
    out += MeetingPrompts::templateInstruction(MeetingTemplates::rawValue(meetingTemplate));
    out += MeetingPrompts::text("professionOpening") + profession + MeetingPrompts::text("professionClosing");
    out += ProfessionData::forProfession(profession).smartRewritePrompt;
    out += MeetingPrompts::text("notesClosing");
    return out;
}

QString userMessage(const QString &transcript, const QString &userNotes)
{
    // As much of them as the meeting keeps (what its file holds).
    const QString notes = MeetingFile::keptUserNotes(userNotes);
    // Without notes the transcript goes alone, so the model sees no empty notes block.
    if (notes.isEmpty())
        return transcript;
    return transcript + MeetingPrompts::text("userNotesOpening") + notes + MeetingPrompts::text("userNotesClosing");
}

// Writes the notes in the layout parse() reads, so the model can answer in the same form. An
// additional section "Risks And Blockers" goes out as "RISKS AND BLOCKERS:", which parse turns
// back into the same heading.
QString renderForRefine(const EnhancedMeetingNotes &notes)
{
    QString out = u"TITLE: "_s + notes.title + u"\nSUMMARY:\n"_s + notes.summary + u"\nKEY DECISIONS:\n"_s
        + listLines(notes.keyDecisions) + u"\nACTION ITEMS:\n"_s + listLines(notes.actionItems)
        + u"\nDISCUSSION POINTS:\n"_s + listLines(notes.discussionPoints) + u"\nFOLLOW-UPS:\n"_s
        + listLines(notes.followUps);
    for (const EnhancedMeetingNotes::Section &section : notes.additionalSections)
        out += u'\n' + section.heading.toUpper() + u":\n"_s + listLines(section.items);
    return out;
}

QString refineUserMessage(const QString &instruction, const EnhancedMeetingNotes &notes, const QString &transcript)
{
    return MeetingPrompts::text("refineNotesOpening") + renderForRefine(notes)
        + MeetingPrompts::text("refineTranscriptOpening") + transcript
        + MeetingPrompts::text("refineInstructionOpening") + instruction;
}

// Walks the answer line by line, with the last heading seen deciding where a line goes. It never
// fails: an answer in another form gives notes with little more than a title, which hasContent
// then rejects.
EnhancedMeetingNotes parse(const QString &answer, const QString &fallbackTitle)
{
    // Lines under none (before the first heading) and skip (attendees) are ignored. With extra,
    // items go to the last additional section.
    enum class Current { none, skip, summary, keyDecisions, actionItems, discussionPoints, followUps, extra };
    // Looked up by the whole trimmed line, so "SUMMARY: we agreed" is not a heading.
    static const QHash<QString, Current> headers = {
        {u"SUMMARY:"_s, Current::summary},
        {u"KEY DECISIONS:"_s, Current::keyDecisions},
        {u"ACTION ITEMS:"_s, Current::actionItems},
        {u"DISCUSSION POINTS:"_s, Current::discussionPoints},
        {u"FOLLOW-UPS:"_s, Current::followUps},
        {u"FOLLOW UPS:"_s, Current::followUps},
    };

    EnhancedMeetingNotes notes;
    Current current = Current::none;
    for (const QStringView raw : QStringView(answer).split(u'\n')) {
        const QString line = trimBlanks(raw).toString();
        if (line.startsWith(u"TITLE:"_s)) {
            // The current section stays as it was: a title line neither opens nor closes one.
            notes.title = OutsideTextLimits::line(trimBlanks(QString(line).remove(u"TITLE:"_s)).toString());
            continue;
        }
        if (line.startsWith(u"ATTENDEES:"_s)) {
            current = Current::skip;
            continue;
        }
        // Must come before the upper-case test below, which would take "SUMMARY:" for an
        // additional section.
        if (const auto header = headers.constFind(line); header != headers.cend()) {
            current = *header;
            continue;
        }
        // Three characters are too few for a heading: "Q3:" is content.
        if (line.endsWith(u':') && line == line.toUpper() && line.size() >= 4) {
            // "RISKS AND BLOCKERS:" loses its colon and becomes "Risks And Blockers". The section
            // is added before current turns to extra, so back() further down has an element to
            // work on.
            notes.additionalSections.push_back(
                {OutsideTextLimits::line(capitalisedWords(trimBlanks(line.chopped(1)).toString())), {}});
            current = Current::extra;
            continue;
        }
        if (line.isEmpty())
            continue;

        if (current == Current::summary) {
            // Lines are joined with one blank, paragraphs included. The length is tested before
            // adding, so the last line may overshoot the limit; the cut after the loop trims that.
            if (notes.summary.size() <= OutsideTextLimits::inPlaceChars)
                notes.summary += (notes.summary.isEmpty() ? QString() : u" "_s) + line;
            continue;
        }
        if (current == Current::none || current == Current::skip)
            continue;
        // Text without a bullet is dropped here, as is "- None", which stands for an empty
        // section.
        if (!line.startsWith(u"- "_s) || line == u"- None"_s)
            continue;
        const QString item = OutsideTextLimits::cut(line.mid(2), OutsideTextLimits::inPlaceChars);
        switch (current) {
        case Current::keyDecisions: notes.keyDecisions << item; break;
        case Current::actionItems: notes.actionItems << item; break;
        case Current::discussionPoints: notes.discussionPoints << item; break;
        case Current::followUps: notes.followUps << item; break;
        case Current::extra: notes.additionalSections.back().items << item; break;
        default: break;
        }
    }

    if (notes.title.isEmpty())
        notes.title = fallbackTitle;
    notes.summary = OutsideTextLimits::cut(notes.summary, OutsideTextLimits::inPlaceChars);
    // A heading followed by nothing, or only by "- None", leaves no section behind.
    std::erase_if(notes.additionalSections, [](const auto &section) { return section.items.isEmpty(); });
    return notes;
}

// The title does not count, since parse fills it from the fallback even when the answer held
// nothing.
bool hasContent(const EnhancedMeetingNotes &notes)
{
    if (!notes.summary.isEmpty() || !notes.keyDecisions.isEmpty() || !notes.actionItems.isEmpty()
        || !notes.discussionPoints.isEmpty() || !notes.followUps.isEmpty())
        return true;
    for (const EnhancedMeetingNotes::Section &section : notes.additionalSections)
        if (!section.items.isEmpty())
            return true;
    return false;
}

// Leaves out the title, which withNotes puts in the file's own title line. Action items become
// unticked checkboxes.
QString markdown(const EnhancedMeetingNotes &notes)
{
    QString out;
    if (!notes.summary.isEmpty())
        out += u"## Summary\n\n"_s + notes.summary + u"\n\n"_s;
    if (!notes.keyDecisions.isEmpty())
        appendSection(out, u"Key Decisions"_s, notes.keyDecisions, u"- "_s);
    if (!notes.actionItems.isEmpty())
        appendSection(out, u"Action Items"_s, notes.actionItems, u"- [ ] "_s);
    if (!notes.discussionPoints.isEmpty())
        appendSection(out, u"Discussion Points"_s, notes.discussionPoints, u"- "_s);
    if (!notes.followUps.isEmpty())
        appendSection(out, u"Follow-ups"_s, notes.followUps, u"- "_s);
    for (const EnhancedMeetingNotes::Section &section : notes.additionalSections)
        appendSection(out, section.heading, section.items, u"- "_s);
    return out;
}

// Gives the file's text with earlier notes replaced. From "# Old", "## Summary", "x", "##
// Transcript", the first and last lines are kept, the new notes go in at index 1, and "# Old"
// takes the new title.
QString withNotes(const QString &fileText, const EnhancedMeetingNotes &notes)
{
    const QStringList lines = fileText.split(u'\n');
    QStringList kept;
    // Both count in kept, not in lines, because dropped lines shift the positions; -1 means not
    // found yet.
    qsizetype insertAt = -1;
    qsizetype titleAt = -1;
    bool dropping = false;
    for (const QString &line : lines) {
        const QString trimmed = trimBlanks(line).toString();
        if (insertAt < 0 && titleAt < 0 && !dropping && line.startsWith(u"# "_s))
            titleAt = kept.size();
        if (insertAt < 0 && endsNotesArea(trimmed)) {
            // From here on everything is the user's notes, the transcript or the metadata.
            insertAt = kept.size();
            // Ends the old notes, so this line itself is kept.
            dropping = false;
        }
        // Tested only before the insertion point: a "## Summary" typed in the user's notes stays.
        // Dropping then runs on through headings not in the list, which takes additional sections
        // too.
        if (insertAt < 0 && startsNotesSection(trimmed)) {
            dropping = true;
            continue;
        }
        if (!dropping)
            kept << line;
    }
    // With no such heading in the file the notes go at its end.
    if (insertAt < 0)
        insertAt = kept.size();
    // The lists show the file's title line: it becomes the notes' title, on one line.
    if (titleAt >= 0 && !notes.title.trimmed().isEmpty()) {
        QString title = notes.title;
        title.replace(u'\r', u' ').replace(u'\n', u' ');
        kept[titleAt] = u"# "_s + title;
    }
    const QStringList notesLines = markdown(notes).split(u'\n');
    // The growing offset keeps the lines in order; inserting each at insertAt would reverse them.
    for (qsizetype i = 0; i < notesLines.size(); ++i)
        kept.insert(insertAt + i, notesLines[i]);
    return kept.join(u'\n');
}

namespace {

// Asks the model and parses its answer into notes. No answer, or an answer without a summary
// or any item, logs `failure` as an error (with `noAnswerDetail` when nothing came back) and
// gives nothing.
std::optional<EnhancedMeetingNotes> askForNotes(const MeetingNotesModelClient &model, const QString &system, const QString &user,
                                                const QString &subject, const QString &failure,
                                                const QString &noAnswerDetail = {})
{
    const std::optional<QString> answer = model.ask(system, user);
    if (!answer) {
        appLog(u"[Murmo] ERROR: "_s + failure + noAnswerDetail);
        return std::nullopt;
    }
    // The meeting's subject serves as title when the answer has none.
    EnhancedMeetingNotes notes = parse(*answer, subject);
    if (!hasContent(notes)) {
        appLog(u"[Murmo] ERROR: "_s + failure + u" — the answer held no notes"_s);
        return std::nullopt;
    }
    return notes;
}

} // namespace

std::optional<EnhancedMeetingNotes> Writer::forFinishedMeeting(const QString &transcript, const QString &userNotes,
                                                               MeetingTemplate meetingTemplate,
                                                               const QString &subject) const
{
    const QString system = systemInstruction(Target::finishedMeeting, meetingTemplate, Config::shared().profession());
    return askForNotes(model_, system, userMessage(transcript, userNotes), subject,
                       u"Enhanced summarize failed"_s, u" — no API keys or both APIs failed"_s);
}

// Uses its own fixed instruction, without template or profession. On failure the caller's notes
// are unchanged.
std::optional<EnhancedMeetingNotes> Writer::refine(const QString &instruction, const EnhancedMeetingNotes &notes,
                                                   const QString &transcript, const QString &subject) const
{
    std::optional<EnhancedMeetingNotes> refined =
        askForNotes(model_, MeetingPrompts::text("refineInstruction"), refineUserMessage(instruction, notes, transcript),
                    subject, u"Refine summary failed"_s);
    if (refined)
        appLog(u"[Murmo] Refined meeting notes: '"_s + instruction + u"' → "_s + refined->title);
    return refined;
}

std::optional<EnhancedMeetingNotes> Writer::forSavedMeeting(const QString &content,
                                                            std::optional<MeetingTemplate> meetingTemplate,
                                                            const QString &subject) const
{
    // A meeting without a template is treated as general.
    const QString system = systemInstruction(Target::savedMeeting, meetingTemplate.value_or(MeetingTemplate::general),
                                             Config::shared().profession());
    std::optional<EnhancedMeetingNotes> notes =
        askForNotes(model_, system, content, subject, u"Enhanced summarize for past meeting failed"_s);
    if (notes)
        appLog(u"[Murmo] Enhanced notes for past meeting: "_s + notes->title);
    return notes;
}

void requestForFinishedMeeting(const MeetingRecord &record, const QObject *context,
                               std::function<void(std::optional<EnhancedMeetingNotes>)> done,
                               std::function<Writer()> makeWriter)
{
    // Everything the request needs is read here, on the main thread.
    const QString transcript = MeetingFile::transcriptText(record);
    // Copied because the task may run after the caller's record is gone.
    const QString userNotes = record.userNotes;
    const MeetingTemplate meetingTemplate = record.meetingTemplate;
    const QString subject = record.subject;
    runTask([=] { return makeWriter().forFinishedMeeting(transcript, userNotes, meetingTemplate, subject); }, context,
            [done = std::move(done)](std::optional<EnhancedMeetingNotes> notes) {
                // Called on failure too, with nothing in it. It gets a copy, as the title is still
                // needed for the log line.
                done(notes);
                if (notes)
                    appLog(u"[Murmo] Enhanced meeting notes generated: "_s + notes->title);
            });
}

void saveToPastMeeting(SerialQueue &writer, const QString &directory, const QString &fileName,
                       const EnhancedMeetingNotes &notes, const QObject *context,
                       std::function<void(bool written)> saved)
{
    // Becomes null when the context is destroyed. The file is still written and the result logged;
    // only the callback is dropped.
    QPointer<const QObject> guard(context);
    MeetingLibrary::rewritePastMeeting(
        writer, directory, fileName,
        [notes](const QString &text) -> std::optional<QString> { return withNotes(text, notes); },
        [fileName, guard, saved = std::move(saved)](bool written) {
            if (written)
                appLog(u"[Murmo] Saved summary to past meeting: "_s + fileName);
            else
                appLog(u"[Murmo] ERROR: Summary not saved to past meeting: "_s + fileName);
            // The guard is tested on the main thread, right before the call, not when the write
            // ends. A null context from the start also means no callback.
            Tasks::onMain([guard, saved, written] {
                if (guard && saved)
                    saved(written);
            }, true);
        });
}

} // namespace MeetingNotes
