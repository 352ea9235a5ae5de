/*
 * Checks the text filters that run on a transcript, the counting and ranking of dictated terms,
 * and the early connections to the speech services. The filters are static functions fed from
 * tables of cases, while the counts and connections need a Transcriber instance with its own
 * statistics file. Matched terms go from the vocabulary settings into the counts, from there into
 * a JSON file, and back into the next instance that opens it. Settings live in the process-wide
 * Config::shared(), so a test must set them before the call that reads them.
 */
#include "Transcriber.h"

#include "Config.h"
#include "DataFolder.h"
#include "FakeHttpServer.h"
#include "LogTail.h"
#include "Tasks.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QFile>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Sets the shared settings a test needs and puts the old ones back afterwards.
class SettingsTest : public ::testing::Test
{
protected:
    void SetUp() override { saved_ = Config::shared().snapshot(); }
    void TearDown() override
    {
        // Only the settings listed here go back. A test that changes another one through this
        // fixture needs its setter added, or the change leaks into later tests of the same
        // process.
        Config &config = Config::shared();
        config.setSmartRewrite(saved_.smartRewrite);
        config.setOutputMode(saved_.outputMode);
        config.setAutoCapitalize(saved_.autoCapitalize);
        config.setSttEngine(saved_.sttEngine);
        config.setLanguage(saved_.language);
        config.setCustomVocabulary(saved_.customVocabulary);
        config.setProfessionVocabulary(saved_.professionVocabulary);
    }

private:
    Config::Values saved_;
};

// Creates the folder on each call, so a path from here can be written straight away. The file
// itself is left alone: a test that needs a fresh start removes or overwrites it.
QString tempPath(const QString &name)
{
    const QString folder = TestEnvironment::home() + u"/filters"_s;
    QDir().mkpath(folder);
    return folder + u"/"_s + name;
}

} // namespace

