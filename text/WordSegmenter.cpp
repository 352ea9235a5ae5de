#include "WordSegmenter.h"

#include <unicode/ubrk.h>

#include <memory>

namespace WordSegmenter {

namespace {

struct BreakIteratorCloser {
    void operator()(UBreakIterator *iterator) const { ubrk_close(iterator); }
};
using BreakIterator = std::unique_ptr<UBreakIterator, BreakIteratorCloser>;

// Opening an iterator loads the rules and dictionaries (tens of microseconds and more), so
// each thread keeps one and only points it at new text. Null if ICU has no data.
UBreakIterator *threadIterator()
{
    thread_local BreakIterator iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        BreakIterator opened(ubrk_open(UBRK_WORD, "", nullptr, 0, &status));
        return U_SUCCESS(status) ? std::move(opened) : BreakIterator();
    }();
    return iterator.get();
}

} // namespace

QList<Span> words(QStringView text)
{
    QList<Span> result;
    UBreakIterator *iterator = threadIterator();
    if (!iterator || text.isEmpty())
        return result;
    UErrorCode status = U_ZERO_ERROR;
    ubrk_setText(iterator, reinterpret_cast<const UChar *>(text.utf16()), int32_t(text.size()), &status);
    if (U_FAILURE(status))
        return result;
    int32_t start = ubrk_first(iterator);
    for (int32_t end = ubrk_next(iterator); end != UBRK_DONE; start = end, end = ubrk_next(iterator)) {
        // The rule status tells words (letters, numbers, kana, ideographs) from the runs of
        // spaces and punctuation between them.
        if (ubrk_getRuleStatus(iterator) >= UBRK_WORD_NONE_LIMIT)
            result.append({start, end});
    }
    // Leave no pointer to the caller's text behind in the thread's iterator.
    status = U_ZERO_ERROR;
    ubrk_setText(iterator, nullptr, 0, &status);
    return result;
}

} // namespace WordSegmenter
