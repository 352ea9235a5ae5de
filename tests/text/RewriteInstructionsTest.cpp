/*
 * Pins the text that the prompt builders produce: whole prompts are compared with files on disk,
 * and tables check smaller pieces such as tone, language rule, profession sentence, term lists and
 * recall detection. The builders read the shared Config and LearnedTerms objects, so results
 * depend on state as well as on arguments, and the fixture returns the settings to one baseline
 * around each test. A golden case goes through checkGolden, which resets, configures and picks the
 * builder by output mode, and then through compareGolden, which joins both messages and compares
 * them with the stored file.
 */
#include "RewriteInstructions.h"

#include "Config.h"
#include "DataFolder.h"
#include "LearnedTerms.h"
#include "TestEnvironment.h"

#include <QDir>

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::StringLiterals;

// Readable failure messages.
inline void PrintTo(const QString &text, std::ostream *out) { *out << '"' << text.toStdString() << '"'; }

namespace {

// Config is shared by the whole process, so a setting left out here would leak from one test or
// golden case into the next. When the builders start to read a new setting, it belongs here too,
// or the golden files come to depend on test order.
void resetSettings()
{
    Config &config = Config::shared();
    config.setOutputMode(u"transcribe"_s);
    config.setSmartRewriteStyle(u"full"_s);
    config.setAutoCapitalize(true);
    config.setDictationMode(u"work"_s);
    config.setProfession(QString());
    config.setProfessionRole(QString());
    config.setLawyerPracticeAreas({});
    config.setProfessionSpecialties({});
    config.setDictationTypes({});
    config.setCustomVocabulary({});
    config.setProfessionVocabulary({});
}

// The builders read the shared settings and learned terms: every test starts from the
// defaults, with two learned terms the user's history taught.
class RewriteInstructionsTest : public ::testing::Test
{
protected:
    // Runs once for the suite, and the terms are not taken out again, so no test here can assume
    // an empty store. The golden cases use kubectl again as a screen term and, spelled Kubectl, as
    // custom vocabulary, so the builders meet the same term from several sources.
    static void SetUpTestSuite()
    {
        DataFolder::ensureDataFolder();
        LearnedTerms::shared().addTerm(u"kubectl"_s);
        LearnedTerms::shared().addTerm(u"Grafana"_s);
    }
    void SetUp() override { resetSettings(); }
    void TearDown() override { resetSettings(); }
};

// Sets only the name and the id. The other fields keep their defaults, so a case that needs a
// selection, field text or screen terms adds them to the returned copy.
ContextReader::Context app(const QString &name, const QString &id)
{
    ContextReader::Context context;
    context.appName = name;
    context.appBundleId = id;
    return context;
}

// One prompt case. The name is also the file name, so two cases with the same name would share one
// golden file. configure returns nothing and works through Config alone; language is passed only
// to systemPrompt, so it has no effect in the translate and transliterate cases.
struct Golden {
    const char *name;
    std::function<void()> configure;
    ContextReader::Context context;
    QString language;
    QString dictation;
};

// The prompts as they are sent, in one file: the system prompt, then the user message.
// ORVELLA_UPDATE_GOLDEN=1 rewrites the files (review the diff before committing).
void compareGolden(const char *name, const QString &system, const QString &user)
{
    // These bytes are both what is written and what is compared, so a change to the headings or
    // line breaks here makes every golden file out of date.
    const QByteArray actual = (u"=== system ===\n"_s + system + u"\n=== user ===\n"_s + user + u'\n').toUtf8();
    // With ORVELLA_TEST_DATA unset the path would start at /prompts/, so the variable has to point
    // to the test data folder before these tests run.
    const QString path = qEnvironmentVariable("ORVELLA_TEST_DATA") + u"/prompts/"_s + QLatin1String(name) + u".txt"_s;
    // An unset or non-numeric value reads as 0 and leaves the files alone. After an update the
    // comparison below still runs and reads the new file back, so a write that failed shows up as
    // a mismatch.
    if (qEnvironmentVariableIntValue("ORVELLA_UPDATE_GOLDEN") == 1)
        TestEnvironment::writeFile(path, actual);
    EXPECT_EQ(QString::fromUtf8(TestEnvironment::readFile(path)), QString::fromUtf8(actual)) << name;
}

void checkGolden(const Golden &golden)
{
    // SetUp runs once per test, but GoldenPrompts sends a whole table through here. Without this
    // reset the lawyer case, for example, would hand its vocabulary on to the language cases after
    // it.
    resetSettings();
    golden.configure();
    // Read only after configure, because the case may have changed the mode. A mode other than
    // translate and transliterate ends up at systemPrompt.
    const QString mode = Config::shared().outputMode();
    const QString system = mode == u"translate"       ? RewriteInstructions::translatePrompt(golden.context)
                           : mode == u"transliterate" ? RewriteInstructions::transliteratePrompt(golden.context)
                                                      : RewriteInstructions::systemPrompt(golden.context, golden.language);
    // userMessage gets no mode as an argument, yet its result depends on the one in Config, as
    // UserMessageBlocks shows. The case's settings must therefore still be in force here.
    compareGolden(golden.name, system, RewriteInstructions::userMessage(golden.dictation, golden.context));
}

TEST_F(RewriteInstructionsTest, GoldenPrompts)
{
    Config &config = Config::shared();
    ContextReader::Context midSentence = app(u"Text Editor"_s, u"org.gnome.TextEditor"_s);
    // The text stops after "and" without a sentence end, so the dictation continues a running
    // sentence although it begins with a capital.
    midSentence.textBeforeCursor = u"Notes.\nWe met with the team and"_s;
    // Field text, text before the cursor and a selection are all filled. The same context goes
    // through three output modes below, so the three golden files show which blocks each mode lets
    // through.
    ContextReader::Context allBlocks = app(u"Thunderbird"_s, u"org.mozilla.Thunderbird"_s);
    allBlocks.existingText = u"Hallo Anna,\n\nwie geht's?"_s;
    allBlocks.textBeforeCursor = u"Thanks for the offer, "_s;
    allBlocks.selectedText = u"old sentence"_s;
    ContextReader::Context screen = app(u"Firefox"_s, u"firefox"_s);
    screen.screenTerms = {u"Zwieback"_s, u"kubectl"_s};

    // The id slack-terminal holds both a chat and a terminal keyword, so that golden file shows
    // which one decides for the whole prompt; ToneTables checks the same clash for the tone alone.
    const Golden goldens[] = {
        {"full-chat", [] {}, app(u"Slack"_s, u"slack"_s), u"auto"_s, u"hey can you check the build"_s},
        {"minimal-developer", [&] { config.setSmartRewriteStyle(u"minimal"_s); },
         app(u"Visual Studio Code"_s, u"code"_s), u"en"_s, u"git commit dash m fix login"_s},
        {"minimal-plain", [&] { config.setSmartRewriteStyle(u"minimal"_s); }, app(QString(), QString()),
         u"auto"_s, u"their going home"_s},
        {"chat-and-terminal", [] {}, app(u"Slack Terminal"_s, u"slack-terminal"_s), u"auto"_s, u"run the tests"_s},
        {"auto-capitalise-off", [&] { config.setAutoCapitalize(false); }, app(u"Text Editor"_s, u"org.gnome.TextEditor"_s),
         u"auto"_s, u"and then we left"_s},
        {"mid-sentence", [] {}, midSentence, u"auto"_s, u"Agreed on a date"_s},
        {"personal", [&] {
             // A profession is set although the mode is personal, so the file records what the
             // builder makes of the two together. Zwieback arrives twice, as custom vocabulary and
             // from the screen.
             config.setDictationMode(u"personal"_s);
             config.setProfession(u"doctor"_s);
             config.setCustomVocabulary({u"Zwieback"_s});
         }, screen, u"auto"_s, u"buy zwieback"_s},
        {"lawyer", [&] {
             config.setProfession(u"lawyer"_s);
             config.setProfessionRole(u"partner"_s);
             config.setLawyerPracticeAreas({u"litigation"_s, u"ip"_s});
             config.setProfessionSpecialties({u"tax"_s});
             config.setDictationTypes({u"legal_docs"_s, u"emails"_s});
             // Two terms clash in letter case only: Kubectl with the learned kubectl, and Habeas
             // Corpus with habeas corpus in the next list. The file records which spelling the
             // prompt keeps.
             config.setCustomVocabulary({u"Kubectl"_s, u"Habeas Corpus"_s});
             config.setProfessionVocabulary({u"habeas corpus"_s, u"Voir Dire"_s});
         }, app(u"LibreOffice Writer"_s, u"libreoffice-writer"_s), u"auto"_s, u"file the motion"_s},
        {"language-de", [] {}, app(u"Firefox"_s, u"firefox"_s), u"de"_s, u"guten morgen"_s},
        {"language-unknown", [] {}, app(u"Firefox"_s, u"firefox"_s), u"xx"_s, u"hello"_s},
        {"translate", [&] { config.setOutputMode(u"translate"_s); }, allBlocks, u"de"_s, u"danke schön"_s},
        {"transliterate", [&] { config.setOutputMode(u"transliterate"_s); }, allBlocks, u"hi"_s, u"नमस्ते"_s},
        {"all-blocks", [] {}, allBlocks, u"auto"_s, u"I accept"_s},
    };
    for (const Golden &golden : goldens)
        checkGolden(golden);
}

TEST_F(RewriteInstructionsTest, GoldenCommandPrompts)
{
    // Nothing is selected, so the clipboard text is what accompanies the field text here. The case
    // with a selection is covered by the command tests of the rewriting service.
    ContextReader::Context context = app(u"Konsole"_s, u"org.kde.konsole"_s);
    context.existingText = u"$ make\nerror: missing ;"_s;
    context.clipboardText = u"int main() { return 0 }"_s;
    compareGolden("ai-command", RewriteInstructions::commandSystemPrompt(context),
                  RewriteInstructions::commandUserMessage(u"fix the error"_s, context));
    // memoryPrompt takes no context, and the history reaches the message as one ready string whose
    // numbering and dates come from the caller.
    compareGolden("memory-recall", RewriteInstructions::memoryPrompt(),
                  RewriteInstructions::memoryUserMessage(u"what was that email about pricing"_s,
                                                         u"1. [Dec 11, 2026] We charge ten euros a seat."_s));
}

TEST_F(RewriteInstructionsTest, ToneTables)
{
    // The two tones come from separate lookups and may disagree for the same id: kitty is a
    // developer tool for dictation but plain for commands, while org.gnome.Console is the other
    // way round.
    struct Case {
        QString id;
        const char *tone;
        const char *commandTone;
    };
    const char *chat = "casual and conversational — like a quick chat message. Lowercase is fine. Keep it short";
    const char *mail = "professional and well-structured — proper grammar and punctuation";
    const char *developer =
        "plain and exact — a developer tool, where some dictations are commands and some are prose (see the rules below)";
    const char *docs = "clean prose — well-structured sentences with proper paragraph flow";
    const char *plain = "natural and clear";
    const char *commandChat = "casual and conversational — like a quick chat message";
    const char *commandMail = "professional and well-structured";
    const char *commandCode = "technical and precise, preserving code formatting";
    // Ids come with capitals, dots and hyphens, so the lookup has to match through all of these.
    // An id without a keyword and an empty id both get the plain tone.
    const Case cases[] = {
        {u"com.tinyspeck.slackmacgap"_s, chat, commandChat},
        {u"org.telegram.desktop"_s, chat, commandChat},
        {u"signal-desktop"_s, chat, commandChat},
        {u"im.riot.Element"_s, chat, commandChat},
        {u"slack-terminal"_s, chat, commandChat},          // first row wins
        {u"com.microsoft.Outlook"_s, mail, commandMail},
        {u"org.mozilla.Thunderbird.desktop"_s, mail, commandMail},
        {u"org.gnome.Evolution"_s, mail, commandMail},
        {u"org.gnome.Terminal"_s, developer, commandCode},
        {u"code"_s, developer, commandCode},
        {u"org.kde.konsole"_s, developer, commandCode},
        {u"com.jetbrains.IntelliJ-IDEA-Ultimate"_s, developer, plain},   // only five keywords for commands
        {u"kitty"_s, developer, plain},
        {u"libreoffice-writer"_s, docs, plain},
        {u"md.obsidian.Obsidian"_s, docs, plain},
        {u"org.gnome.Console"_s, plain, commandCode},
        {u"firefox"_s, plain, plain},
        {u"barcode-reader"_s, plain, plain},                // an alias never matches inside a word
        {QString(), plain, plain},
    };
    for (const Case &c : cases) {
        // The expected strings are UTF-8 with a dash outside ASCII, so they need fromUtf8; a
        // Latin-1 conversion would garble the dash and fail the comparison.
        EXPECT_EQ(RewriteInstructions::tone(c.id), QString::fromUtf8(c.tone)) << c.id.toStdString();
        EXPECT_EQ(RewriteInstructions::commandTone(c.id), QString::fromUtf8(c.commandTone)) << c.id.toStdString();
    }
}

TEST_F(RewriteInstructionsTest, LanguageRule)
{
    // Only the opening is pinned for auto, while the rule for a known code is compared word for
    // word, with de turned into German in each place.
    EXPECT_TRUE(RewriteInstructions::languageRule(u"auto"_s).startsWith(u"CRITICAL: NEVER translate the text."_s));
    EXPECT_EQ(RewriteInstructions::languageRule(u"de"_s),
              u"CRITICAL: The user's language is German. Output ONLY in German. NEVER translate to English or any other language. Even if the existing text in the field is in a different language, your output MUST be in German."_s);
    EXPECT_EQ(RewriteInstructions::languageName(u"bn"_s), u"Bengali"_s);
    EXPECT_EQ(RewriteInstructions::languageName(u"no"_s), u"Norwegian"_s);
    EXPECT_EQ(RewriteInstructions::languageName(u"DE"_s), u"DE"_s);   // exact lookup
    // An unknown code comes back unchanged instead of as an empty string.
    EXPECT_EQ(RewriteInstructions::languageName(u"xx"_s), u"xx"_s);
}

TEST_F(RewriteInstructionsTest, ProfessionContext)
{
    Config &config = Config::shared();
    EXPECT_EQ(RewriteInstructions::professionContext(), QString());
    config.setProfession(u"other"_s);
    // Has no effect while the profession is other, but it stays set and is the source of "They
    // mainly dictate: emails." in the pm case below. The steps of this test build on each other.
    config.setDictationTypes({u"emails"_s});
    EXPECT_EQ(RewriteInstructions::professionContext(), QString());

    config.setProfession(u"pm"_s);
    // Settings hold keys and the sentence shows display names: pm becomes product manager and jira
    // becomes Jira.
    config.setProfessionSpecialties({u"jira"_s});
    config.setLawyerPracticeAreas({u"tax"_s});   // only for lawyers
    EXPECT_EQ(RewriteInstructions::professionContext(),
              u"The user is a product manager. They use: Jira. They mainly dictate: emails."_s);
    config.setProfession(u"developer"_s);
    // The role goes in front of the profession's name, which gives "a manager software developer".
    // Only the start of the sentence is compared, so the wording for rust stays open.
    config.setProfessionRole(u"manager"_s);
    config.setProfessionSpecialties({u"rust"_s});
    config.setDictationTypes({});
    EXPECT_TRUE(RewriteInstructions::professionContext().startsWith(u"The user is a manager software developer. They primarily work with: "_s))
        << RewriteInstructions::professionContext().toStdString();
}

TEST_F(RewriteInstructionsTest, UniqueTermsKeepFirstSpellingAndOrder)
{
    // The set is filled by the first call and carried into the second, which is why GRAFANA is
    // dropped there although its own list holds it once. With a fresh set the second call would
    // return both terms.
    QSet<QString> seen;
    EXPECT_EQ(RewriteInstructions::uniqueTerms({u"iOS"_s, u"Grafana"_s, u"IOS"_s, u"grafana"_s}, seen),
              (QStringList{u"iOS"_s, u"Grafana"_s}));
    EXPECT_EQ(RewriteInstructions::uniqueTerms({u"GRAFANA"_s, u"Loki"_s}, seen), QStringList{u"Loki"_s});
}

TEST_F(RewriteInstructionsTest, RecallRequests)
{
    struct Case {
        QString command;
        bool recall;
    };
    // The phrase may stand anywhere in the command and in any letter case. A question word alone
    // is not enough, as the last case shows; runCommand answers recall requests from the history,
    // so a wrong match would change where a command goes.
    const Case cases[] = {
        {u"What did I say about the budget"_s, true},
        {u"WHAT DID I write"_s, true},
        {u"paste the notes from today please"_s, true},
        {u"that email to Bob"_s, true},
        {u"make this more formal"_s, false},
        {u"what is the capital of France"_s, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(RewriteInstructions::isRecallRequest(c.command), c.recall) << c.command.toStdString();
}

TEST_F(RewriteInstructionsTest, UserMessageBlocks)
{
    ContextReader::Context context;
    context.textBeforeCursor = QString(400, u'x') + u" and"_s;   // mid-sentence: only the last 300 go
    const QString message = RewriteInstructions::userMessage(u"go"_s, context);
    // The text has 400 x and the 4 characters of " and", 404 in all. Its last 300 are 296 x plus "
    // and"; the next check, that no run of 297 x occurs, shows that nothing longer was sent.
    EXPECT_TRUE(message.contains(u"\n\"\"\"\n"_s + QString(296, u'x') + u" and\n\"\"\"\n\n"_s));
    EXPECT_FALSE(message.contains(QString(297, u'x')));

    context.textBeforeCursor = u"Done.\n"_s;   // ends a sentence: no block
    // An unknown mode still gets the label for raw dictation, but the field text set below is left
    // out. The comparison is exact, so an extra block would fail it.
    Config::shared().setOutputMode(u"something-new"_s);
    context.existingText = u"field"_s;
    EXPECT_EQ(RewriteInstructions::userMessage(u"go"_s, context), u"Raw dictation to format:\n\"\"\"\ngo\n\"\"\""_s);
}

} // namespace
