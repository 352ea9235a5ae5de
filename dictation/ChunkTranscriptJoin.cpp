/*
 * Repairs the seam between two transcripts, trying repeated words first and a cut word second.
 * Both compare word keys but remove whole words from the original text, so the remaining words
 * keep their case and punctuation.
 */
#include "ChunkTranscriptJoin.h"

#include "AppLog.h"
#include "DictationText.h"

#include <algorithm>

using namespace DictationText;

JoinedChunks joinChunkTranscripts(const QString &previous, const QString &next)
{
    const QStringList previousWords = wordsAtSpaces(previous);
    const QStringList nextWords = wordsAtSpaces(next);
    if (previousWords.isEmpty() || nextWords.isEmpty())
        return {previous, next};

    const qsizetype longest = std::min<qsizetype>({previousWords.size(), nextWords.size(), 4});
    // Longest run first: "go to the" and "to the shop" fail at three words, match at two, and
    // leave "shop".
    for (qsizetype k = longest; k >= 1; --k) {
        QStringList tail;
        QStringList head;
        for (qsizetype i = 0; i < k; ++i) {
            tail << wordKey(previousWords[previousWords.size() - k + i]);
            head << wordKey(nextWords[i]);
        }
        if (tail == head && characterCount(tail.join(u' ')) > 2) {
            appLog(QStringLiteral("[Murmo] Chunk join: dropped %1 duplicated word(s) at boundary").arg(k));
            return {previous, nextWords.mid(k).join(u' ')};
        }
    }

    const QString fragment = wordKey(previousWords.last());
    const QString word = wordKey(nextWords.first());
    const qsizetype fragmentLength = characterCount(fragment);
    // The next word must be strictly longer: "trans" before "translation" is dropped, while a word
    // equal to the fragment is not a completion.
    if (fragmentLength >= 3 && characterCount(word) > fragmentLength && word.startsWith(fragment)) {
        appLog(QStringLiteral("[Murmo] Chunk join: dropped cut-word fragment '%1' completed by '%2'")
                   .arg(fragment, word));
        return {previousWords.mid(0, previousWords.size() - 1).join(u' '), next};
    }
    return {previous, next};
}
