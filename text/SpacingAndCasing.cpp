#include "SpacingAndCasing.h"

#include "Config.h"
#include "FunctionWords.h"
#include "LearnedTerms.h"
#include "NameTagger.h"

#include <QRegularExpression>
#include <QStringList>
#include <QTextBoundaryFinder>

#include <optional>
#include <string_view>

namespace {

// Every member is one UTF-16 unit; a character belongs to a set only when it is exactly that
// unit (a "$" carrying a combining mark is not "$").
constexpr std::u16string_view kSentenceEnders = u".!?";
constexpr std::u16string_view kNoSpaceAfter = u"([{<\"'`\u201C\u2018/\\-\u2014@#$*_|=+~";
constexpr std::u16string_view kPromptMarkers = u">\u276F\u203A\u00BB\u279C%\u03BB";
constexpr std::u16string_view kNoSpaceBefore = u",.!?;:)]}'\"\u201D\u2019%";

static_assert(kNoSpaceAfter.size() == 22 && kPromptMarkers.size() == 7 && kNoSpaceBefore.size() == 14);

bool inSet(QStringView character, std::u16string_view set)
{
    return character.size() == 1 && set.find(character.at(0).unicode()) != std::u16string_view::npos;
}

char32_t firstCodePoint(QStringView character)
{
    if (character.size() >= 2 && character.at(0).isHighSurrogate() && character.at(1).isLowSurrogate())
        return QChar::surrogateToUcs4(character.at(0), character.at(1));
    return character.isEmpty() ? 0 : character.at(0).unicode();
}

// A character is white space, a newline or upper case by its first code point.
bool isWhite(QStringView character)
{
    return QChar::isSpace(firstCodePoint(character));
}

bool isNewline(QStringView character)
{
    switch (firstCodePoint(character)) {
    case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x85: case 0x2028: case 0x2029:
        return true;
    default:
        return false;
    }
}

// Lu letters, and other characters that change when lowered but not when raised (the
// Unicode Uppercase property, such as circled capitals).
bool isUppercase(char32_t c)
{
    return QChar::isUpper(c) || (QChar::toLower(c) != c && QChar::toUpper(c) == c);
}

bool isAscii(QChar c)
{
    return c.unicode() < 0x80;
}

// Walks characters of one text backwards or forwards. Between two ASCII units other than CR LF
// there is always a boundary, so the Unicode segmentation runs only for other text.
class Characters
{
public:
    explicit Characters(const QString &text)
        : text_(text)
    {
    }

    // Start of the character that ends at the boundary `end` (> 0).
    qsizetype startBefore(qsizetype end)
    {
        const QChar last = text_.at(end - 1);
        if (isAscii(last) && (end == 1 || isAscii(text_.at(end - 2)))
            && !(last == u'\n' && end >= 2 && text_.at(end - 2) == u'\r'))
            return end - 1;
        finder().setPosition(end);
        return finder().toPreviousBoundary();
    }

    // End of the character that starts at the boundary `start` (< size).
    qsizetype endAfter(qsizetype start)
    {
        const QChar first = text_.at(start);
        if (isAscii(first) && (start + 1 == text_.size() || isAscii(text_.at(start + 1)))
            && !(first == u'\r' && start + 1 < text_.size() && text_.at(start + 1) == u'\n'))
            return start + 1;
        finder().setPosition(start);
        return finder().toNextBoundary();
    }

    QStringView last() { return QStringView(text_).sliced(startBefore(text_.size())); }
    QStringView first() { return QStringView(text_).first(endAfter(0)); }

private:
    QTextBoundaryFinder &finder()
    {
        if (!finder_)
            finder_.emplace(QTextBoundaryFinder::Grapheme, text_);
        return *finder_;
    }

    const QString &text_;
    std::optional<QTextBoundaryFinder> finder_;
};

bool isAlphanumeric(char32_t c)
{
    return QChar::isLetterOrNumber(c) || QChar::isMark(c);
}

// `word` without its leading and trailing characters that are not letters, marks or numbers.
QString trimToAlphanumerics(const QString &word)
{
    const QList<uint> codePoints = word.toUcs4();
    qsizetype start = 0;
    qsizetype end = codePoints.size();
    while (start < end && !isAlphanumeric(codePoints.at(start)))
        ++start;
    while (end > start && !isAlphanumeric(codePoints.at(end - 1)))
        --end;
    return QString::fromUcs4(reinterpret_cast<const char32_t *>(codePoints.constData()) + start, end - start);
}

bool equalsAnyLowered(const QString &lowered, const QStringList &terms)
{
    for (const QString &term : terms)
        if (term.toLower() == lowered)
            return true;
    return false;
}

// The first piece of `word` split at apostrophes (U+0027, U+2019), empty pieces dropped.
QStringView firstApostrophePiece(QStringView word)
{
    qsizetype start = 0;
    for (qsizetype i = 0; i <= word.size(); ++i) {
        if (i == word.size() || word.at(i) == u'\'' || word.at(i) == QChar(0x2019)) {
            if (i > start)
                return word.sliced(start, i - start);
            start = i + 1;
        }
    }
    return {};
}

} // namespace

