/*
 * Runs dictated text through the voice command stage and compares the exact text and edit actions
 * that come back. Most tests are tables of input and expected output. They go through
 * VoiceCommands::process, so a row sees spoken marks, commands, lists and capitals working on each
 * other's results. The tests of NumberedLists::format and SentenceCapitals call those stages
 * directly, so a failure there points at one stage and not at the combination. The rows share no
 * state and can be reordered freely.
 */
#include "NumberedLists.h"
#include "SentenceCapitals.h"
#include "VoiceCommands.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

// Readable failure messages for QString values.
inline void PrintTo(const QString &text, std::ostream *out) { *out << '"' << text.toStdString() << '"'; }

namespace {

// Rows are filled by position, and both texts have the same type: swapping them compiles and turns
// the test round. The name is what a failure prints, which helps where the texts differ only in
// white space.
struct Case {
    const char *name;
    QString in;
    QString out;
};

// Processes text with no target application and no profession commands; settings not named here
// keep their defaults. Tests that need an application id or commands call VoiceCommands::process
// themselves.
VoiceCommands::Result plain(const QString &text, bool autoCapitalize = true)
{
    return VoiceCommands::process(text, std::nullopt, {.autoCapitalize = autoCapitalize});
}

} // namespace

TEST(VoiceCommandsTest, EditCommandsGiveOneActionAndNoText)
{
    struct EditCase {
        QString in;
        QString action;
    };
    // The whole text has to be the command. Letter case, outer spaces and outer full stops don't
    // count, so "..Select all.." still gives select_all. Two phrases, "delete that" and "undo
    // that", lead to the same action.
    const EditCase cases[] = {
        {u"Delete that."_s, u"undo"_s},
        {u" undo that "_s, u"undo"_s},
        {u"UNDO THAT"_s, u"undo"_s},
        {u"..Select all.."_s, u"select_all"_s},
        {u"copy that"_s, u"copy_last"_s},
    };
    for (const EditCase &c : cases) {
        const auto result = plain(c.in);
        // A null and an empty QString compare equal, so this accepts either.
        EXPECT_EQ(result.text, QString()) << c.in.toStdString();
        // Comparing whole lists also fails on a second or repeated action, not just on a wrong
        // one.
        EXPECT_EQ(result.actions, QStringList{c.action}) << c.in.toStdString();
    }
}

TEST(VoiceCommandsTest, DictationIsFormatted)
{
    // The first rows are near misses of the edit commands: an exclamation mark or one extra word
    // makes the text dictation again. White space is treated differently at the two ends: the tab
    // spoken first is trimmed, while the line feed spoken last is kept. In "hello comma, world"
    // the spoken word writes the comma and the comma already there is dropped, so one remains.
    const Case cases[] = {
        {"near edit command with other mark", u"Delete that!"_s, u"Delete that!"_s},
        {"near edit command with more words", u"select all please"_s, u"Select all please"_s},
        {"undo alone is dictation", u"undo"_s, u"Undo"_s},
        {"blank stays as given", u"   "_s, u"   "_s},
        {"empty", u""_s, u""_s},
        {"comma and period", u"hello comma world period"_s, u"Hello, world."_s},
        {"question mark", u"is it question mark yes"_s, u"Is it? Yes"_s},
        {"new paragraph", u"one new paragraph two"_s, u"One\n\nTwo"_s},
        {"quotes", u"he said open quote hi close quote"_s, u"He said \"hi\""_s},
        {"parentheses", u"call open paren x close paren now"_s, u"Call (x) now"_s},
        {"dash", u"a dash b"_s, u"A \u2014 b"_s},
        {"hyphen", u"well hyphen known"_s, u"Well-known"_s},
        {"mark after spoken mark is consumed", u"hello comma, world"_s, u"Hello, world"_s},
        {"any letter case", u"Hello COMMA world Full Stop"_s, u"Hello, world."_s},
        {"tab at the start is trimmed", u"tab hello"_s, u"Hello"_s},
        {"line feed at the end stays", u"hello new line"_s, u"Hello\n"_s},
        {"whole words only", u"periodic table"_s, u"Periodic table"_s},
        {"literal word still converts", u"a period of time"_s, u"A. Of time"_s},
        {"repeated marks collapse", u"wait period period"_s, u"Wait."_s},
        // The ellipsis comes without a space after it: the sentence goes on.
        {"spoken ellipsis survives", u"so ellipsis maybe"_s, u"So...maybe"_s},
        {"full stops inside a domain and a number", u"see example.com period it costs 3.5 dollars"_s,
         u"See example.com. It costs 3.5 dollars"_s},
        {"spaces before line feed go", u"first   new line second"_s, u"First\nSecond"_s},
        {"spoken list", u"number one eggs number two milk"_s, u"1. Eggs\n2. Milk"_s},
    };
    for (const Case &c : cases) {
        const auto result = plain(c.in);
        EXPECT_EQ(result.text, c.out) << c.name;
        // Text that comes out right could still carry an action that edits the user's document, so
        // each row checks for that too.
        EXPECT_TRUE(result.actions.isEmpty()) << c.name;
    }
}