TEST(TranscriberFilters, RecognisesHallucinations)
{
    struct Case {
        const char *name;
        QString text;
        float speechRatio;
        bool hallucination;
    };
    // The limit belongs to the filtered side. As a double, 0.4f is slightly more than 0.4, so
    // comparing it with a double constant would let the third case through. The short outro has 29
    // characters and is dropped, the long one has 62 and stays. Repeated pairs need not be
    // adjacent: "you know" starts at words 1, 5 and 8 of nine.
    const Case cases[] = {
        {"known outro at low speech ratio", u"Thank you for watching!"_s, 0.2f, true},
        {"nothing is a hallucination above 0.4", u"Thank you for watching!"_s, 0.5f, false},
        {"0.4 itself still filters", u"Thanks for watching."_s, 0.4f, true},
        {"outro prefix, short text", u"Thank you for the quick reply"_s, 0.3f, true},
        {"outro prefix, 60 characters or more", u"Thank you for the quick reply, I will look at it tomorrow morn"_s, 0.3f, false},
        {"empty transcript", QString(), 0.3f, true},
        {"ellipsis only", u"\u2026"_s, 0.3f, true},
        {"punctuation and spaces only", u" ?! . , \""_s, 0.3f, true},
        {"tabs trimmed, case ignored", u"\tMUSIC\t"_s, 0.3f, true},
        {"a line break is not trimmed", u"bye\n"_s, 0.3f, false},
        {"three equal words in a row", u"no no no"_s, 0.3f, true},
        {"two equal words", u"no no"_s, 0.3f, false},
        {"a pair three times anywhere in six or more words", u"you know I said you know what you know"_s, 0.3f, true},
        {"a pair twice is not enough", u"you know what I said you know"_s, 0.3f, false},
        {"subtitle credit", u"Subtitles by the Amara.org community"_s, 0.1f, true},
        {"subtitle domain", u"amara.org"_s, 0.1f, true},
        {"French credit", u"Sous-titres r\u00e9alis\u00e9s par la communaut\u00e9 d'Amara.org"_s, 0.1f, true},
        {"Japanese closing", u"\u3054\u8996\u8074\u3042\u308a\u304c\u3068\u3046\u3054\u3056\u3044\u307e\u3057\u305f"_s, 0.1f, true},
        {"ordinary sentence", u"Please send the report by Friday"_s, 0.1f, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Transcriber::isHallucination(c.text, c.speechRatio), c.hallucination) << c.name;
    // Pins the size of the phrase list, so adding or removing a phrase means changing this number
    // too.
    EXPECT_EQ(Transcriber::hallucinations().size(), 46);
}

TEST(TranscriberFilters, RemovesRepeatedPhrases)
{
    struct Case {
        const char *name;
        QString text;
        QString expected;
        const char *logged;   // nullptr: nothing logged
    };
    // A phrase has at least two words and must occur three times in a row; the first copy stays,
    // so three copies log 2 removed. The doubled spaces in "a  a  a  a" show that a four-word text
    // comes back untouched, not split and joined again.
    const Case cases[] = {
        {"three times becomes once", u"I think I think I think that works"_s, u"I think that works"_s,
         "Dedup: removed 2 repeats of 'I think'"},
        {"two times is kept", u"I think I think that works"_s, u"I think I think that works"_s, nullptr},
        {"four words returned exactly", u"a  a  a  a"_s, u"a  a  a  a"_s, nullptr},
        {"case ignored, first copy kept as written", u"Go now go NOW go now ok"_s, u"Go now ok"_s,
         "Dedup: removed 2 repeats of 'Go now'"},
        {"single words are never collapsed", u"very very very very good"_s, u"very very very very good"_s, nullptr},
        {"longer phrases first", u"one two three one two three one two three end"_s, u"one two three end"_s,
         "Dedup: removed 2 repeats of 'one two three'"},
    };
    for (const Case &c : cases) {
        // Made anew for each row: the rows that expect silence would fail if an earlier row's
        // "Dedup" line were still visible.
        LogTail log;
        EXPECT_EQ(Transcriber::removeRepeats(c.text), c.expected) << c.name;
        if (c.logged)
            EXPECT_TRUE(log.contains(QString::fromUtf8(c.logged))) << c.name << ": " << log.text().toStdString();
        else
            EXPECT_FALSE(log.contains(u"Dedup"_s)) << c.name;
    }
}

using TranscriberClean = SettingsTest;

// The developer flag is an argument, but cleanTranscript takes the other three switches from the
// shared settings, hence the fixture.
TEST_F(TranscriberClean, CleansTokensSpacesFullStopAndCase)
{
    Config &config = Config::shared();
    struct Case {
        const char *name;
        bool smartRewrite;
        QString outputMode;
        bool autoCapitalize;
        bool developer;
        QString text;
        QString expected;
    };
    // A single final full stop goes when smart rewrite is on or the mode is translate or
    // transliterate, along with a space before it, as in "Privet ."; three dots stay. Six times
    // "so" is the pair "so so" three times, so one pair remains. In a developer app "git status"
    // keeps its small letter although capitalising is on, while a prose sentence still gets its
    // capital.
    const Case cases[] = {
        {"tokens and doubled spaces", false, u"transcribe"_s, false, false, u"<|en|>  hello   there "_s,
         u"hello there"_s},
        {"full stop dropped before a rewrite", true, u"transcribe"_s, false, false, u"Hello world."_s, u"Hello world"_s},
        {"an ellipsis is kept", true, u"transcribe"_s, false, false, u"Wait..."_s, u"Wait..."_s},
        {"full stop kept without a rewrite", false, u"transcribe"_s, false, false, u"Hello world."_s, u"Hello world."_s},
        {"translation drops it too", false, u"translate"_s, false, false, u"Hola."_s, u"Hola"_s},
        {"transliteration drops it too", false, u"transliterate"_s, false, false, u"Privet ."_s, u"Privet"_s},
        {"capitalised", false, u"transcribe"_s, true, false, u"hello"_s, u"Hello"_s},
        {"not capitalised when off", false, u"transcribe"_s, false, false, u"hello"_s, u"hello"_s},
        {"a digit first is unchanged", false, u"transcribe"_s, true, false, u"3 apples"_s, u"3 apples"_s},
        {"repeats collapsed", false, u"transcribe"_s, false, false, u"so so so so so so"_s, u"so so"_s},
        {"command line in a developer app", true, u"transcribe"_s, true, true, u"git status."_s, u"git status"_s},
        {"prose in a developer app is capitalised", false, u"transcribe"_s, true, true, u"the build is green"_s,
         u"The build is green"_s},
    };
    for (const Case &c : cases) {
        // All three are set for every row, so no row depends on what the one before it left
        // behind.
        config.setSmartRewrite(c.smartRewrite);
        config.setOutputMode(c.outputMode);
        config.setAutoCapitalize(c.autoCapitalize);
        EXPECT_EQ(Transcriber::cleanTranscript(c.text, c.developer), c.expected) << c.name;
    }
}

using TranscriberTerms = SettingsTest;

TEST_F(TranscriberTerms, CountsDictatedTermsAndRanksThem)
{
    Config::shared().setCustomVocabulary({u"machine learning"_s, u"API"_s, u"Redis"_s});
    Config::shared().setProfessionVocabulary({u"API"_s});
    const QString path = tempPath(u"counts.json"_s);
    // The constructor loads existing counts, so a file left by an earlier run would raise the
    // numbers below.
    QFile::remove(path);
    Transcriber transcriber({.termFrequencyPath = path});

    transcriber.updateTermFrequency(u"We use Machine Learning daily"_s);
    transcriber.updateTermFrequency(u"the api is down"_s);    // listed twice: counted twice
    transcriber.updateTermFrequency(u"the apis are down"_s);
    transcriber.updateTermFrequency(u"the api, as usual"_s);  // punctuation attached: no match
    // Keys keep the spelling of the vocabulary, not of the dictation. "Redis" was never dictated
    // and has no entry at all, not a zero.
    const QHash<QString, qint64> expected{{u"machine learning"_s, 1}, {u"API"_s, 2}};
    EXPECT_EQ(transcriber.termFrequency(), expected);
    // Only the last three texts are kept, oldest first, so the first of the four has dropped out.
    // Texts without a matching term are kept as well.
    EXPECT_EQ(transcriber.recentTranscriptions(),
              (QStringList{u"the api is down"_s, u"the apis are down"_s, u"the api, as usual"_s}));

    // The file holds the counts as a JSON object, and a new instance starts from it.
    const auto file = nlohmann::json::parse(TestEnvironment::readFile(path).toStdString());
    EXPECT_EQ(file, (nlohmann::json{{"machine learning", 1}, {"API", 2}}));
    // The first instance is still alive here, so the counts must reach the file during an update
    // and not only on destruction.
    Transcriber reloaded({.termFrequencyPath = path});
    EXPECT_EQ(reloaded.termFrequency(), expected);

    // Dictated terms first, the rest in their given order behind them.
    EXPECT_EQ(reloaded.rankTerms({u"Redis"_s, u"machine learning"_s, u"API"_s, u"Kafka"_s}, 3),
              (QStringList{u"API"_s, u"machine learning"_s, u"Redis"_s}));
    EXPECT_EQ(reloaded.rankTerms({u"a"_s, u"b"_s, u"c"_s}, 2), (QStringList{u"a"_s, u"b"_s}));
    EXPECT_TRUE(reloaded.rankTerms({u"a"_s}, 0).isEmpty());
}

TEST_F(TranscriberTerms, RankingKeepsPositionsForEqualCounts)
{
    const QString path = tempPath(u"ranks.json"_s);
    // Ranking uses the loaded counts alone, so no dictation or vocabulary is needed. "a" has no
    // count and falls behind "b" and "c", which tie at 5 and stay in the given order.
    TestEnvironment::writeFile(path, R"({"b":5,"c":5})");
    Transcriber transcriber({.termFrequencyPath = path});
    EXPECT_EQ(transcriber.rankTerms({u"a"_s, u"b"_s, u"c"_s}, 2), (QStringList{u"b"_s, u"c"_s}));
}

TEST_F(TranscriberTerms, CorruptStatisticsAreMovedAsideAndNothingIsWrittenWithoutATerm)
{
    Config::shared().setCustomVocabulary({u"Redis"_s});
    // With this list empty a single match adds exactly 1, which the byte comparison at the end
    // relies on.
    Config::shared().setProfessionVocabulary({});
    // Three ways to be unusable: no JSON, JSON that is not an object, and an object whose count is
    // not a number.
    const char *const corrupt[] = {"{not json", "[1,2]", R"({"Redis":"many"})"};
    for (const char *bytes : corrupt) {
        const QString path = tempPath(u"corrupt.json"_s);
        // Removes the previous row's copy, so the bytes compared below come from this row.
        QFile::remove(path + u".bad"_s);
        TestEnvironment::writeFile(path, bytes);
        LogTail log;
        Transcriber transcriber({.termFrequencyPath = path});
        EXPECT_TRUE(transcriber.termFrequency().isEmpty()) << bytes;
        EXPECT_EQ(TestEnvironment::readFile(path + u".bad"_s), QByteArray(bytes)) << bytes;
        EXPECT_TRUE(log.contains(u"moved aside"_s)) << bytes;
        EXPECT_FALSE(QFile::exists(path)) << bytes;

        transcriber.updateTermFrequency(u"nothing of note"_s);
        EXPECT_FALSE(QFile::exists(path)) << bytes;
        transcriber.updateTermFrequency(u"redis again"_s);
        // Counting starts again from nothing, and the file is compact JSON without spaces.
        EXPECT_EQ(TestEnvironment::readFile(path), QByteArray(R"({"Redis":1})")) << bytes;
    }
}

TEST_F(TranscriberTerms, AMissingFolderKeepsTheCountsInMemory)
{
    Config::shared().setCustomVocabulary({u"Redis"_s});
    // This folder is not created, so saving cannot succeed. The failure must neither throw nor
    // lose the counts.
    const QString path = TestEnvironment::home() + u"/no-such-folder/counts.json"_s;
    Transcriber transcriber({.termFrequencyPath = path});
    transcriber.updateTermFrequency(u"redis"_s);
    transcriber.updateTermFrequency(u"redis"_s);
    EXPECT_EQ(transcriber.termFrequency().value(u"Redis"_s), 2);
    EXPECT_FALSE(QFile::exists(path));
}

TEST(TranscriberState, AFreshInstanceHoldsNothing)
{
    Transcriber transcriber({.termFrequencyPath = tempPath(u"fresh.json"_s)});
    EXPECT_FALSE(transcriber.groqKey());
    EXPECT_FALSE(transcriber.deepgramKey());
    EXPECT_FALSE(transcriber.xaiKey());
    // The provider has a default from the start, whereas the keys and the summary are unset.
    EXPECT_EQ(transcriber.transcriptionProvider(), u"groq"_s);
    EXPECT_TRUE(transcriber.recentTranscriptions().isEmpty());
    EXPECT_FALSE(transcriber.lastMeta());
}

using TranscriberPreconnect = SettingsTest;

TEST_F(TranscriberPreconnect, WarmsTheServicesOfTheNextDictationOnceEvery30Seconds)
{
    // One server per service, so that requests can be counted for each of them separately.
    FakeHttpServer groq, xai, deepgram, gemini;
    qputenv("ORVELLA_GROQ_URL", groq.origin().c_str());
    qputenv("ORVELLA_XAI_URL", xai.origin().c_str());
    qputenv("ORVELLA_DEEPGRAM_URL", deepgram.origin().c_str());
    qputenv("ORVELLA_GEMINI_URL", gemini.origin().c_str());
    // The instance reads this variable through the lambda, so the test moves time without
    // sleeping. It is declared first because it must outlive the instance.
    double now = 1000;
    Transcriber transcriber({.termFrequencyPath = tempPath(u"warm.json"_s), .nowSecs = [&] { return now; }});

    auto heads = [](const FakeHttpServer &server) { return server.requests("HEAD", "/").size(); };
    // The requests run as background tasks; without the wait the counts could be read before they
    // arrive.
    auto warm = [&] {
        transcriber.preconnect();
        Tasks::waitForAll();
    };

    Config::shared().setSttEngine(u"stt80"_s);
    Config::shared().setSmartRewrite(false);
    warm();   // the first warm-up always runs
    EXPECT_EQ(heads(groq), 1u);
    EXPECT_EQ(heads(xai) + heads(deepgram) + heads(gemini), 0u);

    now += 30;   // exactly 30 s later: still too soon
    warm();
    EXPECT_EQ(heads(groq), 1u);

    // Now 30.5 s after the first warm-up. This one runs only because the refused call did not
    // restart the interval.
    now += 0.5;
    transcriber.setTranscriptionProvider(u"deepgram"_s);
    Config::shared().setSmartRewrite(true);
    warm();
    EXPECT_EQ(heads(deepgram), 1u);
    EXPECT_EQ(heads(groq), 2u);
    EXPECT_EQ(heads(gemini), 1u);

    now += 31;
    Config::shared().setSttEngine(u"stt81"_s);   // xAI wins over the provider
    warm();
    EXPECT_EQ(heads(xai), 1u);
    EXPECT_EQ(heads(deepgram), 1u);
    EXPECT_EQ(heads(groq), 3u);

    // The fixture restores settings but not the environment, and these addresses end with the
    // servers of this test.
    for (const char *name : {"ORVELLA_GROQ_URL", "ORVELLA_XAI_URL", "ORVELLA_DEEPGRAM_URL", "ORVELLA_GEMINI_URL"})
        qunsetenv(name);
}
