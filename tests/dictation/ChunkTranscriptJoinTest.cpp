/*
 * Runs a table of neighbouring chunk texts through joinChunkTranscripts() and compares both
 * returned texts and the log. A repeated word is taken off the start of the next text, while a cut
 * word is taken off the end of the previous one. Rows that need no repair must come back
 * unchanged, spacing included, and log nothing.
 */
#include "ChunkTranscriptJoin.h"

#include "LogTail.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// One boundary: the texts on either side of it, and what both must be after the join.
struct Case {
    const char *name;
    QString previous;
    QString next;
    JoinedChunks expected;
    // The start of the message after the "Chunk join: " prefix is enough, as it is searched for
    // within the log.
    QString logged; // the repair's log line, empty when nothing is repaired
};

TEST(ChunkTranscriptJoinTest, RepairsOneBoundary)
{
    // The rows fix the limits from both sides. An overlap of "at" is too short but "fox" and "a a"
    // count, and "do" is no fragment while "docu" is. In the first row four and three words do not
    // match, then "at the" does, so the next text keeps "office tomorrow".
    const Case cases[] = {
        {"two-word overlap after longer ones fail", u"we should meet on Monday at the"_s,
         u"at the office tomorrow"_s, {u"we should meet on Monday at the"_s, u"office tomorrow"_s},
         u"dropped 2 duplicated word(s) at boundary"_s},
        {"keys ignore case", u"the quick brown fox"_s, u"Fox jumps"_s,
         {u"the quick brown fox"_s, u"jumps"_s}, u"dropped 1 duplicated word(s)"_s},
        {"keys ignore end punctuation", u"Thanks, see you."_s, u"You too."_s,
         {u"Thanks, see you."_s, u"too."_s}, u"dropped 1 duplicated word(s)"_s},
        {"one-letter overlap too short", u"see you in a"_s, u"a minute"_s,
         {u"see you in a"_s, u"a minute"_s}, {}},
        {"cut word", u"please send the docu"_s, u"document today"_s,
         {u"please send the"_s, u"document today"_s},
         u"dropped cut-word fragment 'docu' completed by 'document'"_s},
        {"whole word taken for a fragment", u"it is cold"_s, u"colder today"_s,
         {u"it is"_s, u"colder today"_s}, u"dropped cut-word fragment 'cold' completed by 'colder'"_s},
        {"two-character overlap too short", u"call me at"_s, u"at noon"_s,
         {u"call me at"_s, u"at noon"_s}, {}},
        {"whole next text repeated", u"I will call you"_s, u"you"_s,
         {u"I will call you"_s, QString()}, u"dropped 1 duplicated word(s)"_s},
        {"four words at most", u"one two three four five"_s, u"two three four five six"_s,
         {u"one two three four five"_s, u"six"_s}, u"dropped 4 duplicated word(s)"_s},
        {"two one-letter words count", u"x a a"_s, u"a a b"_s, {u"x a a"_s, u"b"_s},
         u"dropped 2 duplicated word(s)"_s},
        {"double spaces split as one", u"a  b"_s, u"b  c"_s, {u"a  b"_s, u"b  c"_s}, {}},
        {"double spaces rebuilt only when cut", u"go to  Paris"_s, u"Paris  is  nice"_s,
         {u"go to  Paris"_s, u"is nice"_s}, u"dropped 1 duplicated word(s)"_s},
        {"empty previous", QString(), u"hello there"_s, {QString(), u"hello there"_s}, {}},
        {"spaces-only next", u"hello there"_s, u"   "_s, {u"hello there"_s, u"   "_s}, {}},
        {"fragment needs 3 characters", u"the do"_s, u"document"_s, {u"the do"_s, u"document"_s}, {}},
        {"grapheme lengths: three accented letters", u"mit é\u0301é\u0301é\u0301"_s,
         u"é\u0301é\u0301é\u0301 noch"_s, {u"mit é\u0301é\u0301é\u0301"_s, u"noch"_s},
         u"dropped 1 duplicated word(s)"_s},
    };
    for (const Case &c : cases) {
        // Made anew for each row, so that a line logged by an earlier row cannot decide this one.
        const LogTail log;
        EXPECT_EQ(joinChunkTranscripts(c.previous, c.next), c.expected) << c.name;
        if (c.logged.isEmpty())
            EXPECT_FALSE(log.contains(u"Chunk join"_s)) << c.name;
        else
            EXPECT_TRUE(log.contains(u"[Murmo] Chunk join: "_s + c.logged)) << c.name << "\n" << log.text().toStdString();
    }
}

} // namespace