// A punctuation command takes the spaces around it, never a line break dictated next to it.
TEST(VoiceCommandsTest, SpokenLineBreaksSurviveSpokenPunctuation)
{
    // Line feeds add up and aren't merged: "a new paragraph new line b" gives two and then one, so
    // three stand between A and B. In "first new line comma second" the comma drops the spaces
    // around it but stays behind the line feed, and "second" keeps its lower case because a comma
    // comes before it.
    const Case cases[] = {
        {"letter of mixed commands",
         u"dear team comma new line the build is green period new paragraph thanks"_s,
         u"Dear team,\nThe build is green.\n\nThanks"_s},
        {"mark right after a line break", u"first new line comma second"_s, u"First\n, second"_s},
        {"question before a paragraph", u"ready question mark new paragraph yes"_s, u"Ready?\n\nYes"_s},
        {"colon before a line", u"list colon next line eggs"_s, u"List:\nEggs"_s},
        {"two line commands in a row", u"a new paragraph new line b"_s, u"A\n\n\nB"_s},
        {"mark then line at the end", u"done period new line"_s, u"Done.\n"_s},
        {"spaces and a mark before a line", u"hi   exclamation mark   new line there"_s, u"Hi!\nThere"_s},
        {"tab keeps its line break", u"x new line tab y"_s, u"X\n\tY"_s},
    };
    for (const Case &c : cases)
        EXPECT_EQ(plain(c.in).text, c.out) << c.name;
}

TEST(VoiceCommandsTest, FirstSentenceKeepsCaseWhenAutoCapitalizeIsOff)
{
    // The setting covers only the first letter of the text. The word after the full stop is still
    // raised.
    EXPECT_EQ(plain(u"hello. world"_s, false).text, u"hello. World"_s);
}

TEST(VoiceCommandsTest, ProfessionCommandsAreInsertedLiterally)
{
    // The backslash and dollar sequences look like references to a regular expression's groups.
    // They must come out unchanged, which a replacement that expands such references would break.
    const VoiceCommands::Settings settings{
        .professionCommands = {{u"vitals"_s, u"\nBP: \nHR: "_s}, {u"sign off"_s, u"Dr. Lee \\1 $1"_s}},
        .autoCapitalize = true,
    };
    // A command counts at the start of the text, after a sentence's mark or after a line feed;
    // elsewhere its words stay dictation. It also takes the mark and space that follow: "sign off,
    // thanks" loses its comma and space, and since this output ends no sentence, no space is put
    // back before "thanks".
    const Case cases[] = {
        {"whole text gives the output exactly", u"Vitals."_s, u"\nBP: \nHR: "_s},
        {"at a sentence start", u"patient stable. sign off"_s, u"Patient stable. Dr. Lee \\1 $1"_s},
        {"at the text start", u"sign off, thanks"_s, u"Dr. Lee \\1 $1thanks"_s},
        {"not inside a sentence", u"please sign off now"_s, u"Please sign off now"_s},
        // The white space before it goes with it, from the first position that is anchored; an
        // output that begins with none keeps the text apart with a space, or the line feed there was.
        {"after a line feed in a run of white space", u"ok \n  sign off"_s, u"Ok\nDr. Lee \\1 $1"_s},
        {"after a mark and a line feed", u"ok.\n\t sign off"_s, u"Ok.\nDr. Lee \\1 $1"_s},
        {"twice, the second right after the first", u"sign off sign off"_s, u"Dr. Lee \\1 $1sign off"_s},
        {"after white space that follows no mark", u"ok \t sign off"_s, u"Ok \t sign off"_s},
    };
    for (const Case &c : cases)
        EXPECT_EQ(VoiceCommands::process(c.in, std::nullopt, settings).text, c.out) << c.name;
}

