/*
 * Checks the small value types of a meeting without audio, files or network: reading modes and
 * templates from their stored names, listing speakers, ordering segments, choosing a title and
 * colouring speakers. Two helpers build speakers and segments with predictable contents, and the
 * tests on speaker lists and ordering feed them to the free functions under test. No state is
 * shared between the tests, so they can run in any order.
 */
#include "MeetingTypes.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The initial is fixed and the colour follows from the id, so two speakers made with the same id
// differ in nothing but their label.
Speaker speaker(qint64 id, const QString &label)
{
    return Speaker{id, label, u"A"_s, speakerColorForId(id)};
}

// The text is made from the index: index 2 gives "text 2".
TranscriptSegment segment(qint64 index, double timestamp, const Speaker &who)
{
    TranscriptSegment s;
    s.index = index;
    s.timestamp = timestamp;
    s.text = u"text %1"_s.arg(index);
    s.speaker = who;
    return s;
}

TEST(MeetingTypes, RawValuesMatchExactly)
{
    EXPECT_EQ(MeetingTemplates::fromRawValue(u"oneOnOne"_s), MeetingTemplate::oneOnOne);
    EXPECT_EQ(MeetingTemplates::displayName(MeetingTemplate::oneOnOne), u"1:1"_s);
    // Raw values are case-sensitive, and an unknown one gives nullopt instead of a default
    // template.
    EXPECT_EQ(MeetingTemplates::fromRawValue(u"OneOnOne"_s), std::nullopt);
    EXPECT_EQ(MeetingTemplates::fromRawValue(u"sprintPlanning"_s), MeetingTemplate::sprintPlanning);
    EXPECT_EQ(MeetingModes::fromRawValue(u"transcription"_s), MeetingMode::transcription);
    EXPECT_EQ(MeetingModes::fromRawValue(u"Meeting"_s), std::nullopt);
    // Every case's raw value reads back as that case.
    for (MeetingTemplate t : MeetingTemplates::allCases)
        EXPECT_EQ(MeetingTemplates::fromRawValue(MeetingTemplates::rawValue(t)), t);
    for (MeetingMode m : MeetingModes::allCases)
        EXPECT_EQ(MeetingModes::fromRawValue(MeetingModes::rawValue(m)), m);
}

TEST(MeetingTypes, UniqueSpeakersKeepTheFirstAppearance)
{
    EXPECT_TRUE(uniqueSpeakers({}).empty());
    const std::vector<TranscriptSegment> segments = {
        segment(0, 0, speaker(1, u"Speaker 2"_s)),
        segment(1, 3, speaker(0, u"You"_s)),
        segment(2, 6, speaker(1, u"Renamed"_s)),
    };
    // The ids come in as 1, 0, 1 and go out as 1, 0: the order is that of first appearance, not of
    // the ids, and the later label "Renamed" is dropped with its duplicate.
    const std::vector<Speaker> unique = uniqueSpeakers(segments);
    ASSERT_EQ(unique.size(), 2u);
    EXPECT_EQ(unique[0].id, 1);
    EXPECT_EQ(unique[0].label, u"Speaker 2"_s);
    EXPECT_EQ(unique[1].id, 0);
    // Equality is by id alone.
    EXPECT_EQ(speaker(3, u"a"_s), speaker(3, u"b"_s));
    EXPECT_FALSE(speaker(3, u"a"_s) == speaker(4, u"a"_s));
}

TEST(MeetingTypes, TranscriptOrderIsTimeThenIndex)
{
    std::vector<TranscriptSegment> segments = {
        segment(3, 10.0, speaker(0, u"You"_s)),
        segment(2, 4.0, speaker(1, u"B"_s)),
        segment(1, 4.0, speaker(0, u"You"_s)),
        segment(0, 0.5, speaker(0, u"You"_s)),
    };
    // Times 10, 4, 4 and 0.5 belong to indexes 3, 2, 1 and 0. The tie at 4.0 is entered as 2
    // before 1, so even a stable sort on time alone would fail with 0, 2, 1, 3.
    sortSegmentsByTime(segments);
    std::vector<qint64> order;
    for (const TranscriptSegment &s : segments)
        order.push_back(s.index);
    EXPECT_EQ(order, (std::vector<qint64>{0, 1, 2, 3}));
}

TEST(MeetingTypes, DisplayTitleRules)
{
    PastMeeting meeting;
    EXPECT_EQ(meeting.displayTitle(), u"Meeting"_s); // no mode recorded
    meeting.mode = MeetingMode::transcription;
    // Notes that are present but have no title set must not hide the mode's name. The steps below
    // then add a subject, which beats the mode, and a notes title, which beats the subject.
    meeting.enhancedNotes = EnhancedMeetingNotes{};
    EXPECT_EQ(meeting.displayTitle(), u"Transcription"_s);
    meeting.subject = u"Planning"_s;
    EXPECT_EQ(meeting.displayTitle(), u"Planning"_s);
    meeting.enhancedNotes->title = u"Q3 plan"_s;
    EXPECT_EQ(meeting.displayTitle(), u"Q3 plan"_s);
}

TEST(MeetingTypes, PaletteFollowsTheIdModuloSix)
{
    EXPECT_EQ(speakerColorForId(0).name, u"blue"_s);
    EXPECT_EQ(speakerColorForId(1).name, u"violet"_s);
    EXPECT_EQ(speakerColorForId(5).name, u"indigo"_s);
    // 6 modulo 6 is 0, so the seventh id starts the palette again.
    EXPECT_EQ(speakerColorForId(6).name, u"blue"_s);
    EXPECT_DOUBLE_EQ(speakerColorForId(4).hue, 0.5);
}

} // namespace
