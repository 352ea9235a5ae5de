/*
 * Compares the words heard with the final text and stores what can be learned from the difference.
 * learnReplacements() drives the path: findTermVariants() tokenises both texts, aligns them and
 * filters the candidates by sound, then the results go to the learned terms and, for pairs
 * confirmed there, to the vocabulary. Heard words are lower-cased at the start and final words
 * keep their case, because capitals decide what counts as a term.
 */
#include "LearnedReplacements.h"

#include "AppLog.h"
#include "Config.h"
#include "DictationText.h"
#include "DoubleMetaphone.h"
#include "LearnedTerms.h"
#include "ScreenTerms.h"
#include "VocabularyStore.h"

#include <algorithm>

using namespace DictationText;

namespace LearnedReplacements {

namespace {

constexpr qsizetype maxAlignmentCells = 90000;

QStringList phoneticKeys(const QString &word)
{
    const DoubleMetaphoneKeys keys = doubleMetaphone(word);
    QStringList result;
    // soundsAlike() accepts prefixes, so an empty key would match everything and a one-character
    // key every key that begins with it.
    for (const QString &key : {keys.primary, keys.alternate})
        if (key.size() >= 2)
            result << key;
    return result;
}

// The separators of the words: every white-space character, the no-break spaces (U+00A0,
// U+202F, as French puts before ";", ":", "!", "?" and inside « »), the ideographic space and
// the line and paragraph separators included. None of them is a surrogate.
bool isTokenSeparator(QChar c)
{
    return c.isSpace();
}

} // namespace

QStringList wordTokens(const QString &text)
{
    QStringList words;
    qsizetype start = 0;
    const qsizetype size = text.size();
    while (start < size) {
        while (start < size && isTokenSeparator(text[start]))
            ++start;
        qsizetype end = start;
        while (end < size && !isTokenSeparator(text[end]))
            ++end;
        if (end > start) {
            const QString word = trimPunctuation(text.mid(start, end - start));
            if (!word.isEmpty())
                words << word;
        }
        start = end;
    }
    return words;
}

std::vector<std::pair<QString, QString>> alignSubstitutions(const QStringList &heard,
                                                            const QStringList &final)
{
    const qsizetype n = heard.size();
    const qsizetype m = final.size();
    // The limit applies to n * m, which bounds both the memory and the time of the alignment: 300
    // by 300 words still run, 300 by 301 return nothing.
    if (n == 0 || m == 0 || n * m > maxAlignmentCells)
        return {};

    QStringList finalLower;
    finalLower.reserve(m);
    for (const QString &word : final)
        finalLower << word.toLower();

    const qsizetype width = m + 1;
    // Cell (i, j) holds the fewest word edits that turn the first i heard words into the first j
    // final words. Row 0 and column 0 are pure insertions and deletions.
    std::vector<int> table(std::size_t((n + 1) * width));
    auto at = [&](qsizetype i, qsizetype j) -> int & { return table[std::size_t(i * width + j)]; };
    for (qsizetype i = 0; i <= n; ++i)
        at(i, 0) = int(i);
    for (qsizetype j = 0; j <= m; ++j)
        at(0, j) = int(j);
    for (qsizetype i = 1; i <= n; ++i)
        for (qsizetype j = 1; j <= m; ++j) {
            // Only the final side is lower-cased here, so a capital in `heard` would count as a
            // difference; findTermVariants() passes that list already lower-cased.
            const int cost = heard[i - 1] == finalLower[j - 1] ? 0 : 1;
            at(i, j) = std::min({at(i - 1, j - 1) + cost, at(i, j - 1) + 1, at(i - 1, j) + 1});
        }

    std::vector<std::pair<QString, QString>> pairs;
    qsizetype i = n;
    qsizetype j = m;
    while (i >= 1 && j >= 1) {
        const int cost = heard[i - 1] == finalLower[j - 1] ? 0 : 1;
        // The walk back tries the diagonal first, so a substitution wins over an insertion or
        // deletion of equal cost. For "ask katy now" and "Ask Katie now", cell (3, 3) is 1: "now"
        // matches, (2, 2) equals (1, 1) + 1 and yields ("katy", "Katie"), then "ask" matches.
        // Words left when one index reaches 0 have no counterpart and give no pair.
        if (at(i, j) == at(i - 1, j - 1) + cost) {
            if (cost == 1)
                pairs.emplace_back(heard[i - 1], final[j - 1]);
            --i;
            --j;
        } else if (at(i, j) == at(i - 1, j) + 1) {
            --i;
        } else {
            --j;
        }
    }
    std::reverse(pairs.begin(), pairs.end());
    return pairs;
}

bool soundsAlike(const QString &word, const QString &heard)
{
    if (characterCount(heard) < 3)
        return false;
    const QStringList wordKeys = phoneticKeys(word);
    for (const QString &heardKey : phoneticKeys(heard))
        for (const QString &wordKey : wordKeys)
            if (heardKey.startsWith(wordKey) || wordKey.startsWith(heardKey))
                return true;
    return false;
}

TermVariants findTermVariants(const QString &before, const QString &final,
                              const QStringList &screenTerms, bool rewriteUsed,
                              const QSet<QString> &knownTerms,
                              const ScreenTerms::WordList *englishWords)
{
    QStringList heardList;
    for (const QString &word : wordTokens(before))
        heardList << word.toLower();
    const QSet<QString> heardSet(heardList.begin(), heardList.end());
    const QStringList finalWords = wordTokens(final);

    TermVariants result;
    QSet<QString> seen;

    if (rewriteUsed) {
        for (const QString &word : finalWords) {
            const QString lower = word.toLower();
            // A word already in the heard text was not introduced by the rewrite. These conditions
            // also come before the phonetic comparison, which runs against the whole heard set.
            if (heardSet.contains(lower) || knownTerms.contains(lower) || seen.contains(lower)
                || characterCount(word) < 4 || !startsWithCapital(word))
                continue;
            const bool alike = std::any_of(heardSet.begin(), heardSet.end(), [&](const QString &h) {
                return characterCount(h) >= 3 && soundsAlike(word, h);
            });
            if (alike) {
                seen.insert(lower);
                result.sightings << word;
            }
        }

        // Known terms are not excluded here, unlike for sightings, so a term that is already known
        // can still gain another misheard form.
        for (const auto &[heard, term] : alignSubstitutions(heardList, finalWords)) {
            if (characterCount(term) < 4 || !startsWithCapital(term) || characterCount(heard) < 3
                || term.toLower() == heard || !soundsAlike(term, heard)
                || (englishWords && englishWords->contains(heard)))
                continue;
            // The order flips: the alignment gives (heard, final), the result stores (term,
            // heard). A pair that occurs twice in one dictation is kept once, so it counts once.
            const std::pair<QString, QString> pair{term, heard};
            if (std::find(result.pairs.begin(), result.pairs.end(), pair) == result.pairs.end())
                result.pairs.push_back(pair);
        }
    }

    QSet<QString> finalSet;
    for (const QString &word : finalWords)
        finalSet.insert(word.toLower());
    // Screen terms are checked even when no rewrite was used. They are compared with whole tokens,
    // so a term containing a space never matches, and `seen` keeps a word sighted above from being
    // listed again.
    for (const QString &term : screenTerms) {
        const QString lower = term.toLower();
        if (finalSet.contains(lower) && !knownTerms.contains(lower) && !seen.contains(lower)) {
            seen.insert(lower);
            result.sightings << term;
        }
    }
    return result;
}

QSet<QString> knownTerms(const LearnedTerms &learned)
{
    QSet<QString> known;
    const Config &config = Config::shared();
    for (const QStringList &list : {config.customVocabulary(), config.professionVocabulary(),
                                    learned.topTerms(LearnedTerms::kAll)})
        for (const QString &term : list)
            known.insert(term.toLower());
    return known;
}

void learnReplacements(const QString &before, const QString &final, const QStringList &screenTerms,
                       bool rewriteUsed, LearnedTerms &learned, VocabularyStore &vocabulary,
                       const ScreenTerms::WordList *englishWords)
{
    // The known terms are collected before anything is recorded, so this dictation's own sightings
    // cannot hide its candidates.
    const TermVariants found = findTermVariants(before, final, screenTerms, rewriteUsed,
                                                knownTerms(learned), englishWords);
    learned.recordSightings(found.sightings);
    for (const auto &[term, heard] : found.pairs) {
        // Until recordVariant() returns true the pair adds no rule to the vocabulary.
        if (!learned.recordVariant(term, heard))
            continue;
        vocabulary.add(term, {heard}, QStringLiteral("learned"));
        appLog(QStringLiteral("[Murmo] Learned replacement '%1' \u2192 '%2'").arg(heard, term));
    }
}

} // namespace LearnedReplacements