// A command's output that ends a sentence ends it and is followed by a space, though the command
// took the space after it.
TEST(VoiceCommandsTest, CommandsThatEndASentenceStartTheNext)
{
    const VoiceCommands::Settings settings{
        .professionCommands = {{u"fade out"_s, u"\n\nFADE OUT."_s}, {u"closing"_s, u"\n\nHappy to help!"_s},
                               {u"chapter"_s, u"\n\n# Chapter "_s}},
        .autoCapitalize = true,
    };
    // In "done. fade out chapter two" the first output ends with a full stop, which lets "chapter"
    // count as a command straight after it. Its own line feeds then stand where the separating
    // space would be, and "two" keeps its lower case because "# Chapter " ends no sentence.
    const Case cases[] = {
        {"a profession command's full stop", u"the end. fade out next scene"_s, u"The end.\n\nFADE OUT. Next scene"_s},
        {"a profession command's exclamation mark", u"thanks. closing see you"_s, u"Thanks.\n\nHappy to help! See you"_s},
        {"a command after one that ends a sentence", u"done. fade out chapter two"_s, u"Done.\n\nFADE OUT.\n\n# Chapter two"_s},
        {"spoken full stop and close quote", u"he said open quote hello period close quote then left"_s,
         u"He said \"hello.\" Then left"_s},
    };
    for (const Case &c : cases)
        EXPECT_EQ(VoiceCommands::process(c.in, std::nullopt, settings).text, c.out) << c.name;
}

TEST(VoiceCommandsTest, CommandLineInDeveloperAppKeepsItsCase)
{
    const QSet<QString> commands{u"git"_s};
    // The settings hold a pointer to the set, so the set has to outlive every call that uses them.
    const VoiceCommands::Settings settings{.autoCapitalize = true, .knownCommands = &commands};
    EXPECT_EQ(VoiceCommands::process(u"git status  "_s, u"org.gnome.Terminal"_s, settings).text, u"git status"_s);
    // Both conditions are needed: a developer application and a known first word. Here the word is
    // known but the application is an editor, so the text is treated as prose.
    EXPECT_EQ(VoiceCommands::process(u"git status"_s, u"org.gnome.TextEditor"_s, settings).text, u"Git status"_s);
    EXPECT_EQ(VoiceCommands::process(u"git status"_s, std::nullopt, settings).text, u"Git status"_s);
    // The terminal alone isn't enough: "we" isn't in the set, so the sentence gets its capital.
    EXPECT_EQ(VoiceCommands::process(u"we should ship it"_s, u"org.gnome.Terminal"_s, settings).text,
              u"We should ship it"_s);
}

TEST(VoiceCommandsTest, NumberedLists)
{
    // Consecutive numbers confirm each other, so three and four make a list, while one and three
    // don't. A lone marker needs punctuation or a capital after it. That is why "number twenty One
    // eggs" becomes item 20 with "One" as its first word, not item 21.
    const Case cases[] = {
        {"list after a colon", u"Shopping list: number one eggs number two milk"_s, u"Shopping list:\n1. Eggs\n2. Milk"_s},
        {"single marker with punctuation", u"number one. Buy milk"_s, u"1. Buy milk"_s},
        {"single marker without a break", u"Number one call the office"_s, u"Number one call the office"_s},
        {"marker inside a sentence", u"I have a number one priority"_s, u"I have a number one priority"_s},
        {"run need not start at one", u"Steps: number three wash number four dry"_s, u"Steps:\n3. Wash\n4. Dry"_s},
        {"gap breaks the run", u"number one eggs number three milk"_s, u"number one eggs number three milk"_s},
        {"comma before a later marker stays", u"Number 1 eggs, number 2 milk"_s, u"1. Eggs,\n2. Milk"_s},
        {"no compound numbers", u"number twenty One eggs"_s, u"20. One eggs"_s},
        {"four digits are no marker", u"number 1234"_s, u"number 1234"_s},
        {"marker after a sentence", u"Do this. number 1: call"_s, u"Do this.\n1. Call"_s},
        {"spaces and tabs before a marker", u"Steps: \t number one wash number two dry"_s, u"Steps:\n1. Wash\n2. Dry"_s},
        {"capital outside the BMP after a single marker", u"number one \U0001D400pples"_s, u"1. \U0001D400pples"_s},
    };
    // No capitals stage runs here, so text that isn't turned into a list comes back exactly as
    // given, lower-case start included.
    for (const Case &c : cases)
        EXPECT_EQ(NumberedLists::format(c.in), c.out) << c.name;
}

