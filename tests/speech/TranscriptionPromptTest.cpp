/*
 * Checks how term lists and an optional context become one length-limited prompt, and when a
 * transcript counts as a mere repetition of that prompt. The first two tests are tables: each row
 * goes straight into a static function and is compared with an exact result, so rows share no
 * state and their order is free. The last test pins the token helpers on their own, with the same
 * notion of a token as the echo rows: letters and numbers hold together, everything else
 * separates.
 */
#include "TranscriptionPrompt.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

QString repeated(const QString &piece, int times)
{
    QString text;
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}

} // namespace

TEST(TranscriptionPrompt, BuildsTermsThenContextWithinTheLimit)
{
    // 40 terms of 24 characters: "term00-xxxxxxxxxxxxxxxxx" joined by ", " (26 each after the
    // first) make 24 + 33 * 26 = 882 characters; the 35th would reach 908.
    QStringList many;
    for (int i = 0; i < 40; ++i)
        many.append(u"term%1-"_s.arg(i, 2, 10, QChar(u'0')) + repeated(u"x"_s, 17));
    // The 500 characters repeat every five, so the expected tail of 200 is exactly 40 whole copies
    // of the piece.
    const QString context500 = repeated(u"abcde"_s, 100);
    // Combining marks and emoji count as one character each: 200 of them in the tail.
    const QString accented = u"e\u0301"_s;                           // é as e + combining acute
    // Five code points, three of them outside the basic plane, so eight UTF-16 units in a QString.
    // 201 copies are 1608 units, and the tail must keep 1600 of them; cutting by units would keep
    // only 25 emoji.
    const QString family = u"\U0001F468\u200D\U0001F469\u200D\U0001F467"_s;   // one emoji

    struct Case {
        const char *name;
        QList<QStringList> lists;
        std::optional<QString> context;
        int maxLength;
        QString expected;
    };
    // Terms are measured before the full stop is added, the context after it. With 34 long terms
    // the list is 882 characters, 883 with its full stop; a space and 200 characters of context
    // would make 1084, above 896, so the context is dropped whole and not shortened. In the last
    // row four accented letters count as 4, below 5, though they take eight UTF-16 units.
    const Case cases[] = {
        {"duplicates skipped across case, terms trimmed, full stop appended",
         {{u"Kubernetes"_s, u"kubernetes"_s, u" Redis "_s}, {u"camelCase"_s}}, std::nullopt, 896,
         u"Kubernetes, Redis, camelCase."_s},
        {"first spelling wins across lists", {{u"API"_s}, {u"api"_s, u"Api"_s, u"gRPC"_s}}, std::nullopt, 896,
         u"API, gRPC."_s},
        {"empty and blank terms skipped", {{u""_s, u"  \n"_s, u"Rust"_s}}, std::nullopt, 896, u"Rust."_s},
        {"context only: last 200 characters, no full stop", {}, context500, 896, context500.right(200)},
        {"context trimmed before its tail is taken", {}, u"  hello there \n"_s, 896, u"hello there"_s},
        {"terms and context joined by a space", {{u"Redis"_s}}, u"the cache"_s, 896, u"Redis. the cache"_s},
        {"blank context adds nothing", {{u"Redis"_s}}, u" \t\n"_s, 896, u"Redis."_s},
        {"nothing at all", {{}, {}}, std::nullopt, 896, QString()},
        {"terms filling the limit leave the context out", {many}, context500, 896,
         QStringList(many.mid(0, 34)).join(u", "_s) + u"."_s},
        // "ab" (2) + ", cd" (4) = 6 is not below 6, so "cd" is skipped; ", e" (3) gives 5 < 6.
        {"a term is kept only when the list stays below the limit", {{u"ab"_s, u"cd"_s, u"e"_s}}, std::nullopt, 6,
         u"ab, e."_s},
        // "ab." (3) + " " + "xy" (2) = 6: at most the limit is enough for the context.
        {"context fits at exactly the limit", {{u"ab"_s}}, u"xy"_s, 6, u"ab. xy"_s},
        {"context one over the limit is left out", {{u"ab"_s}}, u"xyz"_s, 6, u"ab."_s},
        {"a skipped duplicate that did not fit is not tried again", {{u"abcdefgh"_s, u"x"_s, u"ABCDEFGH"_s}},
         std::nullopt, 5, u"x."_s},
        {"combining marks in the tail count once per letter", {},
         u"start "_s + repeated(accented, 250), 896, repeated(accented, 200)},
        {"emoji sequences in the tail count once each", {}, repeated(family, 201), 896, repeated(family, 200)},
        {"a combining mark term counts as one character", {{repeated(accented, 4)}}, std::nullopt, 5,
         repeated(accented, 4) + u"."_s},
    };
    // EXPECT lets the remaining rows run after a mismatch, and the streamed name tells which row
    // failed. A null and an empty QString compare equal, so the "nothing at all" row accepts
    // either.
    for (const Case &c : cases)
        EXPECT_EQ(TranscriptionPrompt::build(c.lists, c.context, c.maxLength), c.expected) << c.name;
}

TEST(TranscriptionPrompt, DetectsATranscriptThatRepeatsThePrompt)
{
    const QString prompt = u"Kubernetes, Redis, camelCase."_s;
    struct Case {
        const char *name;
        QString transcript;
        QString prompt;
        bool echoed;
    };
    // The apostrophe row splits into don, t, re, run, which follow "Terms" in its own prompt in
    // that order. "Kuber Redis" has one real token and one prefix, so it fails.
    const Case cases[] = {
        {"tokens in order, punctuation and case ignored", u"Kubernetes, Redis."_s, prompt, true},
        {"the whole prompt", u"kubernetes redis camelcase"_s, prompt, true},
        {"one token never counts", u"Redis"_s, prompt, false},
        {"order differs", u"Redis Kubernetes"_s, prompt, false},
        {"tokens must be whole: a prefix of a prompt token is not a match", u"Kuber Redis"_s, prompt, false},
        {"empty prompt", u"Kubernetes Redis"_s, QString(), false},
        {"empty transcript", QString(), prompt, false},
        {"apostrophes and hyphens split tokens", u"don't re-run"_s, u"Terms: don t re run."_s, true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TranscriptionPrompt::isEchoed(c.transcript, c.prompt), c.echoed) << c.name;
}

TEST(TranscriptionPrompt, WordTokensAreRunsOfLettersAndNumbers)
{
    // The fraction sign ½ is a number in Unicode, so it stays attached to the 3, while the
    // apostrophe, hyphen, comma and exclamation mark end a token and leave no empty entries.
    EXPECT_EQ(splitWordTokens(u"It's gRPC-v2, 3\u00BD times \u00FCber caf\u00E9!"_s),
              (QStringList{u"It"_s, u"s"_s, u"gRPC"_s, u"v2"_s, u"3\u00BD"_s, u"times"_s, u"\u00FCber"_s,
                           u"caf\u00E9"_s}));
    // Letters outside the basic plane stay whole; emoji separate.
    EXPECT_EQ(splitWordTokens(u"\U0001D400\U0001D401 \U0001F600x"_s), (QStringList{u"\U0001D400\U0001D401"_s, u"x"_s}));
    EXPECT_EQ(lowercaseWordTokens(u"HELLO World"_s), (QStringList{u"hello"_s, u"world"_s}));
    // Separators alone must give an empty list, not a list of empty strings.
    EXPECT_TRUE(splitWordTokens(u" ,.- "_s).isEmpty());
}
