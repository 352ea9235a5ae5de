/*
 * Decides from three word sources whether a word is a name, and keeps one instance for the whole
 * process. isName cuts the first word unit out of a text and hands it to isNameWord, which asks
 * one source after another and stops at the first that decides. The two sets are lower-cased when
 * the object is built and not changed afterwards, so lookups take no lock; sharedMutex guards just
 * the pointer to the shared instance, which shared() builds from a gzip file and a compiled-in
 * resource.
 */
#include "NameTagger.h"

#include "AppLog.h"
#include "WordSegmenter.h"

#include <QFile>

#include <zlib.h>

#include <mutex>

namespace {

std::mutex sharedMutex;
std::shared_ptr<const NameTagger> sharedTagger; // guarded by sharedMutex

// Blank lines and lines that begin with "#" once trimmed are left out, so a list may carry
// comments; " Paris " is stored as "paris".
QSet<QString> lowered(const QStringList &lines)
{
    QSet<QString> set;
    for (const QString &line : lines) {
        const QString word = line.trimmed();
        if (!word.isEmpty() && !word.startsWith(u'#'))
            set.insert(word.toLower());
    }
    return set;
}

// "paris" -> "Paris": the spelling a list holds for a name that is not an ordinary word.
QString capitalised(const QString &lower)
{
    if (lower.isEmpty())
        return lower;
    // A letter outside the Basic Multilingual Plane takes two UTF-16 units; cutting between them
    // would hand toUpper() half a character.
    const qsizetype firstLength = lower.front().isHighSurrogate() && lower.size() > 1 ? 2 : 1;
    return lower.first(firstLength).toUpper() + lower.sliced(firstLength);
}

} // namespace

NameTagger::NameTagger(std::shared_ptr<const ScreenTerms::WordList> words, const QStringList &givenNames,
                       const QStringList &namesAlsoWords)
    : words_(std::move(words)), givenNames_(lowered(givenNames)), namesAlsoWords_(lowered(namesAlsoWords))
{
}

bool NameTagger::isName(const QString &text) const
{
    if (text.isEmpty())
        return false;
    QString normalized = text;
    normalized.replace(QChar(0x2019), u'\'');
    const QList<WordSegmenter::Span> words = WordSegmenter::words(normalized);
    if (words.isEmpty())
        return false;
    const WordSegmenter::Span first = words.constFirst();
    // The spans were measured on `normalized`, so the word is cut from that string.
    return isNameWord(normalized.mid(first.start, first.end - first.start));
}

bool NameTagger::isNameWord(const QString &text) const
{
    QString word = text;
    word.replace(QChar(0x2019), u'\'');
    // Cut before any lookup, so that "Paris's" is looked up as "Paris"; a bare "'s" leaves nothing
    // and is no name.
    if (word.endsWith(u"'s", Qt::CaseInsensitive))
        word.chop(2);
    if (word.isEmpty())
        return false;
    const QString lower = word.toLower();
    if (namesAlsoWords_.contains(lower))
        return true;
    if (words_) {
        if (words_->contains(lower))
            return false; // an ordinary word ("will", "hope", "the")
        // The spelling as given is tried too, because capitalised() raises just the first letter:
        // "McDonald" would become "Mcdonald" there.
        if (words_->contains(word) || words_->contains(capitalised(lower)))
            return true; // the list has it only with its capital
    }
    return givenNames_.contains(lower);
}

QStringList NameTagger::readCompressedList(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        appLog(QStringLiteral("[Murmo] ERROR: cannot read the word list %1: %2").arg(path, file.errorString()));
        return {};
    }
    // Word lists are small; a file that inflates past this is not one.
    constexpr qsizetype maxInflated = 16 * 1024 * 1024;
    const QByteArray compressed = file.readAll();
    z_stream stream{};
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) // gzip framing
        return {};
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(compressed.constData()));
    stream.avail_in = uInt(compressed.size());
    QByteArray text;
    char buffer[16384];
    int status = Z_OK;
    while (status == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef *>(buffer);
        stream.avail_out = sizeof buffer;
        status = inflate(&stream, Z_NO_FLUSH);
        if (status != Z_OK && status != Z_STREAM_END)
            break;
        text.append(buffer, qsizetype(sizeof buffer - stream.avail_out));
        // Checked after each chunk of at most 16384 bytes, so the text passes the limit by less
        // than one chunk before reading stops.
        if (text.size() > maxInflated) {
            status = Z_DATA_ERROR;
            break;
        }
        // A full buffer may mean that more output is waiting, so used-up input counts as a cut-off
        // file only when the buffer had room left.
        if (status == Z_OK && stream.avail_in == 0 && stream.avail_out != 0) {
            status = Z_DATA_ERROR; // the input ended before the stream did
            break;
        }
    }
    inflateEnd(&stream);
    if (status != Z_STREAM_END) {
        appLog(QStringLiteral("[Murmo] ERROR: cannot read the word list %1: not a complete gzip file").arg(path));
        return {};
    }
    return QString::fromUtf8(text).split(u'\n', Qt::SkipEmptyParts);
}

QStringList NameTagger::namesAlsoWords()
{
    QFile file(QStringLiteral(":/text/names-also-words.txt"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

std::shared_ptr<const NameTagger> NameTagger::shared()
{
    // Held while the lists are read, so that a second caller waits for them instead of
    // reading them again.
    std::lock_guard lock(sharedMutex);
    if (!sharedTagger)
        sharedTagger = std::make_shared<const NameTagger>(ScreenTerms::englishWords(),
                                                          readCompressedList(QString::fromLatin1(kGivenNames)),
                                                          namesAlsoWords());
    // The copy of the pointer is made under the lock and keeps the caller's tagger alive if
    // setShared replaces it meanwhile.
    return sharedTagger;
}

void NameTagger::setShared(std::shared_ptr<const NameTagger> tagger)
{
    std::lock_guard lock(sharedMutex);
    sharedTagger = std::move(tagger);
}
