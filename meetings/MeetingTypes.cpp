/*
 * Turns the meeting enums into text and back, hands out speaker colours, picks a meeting's title
 * and puts transcript segments in order. Both fromRawValue() functions find a value by running
 * rawValue() over allCases, so each spelling is written once and serves both directions. The
 * functions keep no state apart from constant tables built on first use.
 */
#include "MeetingTypes.h"

#include <QTimeZone>

#include <algorithm>
#include <unordered_set>

using namespace Qt::StringLiterals;

namespace MeetingModes {

QString rawValue(MeetingMode mode)
{
    return mode == MeetingMode::transcription ? u"transcription"_s : u"meeting"_s;
}

std::optional<MeetingMode> fromRawValue(const QString &raw)
{
    // An enumerator left out of allCases still gets a text from rawValue(), but that text would
    // not be read back.
    for (MeetingMode mode : allCases) {
        if (rawValue(mode) == raw)
            return mode;
    }
    return std::nullopt;
}

} // namespace MeetingModes

namespace MeetingTemplates {

QString rawValue(MeetingTemplate meetingTemplate)
{
    switch (meetingTemplate) {
    case MeetingTemplate::general: return u"general"_s;
    case MeetingTemplate::oneOnOne: return u"oneOnOne"_s;
    case MeetingTemplate::standup: return u"standup"_s;
    case MeetingTemplate::sprintPlanning: return u"sprintPlanning"_s;
    case MeetingTemplate::salesCall: return u"salesCall"_s;
    case MeetingTemplate::interview: return u"interview"_s;
    }
    // Reached when the value matches no enumerator, such as one cast from an integer.
    return u"general"_s;
}

QString displayName(MeetingTemplate meetingTemplate)
{
    switch (meetingTemplate) {
    case MeetingTemplate::general: return u"General"_s;
    case MeetingTemplate::oneOnOne: return u"1:1"_s;
    case MeetingTemplate::standup: return u"Standup"_s;
    case MeetingTemplate::sprintPlanning: return u"Sprint Planning"_s;
    case MeetingTemplate::salesCall: return u"Sales Call"_s;
    case MeetingTemplate::interview: return u"Interview"_s;
    }
    return u"General"_s;
}

std::optional<MeetingTemplate> fromRawValue(const QString &raw)
{
    for (MeetingTemplate meetingTemplate : allCases) {
        if (rawValue(meetingTemplate) == raw)
            return meetingTemplate;
    }
    return std::nullopt;
}

} // namespace MeetingTemplates

const std::array<SpeakerColor, 6> &speakerPalette()
{
    static const std::array<SpeakerColor, 6> palette = {{
        {0.58, u"blue"_s},
        {0.72, u"violet"_s},
        {0.38, u"green"_s},
        {0.88, u"magenta"_s},
        {0.5, u"teal"_s},
        {0.64, u"indigo"_s},
    }};
    return palette;
}

SpeakerColor speakerColorForId(qint64 id)
{
    // In C++ the remainder takes the sign of the dividend, so 6 is added before the second modulo:
    // id -1 gives -1, then 5; id 7 gives 1.
    const qint64 position = ((id % 6) + 6) % 6;
    return speakerPalette()[static_cast<size_t>(position)];
}

QString PastMeeting::displayTitle() const
{
    if (enhancedNotes && !enhancedNotes->title.isEmpty())
        return enhancedNotes->title;
    if (!subject.isEmpty())
        return subject;
    if (mode == MeetingMode::transcription)
        return u"Transcription"_s;
    return u"Meeting"_s;
}

std::vector<Speaker> uniqueSpeakers(const std::vector<TranscriptSegment> &segments)
{
    std::vector<Speaker> speakers;
    std::unordered_set<qint64> seen;
    for (const TranscriptSegment &segment : segments) {
        // insert() reports true the first time an id appears, so the label and colour kept are
        // those of the id's first segment.
        if (seen.insert(segment.speaker.id).second)
            speakers.push_back(segment.speaker);
    }
    return speakers;
}

bool segmentComesBefore(const TranscriptSegment &a, const TranscriptSegment &b)
{
    if (a.timestamp != b.timestamp)
        return a.timestamp < b.timestamp;
    return a.index < b.index;
}

void sortSegmentsByTime(std::vector<TranscriptSegment> &segments)
{
    // Segments equal in both timestamp and index keep their present order. This can occur because
    // the two streams share chunk numbers.
    std::stable_sort(segments.begin(), segments.end(), segmentComesBefore);
}

QDateTime distantPast()
{
    static const QDateTime past(QDate(1, 1, 1), QTime(0, 0), Qt::UTC);
    return past;
}
