/*
 * Reads the notes in a markdown meeting text back into their structure. notesIn() walks the lines
 * once, remembering which section is open, and files each line by it. The layout marks the range
 * of the user's own notes, which notesIn() skips and userNotesIn() extracts; its values are
 * offsets, so it must have been found in the very text passed with it.
 */
#include "MeetingNotesSections.h"

#include "BlankTrim.h"
#include "MeetingFileVersion.h"

#include <array>

using namespace Qt::StringLiterals;

namespace {

// notesIn() picks its section by position here, so a changed order would file items under the
// wrong heading.
const std::array<QString, 5> kNotesHeadings = {
    u"## Summary"_s, u"## Key Decisions"_s, u"## Action Items"_s, u"## Discussion Points"_s, u"## Follow-ups"_s,
};

// Whether one of the five notes headings occurs anywhere in the text (one pass over "## ").
bool containsNotesHeading(QStringView text)
{
    // Only an early exit: it also matches inside a line, as in "### Summary", which notesIn() does
    // not take for a heading. A text with a title and extra sections but none of the five headings
    // yields no notes.
    for (qsizetype at = text.indexOf(u'#'); at >= 0; at = text.indexOf(u'#', at + 1)) {
        const QStringView rest = text.sliced(at);
        for (const QString &heading : kNotesHeadings) {
            if (rest.startsWith(heading))
                return true;
        }
    }
    return false;
}

} // namespace

namespace MeetingLibrary::files {

std::optional<EnhancedMeetingNotes> notesIn(QStringView text, const MeetingTextLayout &layout)
{
    if (!containsNotesHeading(text))
        return std::nullopt;

    enum class Section { none, summary, keyDecisions, actionItems, discussionPoints, followUps, additional };
    EnhancedMeetingNotes notes;
    Section current = Section::none;
    forEachLine(text, [&](QStringView raw) {
        const qsizetype at = offsetIn(text, raw);
        if (at >= layout.userNotesBegin && at < layout.userNotesEnd) {
            // Closes the section open before the user's notes, so that items after them are not
            // added to it.
            current = Section::none;
            return true;
        }
        const QStringView line = trimBlanks(raw);
        if (line.startsWith(u"# "_s)) {
            notes.title = line.sliced(2).toString();
        } else if (line == kNotesHeadings[0]) {
            current = Section::summary;
        } else if (line == kNotesHeadings[1]) {
            current = Section::keyDecisions;
        } else if (line == kNotesHeadings[2]) {
            current = Section::actionItems;
        } else if (line == kNotesHeadings[3]) {
            current = Section::discussionPoints;
        } else if (line == kNotesHeadings[4]) {
            current = Section::followUps;
        } else if (line == u"## My Notes"_s || line == u"## Transcript"_s || line.startsWith(kOpenMarker)) {
            // These must be tested before the general "## " case below, which would turn them into
            // extra sections.
            current = Section::none;
        } else if (line.startsWith(u"## "_s)) {
            notes.additionalSections.push_back({line.sliced(3).toString(), {}});
            current = Section::additional;
        } else if (line.isEmpty()) {
        } else {
            const bool item = line.startsWith(u"- "_s);
            switch (current) {
            case Section::summary:
                // Blank lines are skipped, so the lines "A", "" and "B" become the summary "A B".
                if (!notes.summary.isEmpty())
                    notes.summary += u' ';
                notes.summary += line;
                break;
            case Section::keyDecisions:
                if (item)
                    notes.keyDecisions << line.sliced(2).toString();
                break;
            case Section::discussionPoints:
                if (item)
                    notes.discussionPoints << line.sliced(2).toString();
                break;
            case Section::followUps:
                if (item)
                    notes.followUps << line.sliced(2).toString();
                break;
            case Section::actionItems:
                // The box is tested first because it also begins with "- ": "- [ ] Call" gives
                // "Call", not "[ ] Call".
                if (line.startsWith(u"- [ ] "_s))
                    notes.actionItems << line.sliced(6).toString();
                else if (item)
                    notes.actionItems << line.sliced(2).toString();
                break;
            case Section::additional:
                // back() exists here: this section is entered only right after a push_back, and
                // empty sections are erased only after the walk.
                if (item)
                    notes.additionalSections.back().items << line.sliced(2).toString();
                break;
            case Section::none:
                break;
            }
        }
        return true;
    });
    // Noted before the erasing, so an extra heading without items still makes the result notes
    // rather than nothing.
    const bool opened = !notes.additionalSections.empty();
    std::erase_if(notes.additionalSections, [](const EnhancedMeetingNotes::Section &s) { return s.items.isEmpty(); });
    if (notes.summary.isEmpty() && notes.keyDecisions.isEmpty() && notes.actionItems.isEmpty()
        && notes.discussionPoints.isEmpty() && notes.followUps.isEmpty() && !opened)
        return std::nullopt;
    return notes;
}

QString userNotesIn(QStringView text, const MeetingTextLayout &layout)
{
    if (layout.userNotesBegin < 0)
        return {};
    // The range starts at the heading, which is left out: with the range 100 to 150 and the line
    // break at 111, the 38 characters from 112 on are taken.
    const qsizetype lineEnd = text.indexOf(u'\n', layout.userNotesBegin);
    if (lineEnd < 0 || lineEnd >= layout.userNotesEnd)
        return {};
    return text.sliced(lineEnd + 1, layout.userNotesEnd - lineEnd - 1).trimmed().toString();
}

} // namespace MeetingLibrary::files

namespace MeetingLibrary {

using namespace files;

std::optional<EnhancedMeetingNotes> parseNotesSections(QStringView text)
{
    return notesIn(text, findLayout(text));
}

} // namespace MeetingLibrary
