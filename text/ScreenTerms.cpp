#include "ScreenTerms.h"

#include "NameTagger.h"

#include <QFile>
#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <atomic>

namespace ScreenTerms {

namespace {

const QString systemWordListPath = QStringLiteral("/usr/share/dict/words");

const QRegularExpression &wordPattern()
{
    // A letter, letters or combining marks, and at most one apostrophe (ASCII or U+2019)
    // followed by letters. Offsets are UTF-16, as everywhere in QString.
    static const QRegularExpression re(QStringLiteral("\\p{L}[\\p{L}\\p{M}]*(?:['\u2019]\\p{L}+)?"));
    return re;
}

const QRegularExpression &camelPattern()
{
    // ASCII only on purpose: a word whose capitals are outside A-Z cannot be covered by these
    // pieces and so is not camel case.
    static const QRegularExpression re(QStringLiteral("[A-Z]+(?![a-z])|[A-Z]?[a-z]+"));
    return re;
}

std::atomic<bool> prepared{false}; // prepare() has run to its end

bool isApostrophe(QChar c) { return c == u'\'' || c == u'\u2019'; }

bool isAsciiDigit(QChar c) { return c >= u'0' && c <= u'9'; }

} // namespace

std::shared_ptr<const WordList> WordList::fromFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    QSet<QString> words;
    const QByteArray bytes = file.readAll();
    for (const QByteArray &line : bytes.split('\n')) {
        const QString word = QString::fromUtf8(line).trimmed();
        if (!word.isEmpty())
            words.insert(word);
    }
    if (words.isEmpty())
        return nullptr;
    return std::make_shared<const WordList>(std::move(words));
}

std::shared_ptr<const WordList> englishWords()
{
    static const std::shared_ptr<const WordList> list = WordList::fromFile(systemWordListPath);
    return list;
}

const WordList *englishEmbedding()
{
    return englishWords().get();
}

void prepare()
{
    if (prepared.load())
        return;
    NameTagger::shared(); // reads the English word list too
    // A pattern is compiled at its first match unless asked to now.
    wordPattern().optimize();
    camelPattern().optimize();
    // And one run over every path, so that the first real one finds the code in memory.
    extract({QStringLiteral("Warm up Jennifer's iPhone with NASA kubelet kubelet")}, 20);
    prepared.store(true);
}

bool isPrepared()
{
    return prepared.load();
}

std::optional<Kind> classify(const QString &word)
{
    for (qsizetype i = 0; i < word.size(); ++i) {
        if (!isApostrophe(word[i]))
            continue;
        static const QStringList endings = {QStringLiteral("ve"), QStringLiteral("re"), QStringLiteral("ll"),
                                            QStringLiteral("d"),  QStringLiteral("t"),  QStringLiteral("m"),
                                            QStringLiteral("s")};
        if (endings.contains(word.mid(i + 1).toLower()))
            return std::nullopt;
        break;
    }

    qsizetype letters = 0;
    qsizetype upper = 0;
    const QList<uint> codePoints = word.toUcs4();
    for (uint c : codePoints) {
        if (!QChar::isLetter(c))
            continue;
        ++letters;
        if (QChar::isUpper(c))
            ++upper;
    }

    if (upper == letters) {
        if (letters >= 2 && letters <= 6)
            return Kind::Acronym;
        return std::nullopt;
    }
    if (letters < 3 || letters > 30)
        return std::nullopt;
    if (upper == 1 && !codePoints.isEmpty() && QChar::isUpper(codePoints.first()))
        return Kind::Capitalized;
    if (upper == 0)
        return Kind::Lower;

    qsizetype covered = 0;
    bool longPiece = false;
    auto it = camelPattern().globalMatch(word);
    while (it.hasNext()) {
        const auto match = it.next();
        covered += match.capturedLength();
        longPiece = longPiece || match.capturedLength() >= 3;
    }
    if (covered == letters && longPiece)
        return Kind::Camel;
    return std::nullopt;
}

QStringList extract(const QStringList &texts, int limit)
{
    const std::shared_ptr<const NameTagger> names = NameTagger::shared();
    return extract(texts, limit, englishEmbedding(), names.get());
}

QStringList extract(const QStringList &texts, int limit, const WordList *words, const NameTagger *names)
{
    if (limit <= 0)
        return {};

    QHash<QString, Seen> terms;
    QHash<QString, bool> ordinary;
    qsizetype base = 0;

    for (const QString &text : texts) {
        if (text.isEmpty())
            continue;
        auto it = wordPattern().globalMatch(text);
        while (it.hasNext()) {
            const auto match = it.next();
            const qsizetype start = match.capturedStart();
            const qsizetype end = match.capturedEnd();
            // Part of a version string or an identifier with digits, such as "v2beta".
            if ((start > 0 && isAsciiDigit(text[start - 1])) || (end < text.size() && isAsciiDigit(text[end])))
                continue;

            QString word = match.captured();
            if (word.endsWith(QStringLiteral("'s")))
                word.chop(2);
            if (word.endsWith(QStringLiteral("\u2019s")))
                word.chop(2);

            const std::optional<Kind> kind = classify(word);
            if (!kind)
                continue;

            const QString key = *kind == Kind::Acronym ? word.toLower() : word;
            auto cached = ordinary.constFind(key);
            if (cached == ordinary.constEnd()) {
                // Only the list's lower-case entries are ordinary words: its capitalised
                // entries are the names ("Jennifer", "Paris") worth harvesting, and so are
                // capitalised words the tagger knows as names though the list has them in
                // lower case too ("Google", "Smith").
                const bool known = words && words->contains(key.toLower())
                    && !(*kind == Kind::Capitalized && names && names->isNameWord(word));
                cached = ordinary.insert(key, known);
            }
            if (cached.value())
                continue;

            const qsizetype position = base + start;
            const QString id = word.toLower();
            auto seen = terms.find(id);
            if (seen == terms.end()) {
                terms.insert(id, Seen{word, *kind, 1, position});
            } else {
                seen->count += 1;
                seen->lastOffset = position;
                if (int(*kind) > int(seen->kind)) {
                    seen->form = word;
                    seen->kind = *kind;
                }
            }
        }
        base += text.size() + 1;
    }

    QList<Seen> kept;
    for (const Seen &seen : std::as_const(terms)) {
        if (seen.kind != Kind::Lower || seen.count >= 2)
            kept.append(seen);
    }
    std::sort(kept.begin(), kept.end(), [](const Seen &a, const Seen &b) {
        const qint64 scoreA = qint64(a.count) * int(a.kind);
        const qint64 scoreB = qint64(b.count) * int(b.kind);
        if (scoreA != scoreB)
            return scoreA > scoreB;
        return a.lastOffset > b.lastOffset;
    });

    QStringList result;
    for (const Seen &seen : std::as_const(kept)) {
        if (result.size() >= limit)
            break;
        result.append(seen.form);
    }
    return result;
}

} // namespace ScreenTerms
