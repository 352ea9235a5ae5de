#pragma once

#include "CallApp.h"
#include "MeetingTypes.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <optional>

// The words and small rules that the meetings tab's screens share, each in one place so that
// the list rows, the pill and the cards say the same thing everywhere. Pure functions.
namespace MeetingTexts {

// The display level of an RMS level: (20·log10(level) + 55) / 45 clamped to [0, 1]; 0 for a
// level of 0 or less and for NaN. −55 dB and lower show as 0, −10 dB and higher as 1.
double displayLevel(double level);
// The waveform's level: the larger display level of the microphone and the call audio.
double waveformLevel(double micLevel, double appLevel);

// The symbol of a saved meeting's tile: "waveform" for a transcription, else "sparkles" with
// notes, else "person.2" (also when no mode was recorded).
QString tileSymbol(const PastMeeting &meeting);
// "<date> · <duration> · N speakers": the duration only when not empty, the speakers only
// with `showCounts` and from 2 on.
QString metaLine(const PastMeeting &meeting, bool showCounts);

// The live banner's status: "Recording Zoom and your mic" once the call audio is attached,
// "Your mic now, Zoom when it plays sound" while it is wanted, else empty.
QString bannerStatus(std::optional<CallApp> attached, std::optional<CallApp> wanted);
// "Let others know you’re recording".
QString bannerReminder();

// 12-hour clock time ("3:30 PM") of the upcoming card, in the local time zone.
QString startTime(const QDateTime &time);

// The notes as the sections that MeetingNotesContent draws, in order: each a map with
// "title", "icon", "bullet" ("" for the summary, "dot" for a dot, else a symbol name),
// "text" (the summary), "items" (a string list), and "textMarkup" and "itemMarkups" (the heads
// of those texts, OutsideText::head, as notesMarkup gives them). Sections without content are
// left out; the title and the attendees are never among them.
// Long notes are drawn in part, as a window lays out all it draws at once: texts in order while
// the heads drawn stay under notesInPlaceChars and notesInPlaceRows; `cut` tells whether any
// text was left out (the whole notes are then read through "Show all").
inline constexpr qsizetype notesInPlaceChars = 6000;
inline constexpr int notesInPlaceRows = 60;
QVariantList notesSections(const EnhancedMeetingNotes &notes, bool *cut = nullptr);

// A text of the notes (a model's answer) as rich text for a TextEdit: every character escaped,
// so that no tag, entity or image of the answer ever takes effect; a "**bold**" pair of the
// answer's markdown becomes bold, an unpaired "**" stays as typed; line breaks are kept.
QString notesMarkup(const QString &text);

// --- A write that a page asked for and that failed -------------------------------------------------
// Said on the page until its next write works or another is asked for.
// "Could not save “notes.md” in /home/me/Documents": an export that wrote nothing.
QString exportFailed(const QString &path);
// "Could not delete this meeting."
QString deleteFailed();
// While recording: the meeting's copy on disk could not be written.
QString meetingNotKeptWhileRecording();
// "Could not save this meeting’s file.": the finished recording's.
QString meetingNotSaved();
// The same after Done, which keeps the review while its file cannot be written.
QString meetingKeptUntilSaved();
// "No notes came back. Try again later.": the model gave none.
QString notesNotWritten();
// "Could not save the notes in this meeting’s file."
QString notesNotSaved();
// "Couldn't save settings": the default recipients (the settings pages' own words).
QString settingsNotSaved();
// Calendar detection is on and no calendar was found (where they are read, as Settings →
// General says).
QString noCalendarFound();

// --- Audio kept untranscribed (KeptChunkAudio.h) -----------------------------------------------------
// How many transcript lines of `texts` are kept-audio lines.
int keptAudioCount(const QStringList &texts);
// "1 part was not transcribed", "3 parts were not transcribed".
QString keptAudioTitle(int count);
// "Its audio is kept with the meeting." ("Their" for more); after a try that failed: "The
// speech service did not answer. The audio is still kept."
QString keptAudioNote(int count, bool triedAndFailed);
// "Transcribe again", or "Transcribing…" while a try runs.
QString keptAudioAction(bool busy);

} // namespace MeetingTexts
