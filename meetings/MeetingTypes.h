#pragma once

#include <QDateTime>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <array>
#include <optional>
#include <utility>
#include <vector>

// The value types of a meeting, while it is recorded and after it has been saved. They are
// plain values; the only stored form of a meeting is its markdown file (MeetingFile.h).

// What a recording is for.
enum class MeetingMode {
    meeting,       // speakers told apart, notes written after the recording
    transcription, // one speaker, no automatic notes, shorter chunks
};

// The kind of meeting; selects the instructions of the notes prompt.
enum class MeetingTemplate {
    general,
    oneOnOne,
    standup,
    sprintPlanning,
    salesCall,
    interview,
};

// Which audio stream of a meeting a chunk came from.
enum class MeetingStream {
    mic,
    app,
};

// Why a running meeting's microphone records nothing.
enum class InputLoss {
    None,         // it records
    SoundServer,  // the sound server is gone, does not answer, or has stopped sending sound
    NoMicrophone, // the sound server answers that there is no microphone (one not plugged in yet)
};

namespace MeetingModes {
inline constexpr std::array<MeetingMode, 2> allCases = {MeetingMode::meeting, MeetingMode::transcription};
QString rawValue(MeetingMode mode);
// Exact, case-sensitive match of the raw value; nothing for any other text.
std::optional<MeetingMode> fromRawValue(const QString &raw);
} // namespace MeetingModes

namespace MeetingTemplates {
inline constexpr std::array<MeetingTemplate, 6> allCases = {
    MeetingTemplate::general,        MeetingTemplate::oneOnOne,  MeetingTemplate::standup,
    MeetingTemplate::sprintPlanning, MeetingTemplate::salesCall, MeetingTemplate::interview,
};
QString rawValue(MeetingTemplate meetingTemplate);   // "general", "oneOnOne", ...
QString displayName(MeetingTemplate meetingTemplate); // "General", "1:1", ...
std::optional<MeetingTemplate> fromRawValue(const QString &raw);
} // namespace MeetingTemplates

// A colour of the speaker palette.
struct SpeakerColor {
    double hue = 0;  // fraction of the colour circle, 0 to 1
    QString name;    // "blue", "violet", ...
};

// The six palette colours in the order they are handed out: a speaker's colour is the entry
// at (speaker id modulo 6).
const std::array<SpeakerColor, 6> &speakerPalette();
SpeakerColor speakerColorForId(qint64 id);

// A participant as assigned to a chunk. Equal when the ids are equal.
struct Speaker {
    qint64 id = 0;       // number within the meeting; key of the custom speaker names
    QString label;       // shown when the user gave no name of their own ("You", "Speaker 1")
    QString initial;     // the mark in the avatar
    SpeakerColor color;

    friend bool operator==(const Speaker &a, const Speaker &b) { return a.id == b.id; }
};

// One transcribed chunk of the meeting being recorded.
struct TranscriptSegment {
    QUuid id = QUuid::createUuid();
    qint64 index = 0;      // chunk number within the meeting, shared by both streams
    double timestamp = 0;  // seconds from the meeting's start to the chunk's start, >= 0
    QString text;
    Speaker speaker;
};

// The notes a language model writes for a meeting.
struct EnhancedMeetingNotes {
    struct Section {
        QString heading;
        QStringList items;
    };
    QString title;  // may be empty
    QStringList attendees;
    QString summary;
    QStringList keyDecisions;
    QStringList actionItems;
    QStringList discussionPoints;
    QStringList followUps;
    std::vector<Section> additionalSections; // in the order the model gave them
};

// One transcript line of a saved meeting.
struct PastMeetingSegment {
    QUuid id = QUuid::createUuid(); // new at every read
    QString timestamp;              // as written, "m:ss"
    QString speakerLabel;           // the name as written in the line
    qint64 speakerIndex = 0;        // order of first occurrence of that name in the file
    QString text;
};

// A saved meeting file as listed and shown by the meetings tab; built only by the reader
// (MeetingLibrary.h).
struct PastMeeting {
    QString id;               // the file name
    QDateTime date;           // the start, from the file name; distantPast() when it does not parse
    QString displayDate;
    QString subject;
    QString duration;         // as written in the file
    qint64 segmentCount = 0;  // stored count
    qint64 speakerCount = 0;  // stored count
    std::vector<PastMeetingSegment> segments;
    QString content;          // the whole text of the file (its head: see headOnly)
    // Read from the file itself (loadPastMeeting): where it is, and whether it is larger than
    // a meeting file may be, so that only its head (MeetingLibrary::maxFileBytes) was read.
    QString filePath;
    bool headOnly = false;
    std::optional<EnhancedMeetingNotes> enhancedNotes;
    QString userNotes;
    QMap<QString, QString> speakerNames; // custom name by speaker label
    QSet<QString> bookmarkedTimestamps;  // stamps of the bookmarked lines
    std::optional<MeetingTemplate> meetingTemplate;
    std::optional<MeetingMode> mode;
    bool isMarkdown = true;

    // Notes title when not empty, else subject, else "Transcription" for a transcription,
    // else "Meeting".
    QString displayTitle() const;
};

// The speakers of the segments without repeats (by id), in order of first appearance.
std::vector<Speaker> uniqueSpeakers(const std::vector<TranscriptSegment> &segments);

// Transcript order: by timestamp, equal timestamps by index.
bool segmentComesBefore(const TranscriptSegment &a, const TranscriptSegment &b);
void sortSegmentsByTime(std::vector<TranscriptSegment> &segments);

// The date of saved meetings whose file name does not parse; sorts before every real date.
QDateTime distantPast();
