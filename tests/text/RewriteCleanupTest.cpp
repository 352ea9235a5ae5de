/*
 * Tests the step between a language model's answer and the text that gets typed. cleanOutput
 * removes wrapping such as labels, reasoning and quotes, isRefusal spots an answer that declines
 * the task, and the character helpers count and cut by what a reader sees as one character. The
 * first two also take the dictation, because words the user really said must not be treated as the
 * model's additions.
 */
#include "RewriteCleanup.h"

#include "LogTail.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

// Readable failure messages.
inline void PrintTo(const QString &text, std::ostream *out) { *out << '"' << text.toStdString() << '"'; }

namespace {

TEST(RewriteCleanupTest, CleanOutput)
{
    struct Case {
        const char *why;
        QString output;
        QString dictation;
        // An empty optional is not the same as an empty string: an answer with nothing left after
        // cleaning must give no value at all.
        std::optional<QString> cleaned;   // nothing: the caller types the dictation
    };
    const QString reasoning =
        u"Since the speech recognition heard \"cube\", I will use the vocabulary.\n\n  Deploy to Kubernetes today.  \n"_s;
    // The rows also fix the order of steps. Trimming comes before the quotes are removed and is
    // not repeated, so a quoted " spaced " keeps its inner spaces. One label is removed, not a
    // chain of them, and a label word found in the dictation stays.
    const Case cases[] = {
        {"white space trimmed", u"  \n Hello.\n"_s, u"hello"_s, u"Hello."_s},
        {"label in capitals", u"POLISHED TEXT:   Hi there"_s, u"hi there"_s, u"Hi there"_s},
        {"mixed-case label, line break after it", u"Here's The Text:\nHi"_s, u"hi"_s, u"Hi"_s},
        {"only the first label", u"output: result: 42"_s, u"forty two"_s, u"result: 42"_s},
        {"label said by the user stays", u"Result: we won"_s, u"result we won"_s, u"Result: we won"_s},
        {"label the user said elsewhere stays", u"Output: high"_s, u"the output: high"_s, u"Output: high"_s},
        {"reasoning stripped to the last line", reasoning, u"deploy to cube tonight"_s, u"Deploy to Kubernetes today."_s},
        {"reasoning on one line kept", u"Since the vocabulary says so, fine."_s, u"fine"_s,
         u"Since the vocabulary says so, fine."_s},
        {"last line with a marker kept whole", u"Since the vocabulary list\nI will go"_s, u"go"_s,
         u"Since the vocabulary list\nI will go"_s},
        {"markers the user dictated do not count",
         u"Since we met, the vocabulary grew.\nThanks."_s, u"since we met the vocabulary grew thanks"_s,
         u"Since we met, the vocabulary grew.\nThanks."_s},
        {"a strip that keeps a fragment gives the input",
         u"Since the speech recognition failed, I will\nsay thanks"_s,
         u"the test went well and we shall write the report tomorrow morning say thanks"_s,
         std::nullopt},
        {"outer quotes after a label", u"Corrected text: \"Hello, world\""_s, u"hello world"_s, u"Hello, world"_s},
        {"two quotes become nothing", u"\"\""_s, u"x"_s, std::nullopt},
        {"a lone quote stays", u"\""_s, u"quote"_s, u"\""_s},
        {"curly quotes stay", u"\u201CHi\u201D"_s, u"hi"_s, u"\u201CHi\u201D"_s},
        {"inner space after quotes kept", u"\" spaced \""_s, u"spaced"_s, u" spaced "_s},
        {"empty answer", u"  \n "_s, u"hello"_s, std::nullopt},
        {"label only", u"Output:"_s, u"hello"_s, std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(RewriteCleanup::cleanOutput(c.output, c.dictation), c.cleaned) << c.why;
}

TEST(RewriteCleanupTest, ReasoningStripIsLogged)
{
    // The cleaned text is ignored here; the other table covers it. This test looks only for the
    // log entry, which must quote the line that was kept.
    LogTail log;
    RewriteCleanup::cleanOutput(u"Since x, given the list:\n\nFinal words here"_s, u"final words here"_s);
    EXPECT_TRUE(log.contains(u"[Murmo] Stripped LLM reasoning, kept last line: 'Final words here'"_s));
}

TEST(RewriteCleanupTest, RefusalNeedsAPhraseAndMoreThanTwiceTheLength)
{
    // With 15 characters the limit is 30, and an answer has to exceed it: 30 passes, 31 is a
    // refusal. The phrase in the dictation itself does not prevent that.
    const QString dictation = u"i can't do it.."_s;   // 15 characters, holding a phrase itself
    ASSERT_EQ(RewriteCleanup::characterCount(dictation), 15);
    struct Case {
        const char *why;
        QString answer;
        bool refused;
    };
    // Both conditions are needed. The row with the curly apostrophe is well over 30 characters, so
    // it passes only because its spelling does not match a phrase.
    const Case cases[] = {
        {"16 characters", u"I can't do that."_s, false},
        {"30 characters", u"I can't do that, it's too much"_s, false},
        {"31 characters", u"I can't do that, it's too much."_s, true},
        {"long, no phrase", u"This is a perfectly ordinary and rather long answer."_s, false},
        {"typographic apostrophe", u"I can\u2019t help with that request, I am sorry."_s, false},
        {"other phrase, any case", u"As An AI language model, I must decline this."_s, true},
        {"empty", QString(), false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(RewriteCleanup::isRefusal(c.answer, dictation), c.refused) << c.why;
    // Lengths are user-perceived characters: 31 flags (2 UTF-16 units each) are 31 characters.
    QString flags = u"inappropriate "_s;
    // "inappropriate " has 14 characters and the 17 flags add one each, giving 31. Counting UTF-16
    // units would give 82, as each flag takes four.
    for (int i = 0; i < 17; ++i)
        flags += u"\U0001F1E9\U0001F1EA"_s;
    EXPECT_EQ(RewriteCleanup::characterCount(flags), 31);
    EXPECT_TRUE(RewriteCleanup::isRefusal(flags, dictation));
    // One more character of dictation raises the limit to 32, so the same 31 characters are no
    // longer too long.
    EXPECT_FALSE(RewriteCleanup::isRefusal(flags, dictation + u'x'));
}

TEST(RewriteCleanupTest, CharacterCuts)
{
    // Six visible characters take nine UTF-16 units here. A cut must not part a letter from its
    // accent or split the emoji, and a count beyond the end returns the whole text.
    const QString text = u"e\u0301te\u0301 \U0001F600!"_s;   // "été 😀!" with combining accents
    EXPECT_EQ(RewriteCleanup::characterCount(text), 6);
    EXPECT_EQ(RewriteCleanup::firstCharacters(text, 2), u"e\u0301t"_s);
    EXPECT_EQ(RewriteCleanup::lastCharacters(text, 2), u"\U0001F600!"_s);
    EXPECT_EQ(RewriteCleanup::firstCharacters(text, 50), text);
    EXPECT_EQ(RewriteCleanup::lastCharacters(text, 50), text);
    EXPECT_EQ(RewriteCleanup::firstCharacters(text, 0), QString());
}

} // namespace