bool isMidSentence(const QString &textBeforeCursor)
{
    if (textBeforeCursor.isEmpty())
        return false;
    Characters characters(textBeforeCursor);
    qsizetype end = textBeforeCursor.size();
    if (isNewline(characters.last()))
        return false;
    QStringView lastNonWhite;
    while (end > 0) {
        const qsizetype start = characters.startBefore(end);
        const QStringView character = QStringView(textBeforeCursor).sliced(start, end - start);
        if (!isWhite(character)) {
            lastNonWhite = character;
            break;
        }
        end = start;
    }
    if (lastNonWhite.isEmpty())
        return false;
    if (inSet(lastNonWhite, kNoSpaceAfter) || inSet(lastNonWhite, kPromptMarkers))
        return false;
    const QStringView lastLine = QStringView(textBeforeCursor).sliced(textBeforeCursor.lastIndexOf(u'\n') + 1);
    bool hasLetterOrNumber = false;
    for (const char32_t c : lastLine.toUcs4()) {
        if (QChar::isLetterOrNumber(c)) {
            hasLetterOrNumber = true;
            break;
        }
    }
    if (!hasLetterOrNumber)
        return false;
    return !inSet(lastNonWhite, kSentenceEnders);
}

bool needsLeadingSpace(const QString &before, const QString &newText)
{
    if (before.isEmpty())
        return false;
    const QStringView last = Characters(before).last();
    if (isWhite(last) || inSet(last, kNoSpaceAfter))
        return false;
    if (newText.isEmpty())
        return false;
    const QStringView first = Characters(newText).first();
    if (isWhite(first))
        return false;
    return !inSet(first, kNoSpaceBefore);
}

namespace {

// Whether `word` names a company, as `rest` (the text after it) begins with a company's legal
// form ("Vandelay Inc.'s", "Globex GmbH", "Acme Co."): it keeps its capital, whatever the word
// list says. "Co" is one only with its full stop ("Our Co-op" is a co-op), and a determiner or
// a pronoun is never a company's name ("The AG said").
bool namesCompany(const QString &word, QStringView rest)
{
    static const QRegularExpression suffix(
        QStringLiteral(R"(^[ \t]+(?:Inc|Corp|Ltd|Co\.|LLC|GmbH|AG|S\.A|plc)(?![\p{L}\p{N}]))"),
        QRegularExpression::UseUnicodePropertiesOption);
    return !FunctionWords::contains(trimToAlphanumerics(word).toLower()) && suffix.match(rest.toString()).hasMatch();
}

} // namespace

QString adaptCasing(const QString &text, const QString &textBeforeCursor)
{
    if (!isMidSentence(textBeforeCursor) || text.isEmpty())
        return text;
    const QStringView first = Characters(text).first();
    if (!isUppercase(firstCodePoint(first)))
        return text;
    qsizetype wordEnd = 0;
    while (wordEnd < text.size() && !text.at(wordEnd).isSpace())
        ++wordEnd;
    if (isProperNounOrTerm(text.left(wordEnd)) || namesCompany(text.left(wordEnd), QStringView(text).sliced(wordEnd)))
        return text;
    QString result = first.toString().toLower();
    result += QStringView(text).sliced(first.size());
    return result;
}

bool isProperNounOrTerm(const QString &word)
{
    const QString trimmed = trimToAlphanumerics(word);
    if (trimmed.isEmpty())
        return true; // nothing to lower
    if (firstApostrophePiece(trimmed) == u"I")
        return true; // "I", "I'm", "I’ll"
    const QStringView rest = QStringView(trimmed).sliced(Characters(trimmed).first().size());
    for (const char32_t c : rest.toUcs4())
        if (isUppercase(c))
            return true; // "NASA", "iPhone", "McDonald"
    // Known terms are compared whole: a term of several words never equals one word.
    const QString lowered = trimmed.toLower();
    const Config &config = Config::shared();
    if (equalsAnyLowered(lowered, config.customVocabulary())
        || equalsAnyLowered(lowered, config.professionVocabulary())
        || equalsAnyLowered(lowered, LearnedTerms::shared().topTerms(LearnedTerms::kAll)))
        return true;
    return isNamedEntity(trimmed);
}

bool isNamedEntity(const QString &word)
{
    return NameTagger::shared()->isName(word);
}
