#pragma once

#include "MeetingTextLayout.h"
#include "MeetingTypes.h"

#include <QString>
#include <QStringView>

#include <optional>

// The notes a markdown meeting file holds (MeetingFile.h), read back: the notes made for it, its
// title, and the user's own notes.

namespace MeetingLibrary {

// The notes sections and title of a markdown meeting text. Lines of the user's own notes (from
// "## My Notes" to the transcript heading) are never headings: a "# " or "## " line typed there
// neither retitles the meeting nor opens a section.
std::optional<EnhancedMeetingNotes> parseNotesSections(QStringView text);

} // namespace MeetingLibrary

namespace MeetingLibrary::files {

// The notes of a markdown meeting text laid out as `layout` (parseNotesSections).
std::optional<EnhancedMeetingNotes> notesIn(QStringView text, const MeetingTextLayout &layout);

// The user's own notes of a markdown meeting text: the lines under its "## My Notes" heading
// (MeetingTextLayout), trimmed. Files of older versions have them in the metadata block too, which wins.
QString userNotesIn(QStringView text, const MeetingTextLayout &layout);

} // namespace MeetingLibrary::files
