// The meetings tab's shared words and rules: level mapping, the waveform's push rule, list
// rows, banner texts, notes sections.
#include "MeetingTexts.h"
#include "OutsideText.h"
#include "PastMeetingListModel.h"
#include "WaveformHistory.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

namespace {

// The expected values follow (20·log10(level) + 55) / 45 held between 0 and 1, so -55 dB and below
// give 0, and -10 dB and above give 1. For example 0.01 is -40 dB, which gives 15/45. Zero,
// negative and NaN have no usable logarithm and must come out as 0 rather than spread into the
// drawing.
TEST(MeetingTextsTest, DisplayLevel)
{
    struct Case {
        const char *name;
        double level;
        double shown;
    };
    const Case cases[] = {
        {"zero", 0, 0},
        {"negative", -1, 0},
        {"NaN", std::numeric_limits<double>::quiet_NaN(), 0},
        {"-40 dB", 0.01, 15.0 / 45.0},
        {"0.05", 0.05, (20 * std::log10(0.05) + 55) / 45},
        {"0.5 is above -10 dB", 0.5, 1},
        {"full scale", 1, 1},
        {"exactly -55 dB", std::pow(10.0, -55.0 / 20.0), 0},
        {"below -55 dB", 0.001, 0},
    };
    // Compared with a tolerance because the logarithm and the power of ten round: the -55 dB case
    // may miss its edge by a tiny fraction.
    for (const Case &c : cases)
        EXPECT_NEAR(MeetingTexts::displayLevel(c.level), c.shown, 1e-9) << c.name;
    // The waveform takes the louder of the two.
    EXPECT_NEAR(MeetingTexts::waveformLevel(0.001, 0.05), 0.64399, 1e-5);
    // The louder level comes first here and second in the pair above, so reading just one argument
    // fails one of the two checks.
    EXPECT_NEAR(MeetingTexts::waveformLevel(0.5, 0), 1, 1e-9);
}

TEST(MeetingTextsTest, WaveformPushRuleAndHistory)
{
    double factor = 1.1;
    std::vector<std::pair<double, double>> ranges;
    // In place of chance, the callback notes the range it is asked for and returns a fixed factor.
    // Pushed values can then be predicted and draws counted.
    WaveformHistory waveform([&](double low, double high) {
        ranges.emplace_back(low, high);
        return factor;
    });
    ASSERT_EQ(waveform.values().size(), 22);
    EXPECT_EQ(waveform.values(), QList<qreal>(22, 0.08)); // padded before any tick

    struct Case {
        const char *name;
        double level;
        double pushed;
    };
    // A loud level is multiplied by the factor and capped: 1.0 × 1.1 is held to 1. The resting
    // 0.08 is no floor for it: 0.06 × 1.1 pushes 0.066, lower than the bar a quieter 0.05 leaves.
    const Case cases[] = {
        {"quiet pushes the resting bar", 0.05, 0.08},
        {"silence", 0, 0.08},
        {"loud capped at 1", 1.0, 1.0},
        {"0.06 with factor 1.1", 0.06, 0.066},
    };
    // The cases share one history, so only the newest value, at the back, belongs to the case
    // being checked.
    for (const Case &c : cases) {
        waveform.setLevel(c.level);
        waveform.tick();
        EXPECT_NEAR(waveform.values().back(), c.pushed, 1e-12) << c.name;
    }
    // The two draws come from the levels 1.0 and 0.06; 0.05 itself is still quiet and draws none.
    EXPECT_EQ(ranges.size(), 2u); // the random factor is drawn only above 0.05
    EXPECT_EQ(ranges.front(), std::make_pair(0.75, 1.1));

    // After 22 ticks no padding is left; the 23rd pushes the first value out.
    WaveformHistory fresh([](double, double) { return 1.0; });
    // Each tick gets its own level, 0.11 up to 0.32, and a factor of 1 leaves it unchanged, so a
    // value tells which tick pushed it. After one more tick the front must be 0.12, the second
    // level.
    for (int i = 1; i <= 22; ++i) {
        fresh.setLevel(0.1 + i * 0.01);
        fresh.tick();
    }
    EXPECT_NEAR(fresh.values().front(), 0.11, 1e-12);
    EXPECT_NEAR(fresh.values().back(), 0.32, 1e-12);
    fresh.setLevel(0.5);
    fresh.tick();
    EXPECT_EQ(fresh.values().size(), 22);
    EXPECT_NEAR(fresh.values().front(), 0.12, 1e-12);
    EXPECT_NEAR(fresh.values().back(), 0.5, 1e-12);
    // A new start begins empty again.
    fresh.setRunning(true);
    // Checked straight after the start: the old levels must be gone without waiting for a tick.
    EXPECT_EQ(fresh.values(), QList<qreal>(22, 0.08));
    fresh.setRunning(false);
}

// Id and date are fixed, so expected lines differ only by what a case passes in.
PastMeeting meeting(std::optional<MeetingMode> mode, bool notes, const QString &duration, qint64 speakers)
{
    PastMeeting m;
    m.id = u"meeting_2026-03-02_15-00-00.md"_s;
    m.displayDate = u"March 2, 2026 at 3:00 PM"_s;
    m.mode = mode;
    m.duration = duration;
    m.speakerCount = speakers;
    // Empty notes are enough, since the tile depends on whether notes are present, not on what
    // they say.
    if (notes)
        m.enhancedNotes = EnhancedMeetingNotes{};
    return m;
}

TEST(MeetingTextsTest, RowTileAndMetaLine)
{
    struct Case {
        const char *name;
        PastMeeting meeting;
        bool showCounts;
        QString tile;
        QString meta;
    };
    // Transcription mode decides the tile even when notes exist; otherwise notes give the
    // sparkles, and a meeting without them the people. The meta line leaves out an empty duration
    // together with its separator, and names speakers only from two up and only when counts are
    // shown.
    const Case cases[] = {
        {"transcription with notes", meeting(MeetingMode::transcription, true, u"8:02"_s, 1), true, u"waveform"_s,
         u"March 2, 2026 at 3:00 PM · 8:02"_s},
        {"no mode, notes", meeting(std::nullopt, true, u""_s, 1), true, u"sparkles"_s, u"March 2, 2026 at 3:00 PM"_s},
        {"meeting without notes, 2 speakers", meeting(MeetingMode::meeting, false, u"1:00"_s, 2), true, u"person.2"_s,
         u"March 2, 2026 at 3:00 PM · 1:00 · 2 speakers"_s},
        {"counts hidden", meeting(MeetingMode::meeting, false, u"1:00"_s, 5), false, u"person.2"_s,
         u"March 2, 2026 at 3:00 PM · 1:00"_s},
        {"one speaker, no count", meeting(MeetingMode::meeting, false, u""_s, 1), true, u"person.2"_s,
         u"March 2, 2026 at 3:00 PM"_s},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(MeetingTexts::tileSymbol(c.meeting), c.tile) << c.name;
        EXPECT_EQ(MeetingTexts::metaLine(c.meeting, c.showCounts), c.meta) << c.name;
    }
}

TEST(MeetingTextsTest, BannerTexts)
{
    // A set first argument means that call is recorded along with the microphone. With only the
    // second set, the text says the call is still awaited, and with neither there is no text.
    EXPECT_EQ(MeetingTexts::bannerStatus(CallApp::teams, CallApp::teams), u"Recording Teams and your mic"_s);
    EXPECT_EQ(MeetingTexts::bannerStatus(std::nullopt, CallApp::zoom), u"Your mic now, Zoom when it plays sound"_s);
    EXPECT_EQ(MeetingTexts::bannerStatus(std::nullopt, std::nullopt), QString());
    EXPECT_EQ(MeetingTexts::bannerReminder(), u"Let others know you\u2019re recording"_s);
}

TEST(MeetingTextsTest, NotesSections)
{
    EnhancedMeetingNotes notes;
    // Title and attendees alone must not produce a section.
    notes.title = u"Never drawn"_s;
    notes.attendees = {u"Ana"_s};
    EXPECT_TRUE(MeetingTexts::notesSections(notes).isEmpty()) << "empty notes draw nothing";

    notes.summary = u"We agreed."_s;
    notes.actionItems = {u"Ship it"_s};
    notes.followUps = {u"Call Ben"_s};
    // Risks has no items and is dropped, so Budget becomes the fourth section, at index 3 in the
    // checks below.
    notes.additionalSections = {{u"Risks"_s, {}}, {u"Budget"_s, {u"Under"_s}}};
    const QVariantList sections = MeetingTexts::notesSections(notes);
    QStringList titles, bullets;
    for (const QVariant &section : sections) {
        titles << section.toMap().value(u"title"_s).toString();
        bullets << section.toMap().value(u"bullet"_s).toString();
    }
    EXPECT_EQ(titles, (QStringList{u"Summary"_s, u"Action items"_s, u"Follow-ups"_s, u"Budget"_s}));
    EXPECT_EQ(bullets, (QStringList{u""_s, u"circle"_s, u"arrow.right"_s, u"dot"_s}));
    EXPECT_EQ(sections[0].toMap().value(u"text"_s).toString(), u"We agreed."_s);
    EXPECT_EQ(sections[3].toMap().value(u"items"_s).toStringList(), QStringList{u"Under"_s});
}

// Notes of any size are drawn in part: each text by its head (the rest is read through its own
// "Show all"), and texts in order while the budget lasts; `cut` says that some were left out.
TEST(MeetingTextsTest, LongNotesAreDrawnInPart)
{
    const QString line = u"word "_s.repeated(800'000); // 4 MB on one line
    // The items are short, so what stops the drawing here is their number, not the length of a
    // single one.
    QStringList manyItems;
    for (int i = 0; i < 100'000; ++i)
        manyItems << u"item %1"_s.arg(i);
    EnhancedMeetingNotes manySections;
    for (int i = 0; i < 10'000; ++i)
        manySections.additionalSections.push_back({u"Heading %1"_s.arg(i), {u"x"_s}});
    // Shortening a text to its head does not count as cut, so the lone 4 MB summary expects false.
    // The same summary followed by four equally long decisions expects true, because whole texts
    // are left out.
    const struct
    {
        const char *name;
        EnhancedMeetingNotes notes;
        bool cut;
    } cases[] = {
        {"a summary of one 4 MB line", {.summary = line}, false},
        {"100,000 action items", {.actionItems = manyItems}, true},
        {"10,000 extra sections", manySections, true},
        {"long items after a long summary", {.summary = line, .keyDecisions = {line, line, line, line}}, true},
    };
    for (const auto &c : cases) {
        bool cut = false;
        const QVariantList sections = MeetingTexts::notesSections(c.notes, &cut);
        EXPECT_EQ(cut, c.cut) << c.name;
        qsizetype drawn = 0;
        int rows = 0;
        for (const QVariant &section : sections) {
            const QVariantMap map = section.toMap();
            const QString summary = map.value(u"textMarkup"_s).toString();
            drawn += summary.size();
            // A section without summary markup adds no row; its items are counted one by one
            // below.
            rows += summary.isEmpty() ? 0 : 1;
            for (const QString &markup : map.value(u"itemMarkups"_s).toStringList()) {
                drawn += markup.size();
                ++rows;
            }
            EXPECT_LE(map.value(u"title"_s).toString().size(), OutsideText::lineLimits.chars + 1) << c.name;
        }
        // Without this, drawing nothing at all would satisfy the upper bounds that follow.
        EXPECT_GT(rows, 0) << c.name;
        EXPECT_LE(rows, MeetingTexts::notesInPlaceRows) << c.name;
        // The total may pass the budget by up to one text's in-place length, but no further.
        EXPECT_LE(drawn, MeetingTexts::notesInPlaceChars + OutsideText::inPlaceLimits.chars) << c.name;
    }

    // The summary's whole text goes along for its reader; the markup is drawn from its head.
    const QVariantMap summary = MeetingTexts::notesSections({.summary = u"<b>x</b> **bold** "_s + line}).value(0).toMap();
    // The prefix before the long line is 18 characters.
    EXPECT_EQ(summary.value(u"text"_s).toString().size(), line.size() + 18);
    // Tags in the notes must show as plain characters while the asterisks become real bold.
    // Escaping therefore has to come before the bold tags are added, or those would be escaped
    // too.
    EXPECT_TRUE(summary.value(u"textMarkup"_s).toString().startsWith(u"&lt;b&gt;x&lt;/b&gt; <b>bold</b> word"_s));
}

TEST(MeetingTextsTest, ListModelMovesRowsWithoutReset)
{
    PastMeetingListModel model(true);
    auto rows = [](std::initializer_list<const char *> ids) {
        std::vector<PastMeetingListModel::Row> out;
        for (const char *id : ids)
            out.push_back({QString::fromLatin1(id), QString::fromLatin1(id), {}, u"person.2"_s, {}});
        return out;
    };
    // A reset makes attached views rebuild from scratch, so updates have to arrive as inserts and
    // removals.
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy inserts(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removes(&model, &QAbstractItemModel::rowsRemoved);
    model.setRows(rows({"a", "b", "c", "d", "e"}));
    model.setRows(rows({"b", "d"}));       // a filter
    model.setRows(rows({"x", "b", "c", "d"})); // a new meeting and a filter cleared
    std::vector<QString> ids;
    for (const auto &row : model.rows())
        ids.push_back(row.id);
    EXPECT_EQ(ids, (std::vector<QString>{u"x"_s, u"b"_s, u"c"_s, u"d"_s}));
    EXPECT_EQ(resets.count(), 0);
    // The removed rows are not neighbours, so each needs its own signal. Of the three inserts, one
    // brings in the first five rows together, and x and c go in separately because b stays between
    // them.
    EXPECT_EQ(removes.count(), 3); // a; c; e
    EXPECT_EQ(inserts.count(), 1 + 2); // runs of new rows go in at once
    EXPECT_EQ(model.data(model.index(1), PastMeetingListModel::AccessibleNameRole).toString(), u"b, "_s);

    // Rows changed in place (a new query's snippets) are announced a run at a time.
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    auto withSnippets = [&](const QString &snippets) { // one letter a row, '-' for none
        std::vector<PastMeetingListModel::Row> out = rows({"x", "b", "c", "d"});
        for (size_t i = 0; i < out.size(); ++i)
            out[i].snippet = snippets[qsizetype(i)] == u'-' ? QString() : snippets.mid(qsizetype(i), 1);
        return out;
    };
    // Returns the first and last row of each change signal. The ids stay the same between calls,
    // so only snippets can differ.
    auto announced = [&](const QString &snippets) {
        changed.clear();
        model.setRows(withSnippets(snippets));
        std::vector<std::pair<int, int>> ranges;
        for (const QList<QVariant> &args : changed)
            ranges.emplace_back(args[0].toModelIndex().row(), args[1].toModelIndex().row());
        return ranges;
    };
    using Ranges = std::vector<std::pair<int, int>>;
    EXPECT_EQ(announced(u"pqrs"_s), (Ranges{{0, 3}}));
    // From pqrs to tqru only the outer rows differ; q and r are unchanged, which splits the
    // announcement in two. Repeating the same rows must announce nothing.
    EXPECT_EQ(announced(u"tqru"_s), (Ranges{{0, 0}, {3, 3}}));
    EXPECT_EQ(announced(u"tqru"_s), Ranges{});
    EXPECT_EQ(model.data(model.index(3), PastMeetingListModel::SnippetRole).toString(), u"u"_s);
}

} // namespace
