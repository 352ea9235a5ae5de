#pragma once

#include "MeetingTextLayout.h"
#include "MeetingTypes.h"

#include <QStringView>

#include <vector>

// The transcript lines of a meeting file (MeetingFile.h), read back, and the filter of the lines
// that hold what was said and noted.

namespace MeetingLibrary {

// Transcript lines ("[m:ss] name: text" or "**[m:ss] name:** text", with or without the
// bookmark star) of the whole text, in order.
std::vector<PastMeetingSegment> parseTranscriptLines(QStringView text);

// The part of a markdown meeting text that holds its transcript: after the last
// "## Transcript" line before the metadata block (the whole text before the block when
// there is no such line).
QStringView transcriptSection(QStringView text);

// The content-line filter used to strip a meeting text down to what was said and noted.
// `insideMetadata` is kept by the caller across the lines of one text, starting false.
bool isMeetingContentLine(QStringView line, bool &insideMetadata);

} // namespace MeetingLibrary

namespace MeetingLibrary::files {

// The transcript lines' part of a markdown meeting text laid out as `layout`.
QStringView transcriptIn(QStringView text, const MeetingTextLayout &layout);

} // namespace MeetingLibrary::files
