#include "NameTagger.h"

#include "AppLog.h"
#include "WordSegmenter.h"

#include <QFile>

#include <mutex>

namespace {

std::mutex sharedMutex;
std::shared_ptr<const NameTagger> sharedTagger; // guarded by sharedMutex

} // namespace

NameTagger::NameTagger(const QString &wordListPath)
{
    QFile file(wordListPath);
    if (!file.open(QIODevice::ReadOnly)) {
        appLog(QStringLiteral("[Murmo] ERROR: cannot read the word list %1: %2")
                   .arg(wordListPath, file.errorString()));
        return;
    }
    build(QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts));
}

NameTagger::NameTagger(const QStringList &words)
{
    build(words);
}

void NameTagger::build(const QStringList &words)
{
    QSet<QString> lowerForms;
    QSet<QString> capitalForms;
    for (const QString &line : words) {
        const QString word = line.trimmed();
        if (word.isEmpty())
            continue;
        const QString lower = word.toLower();
        if (lower == word)
            lowerForms.insert(lower);
        else
            capitalForms.insert(lower);
    }
    for (const QString &word : std::as_const(capitalForms))
        if (!lowerForms.contains(word))
            names_.insert(word);
}

bool NameTagger::isName(const QString &text) const
{
    if (names_.isEmpty() || text.isEmpty())
        return false;
    QString normalized = text;
    normalized.replace(QChar(0x2019), u'\'');
    // The first word unit, as a word-segmenting tagger would see it ("O'Brien" stays whole,
    // "Jean-Luc" gives "Jean").
    const QList<WordSegmenter::Span> words = WordSegmenter::words(normalized);
    if (words.isEmpty())
        return false;
    const WordSegmenter::Span first = words.constFirst();
    return names_.contains(normalized.mid(first.start, first.end - first.start).toLower());
}

std::shared_ptr<const NameTagger> NameTagger::shared()
{
    std::lock_guard lock(sharedMutex);
    if (!sharedTagger)
        sharedTagger = std::make_shared<const NameTagger>(QString::fromLatin1(kSystemWordList));
    return sharedTagger;
}

void NameTagger::setShared(std::shared_ptr<const NameTagger> tagger)
{
    std::lock_guard lock(sharedMutex);
    sharedTagger = std::move(tagger);
}