// A full stop, "!" or "?" starts a sentence where white space or a closing quote or bracket
// follows it, and a full stop not after an abbreviation of single letters.
TEST(VoiceCommandsTest, CapitalAfterAFullStopOnlyAtTheEndOfASentence)
{
    // "e.g." and "U.S." are runs of single letters with full stops and end no sentence, but the
    // lone "b." in "plan b." does. In "?q=abc" a letter follows the mark directly, so nothing is
    // raised.
    const Case cases[] = {
        {"number", u"it costs 3.5 dollars"_s, u"It costs 3.5 dollars"_s},
        {"domain and file name", u"see example.com or notes.md today"_s, u"See example.com or notes.md today"_s},
        {"abbreviations of single letters", u"fruit, e.g. apples, i.e. food, made in the U.S. today"_s,
         u"Fruit, e.g. apples, i.e. food, made in the U.S. today"_s},
        {"abbreviation in brackets", u"some (e.g. monday) days"_s, u"Some (e.g. monday) days"_s},
        {"a one-letter word ends a sentence", u"take plan b. then go"_s, u"Take plan b. Then go"_s},
        {"longer abbreviations read as sentence ends", u"apples etc. more"_s, u"Apples etc. More"_s},
        {"line feed, tab and no-break space", u"one.\ntwo.\tthree.\u00a0four"_s, u"One.\nTwo.\tThree.\u00a0Four"_s},
        {"closing quote or bracket before the space", u"he said \"go.\" then (really.) so"_s,
         u"He said \"go.\" Then (really.) So"_s},
        {"ellipsis before a space", u"wait... what"_s, u"Wait... What"_s},
        {"closing quote right after the full stop", u"he said \"hello.\"then left"_s, u"He said \"hello.\"Then left"_s},
        {"closing bracket right after the full stop", u"(fade out.)next scene"_s, u"(Fade out.)Next scene"_s},
        {"question mark and exclamation mark in a web address", u"see example.com/find?q=abc or x.io/a!b"_s,
         u"See example.com/find?q=abc or x.io/a!b"_s},
        {"question mark and exclamation mark before a space or a quote", u"really?! yes \"no?\"ok"_s,
         u"Really?! Yes \"no?\"Ok"_s},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SentenceCapitals::capitalize(c.in, true), c.out) << c.name;
}

TEST(VoiceCommandsTest, Capitalisation)
{
    // A number at a sentence's start takes the capital's place, so "fine" stays lower case. A line
    // feed starts a sentence without any mark, and letters after the first are left alone, as in
    // "WORD".
    EXPECT_EQ(SentenceCapitals::capitalize(u"hello. world! how? 3 fine\nnext WORD"_s, true),
              u"Hello. World! How? 3 fine\nNext WORD"_s);
    // The second word is a plain "e" followed by a combining accent: only the base letter changes
    // and the accent stays attached to it.
    EXPECT_EQ(SentenceCapitals::capitalize(u"\u00fcber. e\u0301a"_s, true), u"\u00dcber. E\u0301a"_s);
    // Spaces and brackets before the first letter are skipped and kept.
    EXPECT_EQ(SentenceCapitals::capitalizeFirstLetter(u"  (eggs) and"_s), u"  (Eggs) and"_s);
    // Text without a letter comes back unchanged.
    EXPECT_EQ(SentenceCapitals::capitalizeFirstLetter(u"42 !"_s), u"42 !"_s);
    // Letters outside the BMP (Deseret has case).
    EXPECT_EQ(SentenceCapitals::capitalize(u"ok. \U00010428x"_s, true), u"Ok. \U00010400x"_s);
    // Unlike capitalize, this function passes over a number to reach the first letter. That letter
    // takes two UTF-16 units, so it must be read and replaced as a pair.
    EXPECT_EQ(SentenceCapitals::capitalizeFirstLetter(u"1 \U00010428x"_s), u"1 \U00010400x"_s);
}
