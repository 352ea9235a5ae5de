#include "LinkedTextView.h"

#include "WebAddresses.h"

#include <QDesktopServices>
#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <iterator>

using namespace Qt::StringLiterals;

namespace LinkedTextView {

namespace {

// The letters of the scripts written without spaces between words (Han, Kana, Hangul, Thai,
// Lao, Khmer, Myanmar), as the properties of a character class.
const QString &unspacedProperties()
{
    static const QString properties = QStringLiteral(
        R"(\p{Han}\p{Hiragana}\p{Katakana}\p{Bopomofo}\p{Hangul}\p{Thai}\p{Lao}\p{Khmer}\p{Myanmar}\x{30FC}\x{3005})");
    return properties;
}

// What ends a link: white space, "<", ">" and '"', and, as it may run into the text after it
// without a space ("…/docs，谢谢"), the ideographic and full-width punctuation.
constexpr auto linkEnds =
    R"(\s<>"\x{3000}-\x{3004}\x{3006}-\x{303F}\x{30FB}\x{FE10}-\x{FE1F}\x{FE30}-\x{FE4F}\x{FF01}-\x{FF65})";

// A run of the letters of the scripts written without spaces after a character that opens a
// part of an address, `openers` and a percent-escape. The run holds letters, marks and digits
// only: the ideographic full stop and comma ("。", "、"), which those scripts' patterns take
// as theirs, end it ("…/wiki/北京。参见…").
QString unspacedRun(const QString &openers)
{
    return QStringLiteral("(?<=[") + openers + unspacedProperties() + QStringLiteral(R"(]|%[0-9A-Fa-f]{2})(?:(?=[\p{L}\p{M}\p{N}])[)")
        + unspacedProperties() + QStringLiteral("])++");
}

// No scheme right after a run of those letters: "…/wiki/大阪はhttps://…" is two links, the second
// as "详情见https://…" is one. Tested where a run of other characters begins, not at each.
QString noSchemeAfterRun()
{
    return QStringLiteral("(?!(?<=[") + unspacedProperties() + QStringLiteral("])(?i:https?://|mailto:))");
}

// A character of a link's host, path, query or fragment (up to linkEnds). The letters of the
// scripts written without spaces are the link's where an address holds them as they are, in a
// host label and a path segment, a query's value or a fragment ("https://例子.中国/路径",
// "…/wiki/北京", "…?q=北京天气", "https://日本語.jp"): a run of them after "/", ".", "=", "#",
// "&", "?", and after the "_", "+", "-" and percent-escape that join words in a page's name or
// a query ("…/서울특별시_지하철", "…?q=北京+天气", "…/product-商品"). Glued to a letter or digit
// of the link they are the text that goes on after it ("…/docs谢谢").
QString linkCharacter()
{
    // Runs taken whole and never given back (the link is trimmed after the match): a long link
    // costs one step per run, not a backtracking state per character.
    return QStringLiteral("(?:") + noSchemeAfterRun() + QStringLiteral("[^") + QLatin1String(linkEnds) + unspacedProperties()
        + QStringLiteral("]++|") + unspacedRun(QStringLiteral(R"(/.=#&?_+\-)")) + QStringLiteral(")");
}

// A link's characters after its scheme or host, as linkCharacter, but for a run after a "?"
// that is not the query's first: "…/find?q=what?を参照" goes on in the text after "what". The
// link ends where unspacedRunCut would cut it, so the next search begins where this link ends.
QString linkBody()
{
    const QString run = unspacedRun(QStringLiteral(R"(/.=#&_+\-)"));
    const QString path = QStringLiteral("(?:") + noSchemeAfterRun() + QStringLiteral("[^") + QLatin1String(linkEnds) + u'?'
        + unspacedProperties() + QStringLiteral("]++|") + run + QStringLiteral(")*+");
    const QString query = QStringLiteral(R"((?:\?(?:(?=[\p{L}\p{M}\p{N}])[)") + unspacedProperties()
        + QStringLiteral("])*+(?:") + noSchemeAfterRun() + QStringLiteral("[^") + QLatin1String(linkEnds)
        + unspacedProperties() + QStringLiteral("]++|") + run + QStringLiteral(")*+)?");
    return path + query;
}

const QRegularExpression &detector()
{
    static const QRegularExpression expression(
        QStringLiteral(
            // e-mail address
            R"((?<email>(?<![\w.%+-])[A-Za-z0-9._%+-]+@[A-Za-z0-9](?:[A-Za-z0-9-]*[A-Za-z0-9])?(?:\.[A-Za-z0-9](?:[A-Za-z0-9-]*[A-Za-z0-9])?)*\.[A-Za-z]{2,}\b))"
            // a scheme the card opens ("https://…", "http://…", "mailto:…"), not glued to a Latin
            // letter (with its marks, composed or not) that would make it part of another word:
            // "Readhttps://…", "Caféhttps://…" and "Cafe\u0301https://…" are no links,
            // "详情见https://…" is one; "ftp://…" and "file:…" are plain text
            R"(|(?<scheme>(?<!\p{Latin})(?<!\p{Latin}\p{M})(?<!\p{Latin}\p{M}\p{M})(?i:https?://|mailto:)(?=%2)%3))"
            // "www.…"
            R"(|(?<www>(?<![\w@/.-])www\.[A-Za-z0-9-]+(?:\.[A-Za-z0-9-]+)+(?:(?=[/?#])%3)?))"
            // bare domain with a known top-level domain, optional port and path
            R"(|(?<domain>(?<![\w@/.-])(?:[A-Za-z0-9](?:[A-Za-z0-9-]*[A-Za-z0-9])?\.)+(?i:%1)\b(?![.-]?\w)(?::\d{1,5})?(?:(?=[/?#])%3)?))")
            .arg(QLatin1String(WebAddresses::topLevelDomains), linkCharacter(), linkBody()));
    return expression;
}

// The bracket pairs a link may hold: "()", "[]", "{}" and their full-width and CJK forms.
constexpr char16_t openingBrackets[] = {u'(', u'[', u'{', u'\uFF08', u'\u300C', u'\u300E', u'\u3010', u'\u3008', u'\u300A'};
constexpr char16_t closingBrackets[] = {u')', u']', u'}', u'\uFF09', u'\u300D', u'\u300F', u'\u3011', u'\u3009', u'\u300B'};
constexpr qsizetype bracketPairs = std::size(closingBrackets);

// The pair `c` opens or closes, or -1.
qsizetype pairOf(QChar c, const char16_t (&brackets)[bracketPairs])
{
    const auto found = std::find(std::begin(brackets), std::end(brackets), c.unicode());
    return found == std::end(brackets) ? -1 : found - std::begin(brackets);
}

// Punctuation that ends a sentence or a quotation: ".", "!", "…", "。", a closing quote "”",
// "’", "»". The few "other punctuation" characters that do end URLs ("/", "#", "%", "&",
// "*", "@", "\") are kept.
bool closesSentenceOrQuote(QChar c)
{
    switch (c.category()) {
    case QChar::Punctuation_FinalQuote:
    case QChar::Punctuation_InitialQuote:
        return true;
    case QChar::Punctuation_Other:
        return !QStringView(u"/#%&*@\\").contains(c);
    default:
        return false;
    }
}

// Sentence and quotation punctuation right after a link is not part of it; a closing bracket
// is kept only when the link opened one. The brackets are counted once, then the count is kept
// as the end moves back, so a long run of them costs one pass.
qsizetype trimmedLength(QStringView match)
{
    std::array<qsizetype, bracketPairs> opened{};
    std::array<qsizetype, bracketPairs> closed{};
    for (const QChar c : match) {
        if (const qsizetype pair = pairOf(c, openingBrackets); pair >= 0)
            ++opened[std::size_t(pair)];
        else if (const qsizetype pair = pairOf(c, closingBrackets); pair >= 0)
            ++closed[std::size_t(pair)];
    }
    qsizetype length = match.size();
    while (length > 0) {
        const QChar last = match.at(length - 1);
        if (closesSentenceOrQuote(last)) {
            --length;
        } else if (last.category() == QChar::Punctuation_Close) {
            const qsizetype pair = pairOf(last, closingBrackets);
            if (pair >= 0 && opened[std::size_t(pair)] >= closed[std::size_t(pair)])
                break;
            if (pair >= 0)
                --closed[std::size_t(pair)];
            --length;
        } else {
            break;
        }
    }
    return length;
}

// Whether `c` is a letter (or mark) of a script written without spaces between words: Han,
// Kana, Bopomofo, Hangul, Thai, Lao, Khmer, Myanmar.
bool isUnspacedLetter(char32_t c)
{
    if (c == 0x30FC || c == 0x3005) // the prolonged sound mark "ー" and the iteration mark "々"
        return true;
    switch (QChar::script(c)) {
    case QChar::Script_Han:
    case QChar::Script_Hiragana:
    case QChar::Script_Katakana:
    case QChar::Script_Bopomofo:
    case QChar::Script_Hangul:
    case QChar::Script_Thai:
    case QChar::Script_Lao:
    case QChar::Script_Khmer:
    case QChar::Script_Myanmar:
        return true;
    default:
        return false;
    }
}

// Where the sentence that goes on after a link ending in "/" begins in `segment`, the link's
// last path segment and all of those letters, or -1 where it is all the link's: a Korean
// particle written after the link as after any noun ("…/en-US/에서 확인하세요"), Japanese that
// begins with a kana of its grammar ("…/を参照してください", "…/です", "…/こんにちは"), and the
// particle "を", which begins no word and stands in none, after a page's name
// ("…/wiki/東京を参照してください"). A page's name alone is written otherwise ("…/wiki/北京",
// "…/wiki/서울", "…/wiki/日本の歴史") and stays the link's.
qsizetype sentenceAfterSlash(QStringView segment)
{
    static const QStringList koreanParticles = {
        u"에서"_s, u"에서는"_s, u"에서도"_s, u"에"_s, u"에는"_s, u"에도"_s, u"을"_s, u"를"_s, u"은"_s, u"는"_s,
        u"이"_s, u"가"_s, u"의"_s, u"로"_s, u"으로"_s, u"로는"_s, u"으로는"_s, u"와"_s, u"과"_s, u"도"_s,
        u"만"_s, u"까지"_s, u"부터"_s, u"에게"_s, u"처럼"_s, u"보다"_s, u"이나"_s, u"나"_s, u"입니다"_s,
        u"이에요"_s, u"예요"_s,
    };
    if (koreanParticles.contains(segment))
        return 0;
    if (segment.first().script() == QChar::Script_Hiragana)
        return 0;
    const qsizetype particle = segment.indexOf(u'\u3092'); // "を"
    if (particle > 0 && (segment[particle - 1].script() == QChar::Script_Han || segment[particle - 1].script() == QChar::Script_Katakana))
        return particle;
    return -1;
}

// Whether nothing of a link's own follows `from` in it: only the punctuation trimmedLength
// leaves out, or nothing at all.
bool endsLink(QStringView link, qsizetype from)
{
    return std::none_of(link.begin() + from, link.end(),
                        [](QChar c) { return c.isLetterOrNumber() || c.isSurrogate() || QStringView(u"/?#=&%~_-+").contains(c); });
}

// Whether `i` follows a percent-escape ("%20").
bool afterPercentEscape(QStringView link, qsizetype i)
{
    const auto isHex = [](QChar c) {
        return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
    };
    return i >= 3 && link[i - 3] == u'%' && isHex(link[i - 2]) && isHex(link[i - 1]);
}

// Where a link ends before a run of those letters, or its length: a run after "/", ".", "=",
// "#", "&", the "?" that begins the query, "_", "+", "-" or a percent-escape is the link's, one
// glued to anything else, a second "?" too, is the text after it ("…/find?q=what?を参照"), and
// so is what of a last one after "/" reads as the sentence going on (sentenceAfterSlash).
qsizetype unspacedRunCut(QStringView link)
{
    qsizetype questionMarks = 0;
    char32_t previous = 0;
    for (qsizetype i = 0; i < link.size();) {
        char32_t c = link[i].unicode();
        qsizetype length = 1;
        if (QChar::isHighSurrogate(c) && i + 1 < link.size() && link[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(link[i], link[i + 1]);
            length = 2;
        }
        if (isUnspacedLetter(c) && !isUnspacedLetter(previous)) {
            const bool opensPart = previous == u'/' || previous == u'.' || previous == u'=' || previous == u'#'
                || previous == u'&' || previous == u'_' || previous == u'+' || previous == u'-'
                || (previous == u'?' && questionMarks == 1) || afterPercentEscape(link, i);
            if (!opensPart)
                return i;
            if (previous == u'/') {
                qsizetype end = i;
                while (end < link.size() && isUnspacedLetter(link[end].unicode()))
                    ++end;
                if (endsLink(link, end)) {
                    if (const qsizetype sentence = sentenceAfterSlash(link.sliced(i, end - i)); sentence >= 0)
                        return i + sentence;
                }
            }
        }
        if (c == u'?')
            ++questionMarks;
        previous = c;
        i += length;
    }
    return link.size();
}

} // namespace

QList<TextPart> parts(const QString &text)
{
    QList<TextPart> result;
    qsizetype cursor = 0;
    auto it = detector().globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        const qsizetype start = match.capturedStart();
        const qsizetype length = trimmedLength(match.capturedView().first(unspacedRunCut(match.capturedView())));
        if (length <= 0 || start < cursor)
            continue;
        const QString written = text.mid(start, length);
        QString target;
        if (match.capturedLength(u"email") > 0)
            target = QStringLiteral("mailto:") + written;
        else if (match.capturedLength(u"scheme") > 0)
            target = written;
        else
            target = QStringLiteral("http://") + written;
        if (start > cursor)
            result.append({TextPart::Plain, text.mid(cursor, start - cursor), {}});
        result.append({TextPart::Link, written, target});
        cursor = start + length;
    }
    if (cursor < text.size())
        result.append({TextPart::Plain, text.mid(cursor), {}});
    return result;
}

QString html(const QList<TextPart> &parts, const QColor &linkColour)
{
    QString out = QStringLiteral("<span style=\"white-space: pre-wrap\">");
    for (const TextPart &part : parts) {
        if (part.kind == TextPart::Plain) {
            out += part.text.toHtmlEscaped();
        } else {
            out += QStringLiteral("<a href=\"%1\" style=\"color: %2; font-weight: 600; text-decoration: underline\">%3</a>")
                       .arg(part.target.toHtmlEscaped(), linkColour.name(QColor::HexRgb), part.text.toHtmlEscaped());
        }
    }
    out += QStringLiteral("</span>");
    return out;
}

bool canOpen(const QUrl &url)
{
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    return scheme == u"http" || scheme == u"https" || scheme == u"mailto";
}

bool open(const QString &target)
{
    const QUrl url(target);
    if (!canOpen(url))
        return false;
    QDesktopServices::openUrl(url);
    return true;
}

} // namespace LinkedTextView
