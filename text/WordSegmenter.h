#pragma once

#include <QList>
#include <QStringView>

// Unicode word segmentation (ICU's word break rules with its dictionaries for Chinese, Japanese
// and Thai). Unlike QTextBoundaryFinder it keeps "file.txt", "u.s.a" and "3.5" whole and finds
// the words of text without spaces ("東京に行く" gives "東京", "に", "行く").
namespace WordSegmenter {

struct Span {
    qsizetype start = 0;
    qsizetype end = 0;
};

// The words of `text` in order: spaces, punctuation and symbols between words belong to no
// word; an apostrophe inside a word ("don't") stays in it. Safe to call from any thread.
QList<Span> words(QStringView text);

} // namespace WordSegmenter
