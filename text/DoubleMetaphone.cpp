#include "DoubleMetaphone.h"

#include <QTextBoundaryFinder>
#include <QVarLengthArray>

#include <initializer_list>
#include <string_view>

namespace {

// A user-perceived character that is not one code point even after canonical composition:
// it equals no letter of any rule.
constexpr char32_t kCluster = 0xFFFFFFFF;
constexpr char32_t kCedilla = 0x00C7; // Ç
constexpr char32_t kEnye = 0x00D1;    // Ñ
constexpr int kMaxKey = 4;

char32_t clusterCode(const QString &cluster)
{
    if (cluster.size() == 1 && cluster.at(0).unicode() < 0x80)
        return cluster.at(0).unicode();
    const QString composed = cluster.normalized(QString::NormalizationForm_C);
    if (composed.size() == 1)
        return composed.at(0).unicode();
    if (composed.size() == 2 && composed.at(0).isHighSurrogate() && composed.at(1).isLowSurrogate())
        return QChar::surrogateToUcs4(composed.at(0), composed.at(1));
    return kCluster;
}

class Encoder
{
public:
    explicit Encoder(const QString &word)
    {
        const QString upper = word.toUpper();
        bool plain = true;
        for (const QChar c : upper) {
            if (c.unicode() < 0x20 || c.unicode() > 0x7E) {
                plain = false;
                break;
            }
        }
        if (plain) {
            // Printable ASCII: every character is its own cluster.
            for (const QChar c : upper)
                chars_.append(c.unicode());
        } else {
            QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, upper);
            qsizetype start = 0;
            for (qsizetype end = finder.toNextBoundary(); end != -1; end = finder.toNextBoundary()) {
                chars_.append(clusterCode(upper.mid(start, end - start)));
                start = end;
            }
        }
        length_ = int(chars_.size());
        last_ = length_ - 1;
        // Tested on the characters, not the code units, so that a W or K carrying a combining
        // mark (a different letter) counts in neither its precomposed nor its decomposed form.
        // "WITZ" holds a W and needs no test of its own.
        for (int i = 0; i < length_ && !slavoGermanic_; ++i)
            slavoGermanic_ = chars_[i] == 'W' || chars_[i] == 'K' || (chars_[i] == 'C' && at(i + 1) == 'Z');
    }

    DoubleMetaphoneKeys encode();

private:
    char32_t at(int i) const { return i < 0 || i >= length_ ? char32_t(0) : chars_[i]; }

    // True when the characters from `start` equal one of `list` (all of one length); a window
    // that reaches outside the word never matches.
    bool stringAt(int start, std::initializer_list<std::string_view> list) const
    {
        const int n = int(list.begin()->size());
        if (start < 0 || start + n > length_)
            return false;
        for (const std::string_view candidate : list) {
            bool equal = true;
            for (int i = 0; i < n && equal; ++i)
                equal = chars_[start + i] == char32_t(candidate[i]);
            if (equal)
                return true;
        }
        return false;
    }

    bool isVowel(int i) const
    {
        switch (at(i)) {
        case 'A': case 'E': case 'I': case 'O': case 'U': case 'Y':
            return true;
        default:
            return false;
        }
    }

    bool germanic() const { return stringAt(0, {"VAN ", "VON "}) || stringAt(0, {"SCH"}); }

    void add(std::string_view both) { add(both, both); }
    void add(std::string_view primary, std::string_view alternate)
    {
        for (const char c : primary)
            if (primaryLength_ < kMaxKey)
                primary_[primaryLength_++] = c;
        for (const char c : alternate)
            if (alternateLength_ < kMaxKey)
                alternate_[alternateLength_++] = c;
    }

    int letterC(int current);
    int letterD(int current);
    int letterG(int current);
    int letterJ(int current);
    int letterL(int current);
    int letterS(int current);
    int letterT(int current);
    int letterW(int current);

    QVarLengthArray<char32_t, 48> chars_;
    int length_ = 0;
    int last_ = -1;
    bool slavoGermanic_ = false;
    char primary_[kMaxKey] = {};
    char alternate_[kMaxKey] = {};
    int primaryLength_ = 0;
    int alternateLength_ = 0;
};

// Each letter handler appends its codes and returns the next position.

int Encoder::letterC(int current)
{
    // Germanic "ACH" ("bach", "bacher", "macher"), but not before I or a plain E.
    if (current > 1 && !isVowel(current - 2) && stringAt(current - 1, {"ACH"})
        && at(current + 2) != 'I'
        && (at(current + 2) != 'E' || stringAt(current - 2, {"BACHER", "MACHER"}))) {
        add("K");
        return current + 2;
    }
    if (current == 0 && stringAt(current, {"CAESAR"})) {
        add("S");
        return current + 2;
    }
    if (stringAt(current, {"CHIA"})) { // Italian "chianti"
        add("K");
        return current + 2;
    }
    if (stringAt(current, {"CH"})) {
        if (current > 0 && stringAt(current, {"CHAE"})) { // "michael"
            add("K", "X");
            return current + 2;
        }
        // Greek roots: "chemistry", "chorus".
        if (current == 0
            && (stringAt(current + 1, {"HARAC", "HARIS"})
                || stringAt(current + 1, {"HOR", "HYM", "HIA", "HEM"}))
            && !stringAt(0, {"CHORE"})) {
            add("K");
            return current + 2;
        }
        // Germanic, Greek or otherwise a "kh" sound. The word is not padded, so the " " of
        // the last list matches only a real space inside the input.
        if (germanic() || stringAt(current - 2, {"ORCHES", "ARCHIT", "ORCHID"})
            || stringAt(current + 2, {"T", "S"})
            || ((stringAt(current - 1, {"A", "O", "U", "E"}) || current == 0)
                && stringAt(current + 2, {"L", "R", "N", "M", "B", "H", "F", "V", "W", " "}))) {
            add("K");
        } else if (current > 0) {
            if (stringAt(0, {"MC"}))
                add("K"); // "McHugh"
            else
                add("X", "K");
        } else {
            add("X");
        }
        return current + 2;
    }
    if (stringAt(current, {"CZ"}) && !stringAt(current - 2, {"WICZ"})) { // "czerny"
        add("S", "X");
        return current + 2;
    }
    if (stringAt(current + 1, {"CIA"})) { // "focaccia"
        add("X");
        return current + 3;
    }
    // Double C, but not as in "McClellan".
    if (stringAt(current, {"CC"}) && !(current == 1 && at(0) == 'M')) {
        if (stringAt(current + 2, {"I", "E", "H"}) && !stringAt(current + 2, {"HU"})) {
            // "accident", "accede", "succeed" against "bacci", "bertucci".
            if ((current == 1 && at(current - 1) == 'A') || stringAt(current - 1, {"UCCEE", "UCCES"}))
                add("KS");
            else
                add("X");
            return current + 3;
        }
        add("K");
        return current + 2;
    }
    if (stringAt(current, {"CK", "CG", "CQ"})) {
        add("K");
        return current + 2;
    }
    if (stringAt(current, {"CI", "CE", "CY"})) {
        if (stringAt(current, {"CIO", "CIE", "CIA"}))
            add("S", "X");
        else
            add("S");
        return current + 2;
    }
    add("K");
    if (stringAt(current + 1, {" C", " Q", " G"})) // "mac caffrey", "mac gregor"
        return current + 3;
    if (stringAt(current + 1, {"C", "K", "Q"}) && !stringAt(current + 1, {"CE", "CI"}))
        return current + 2;
    return current + 1;
}

int Encoder::letterD(int current)
{
    if (stringAt(current, {"DG"})) {
        if (stringAt(current + 2, {"I", "E", "Y"})) { // "edge"
            add("J");
            return current + 3;
        }
        add("TK"); // "edgar"
        return current + 2;
    }
    add("T");
    return stringAt(current, {"DT", "DD"}) ? current + 2 : current + 1;
}

int Encoder::letterG(int current)
{
    if (at(current + 1) == 'H') {
        if (current > 0 && !isVowel(current - 1)) {
            add("K");
            return current + 2;
        }
        if (current == 0) { // "ghislane", "ghiradelli"
            add(at(current + 2) == 'I' ? "J" : "K");
            return current + 2;
        }
        // Parker's rule: "hugh", "bough", "broughton".
        if ((current > 1 && stringAt(current - 2, {"B", "H", "D"}))
            || (current > 2 && stringAt(current - 3, {"B", "H", "D"}))
            || (current > 3 && stringAt(current - 4, {"B", "H"})))
            return current + 2;
        // "laugh", "McLaughlin", "cough", "rough", "tough".
        if (current > 2 && at(current - 1) == 'U' && stringAt(current - 3, {"C", "G", "L", "R", "T"}))
            add("F");
        else if (current > 0 && at(current - 1) != 'I')
            add("K");
        return current + 2;
    }
    if (at(current + 1) == 'N') {
        if (current == 1 && isVowel(0) && !slavoGermanic_)
            add("KN", "N");
        else if (!stringAt(current + 2, {"EY"}) && at(current + 1) != 'Y' && !slavoGermanic_)
            add("N", "KN"); // not "cagney"
        else
            add("KN");
        return current + 2;
    }
    if (stringAt(current + 1, {"LI"}) && !slavoGermanic_) { // "tagliaro"
        add("KL", "L");
        return current + 2;
    }
    // -ges-, -gep-, -gel-, -gie- at the beginning.
    if (current == 0
        && (at(current + 1) == 'Y'
            || stringAt(current + 1, {"ES", "EP", "EB", "EL", "EY", "IB", "IL", "IN", "IE", "EI", "ER"}))) {
        add("K", "J");
        return current + 2;
    }
    // -ger-, -gy-.
    if ((stringAt(current + 1, {"ER"}) || at(current + 1) == 'Y')
        && !stringAt(0, {"DANGER", "RANGER", "MANGER"}) && !stringAt(current - 1, {"E", "I"})
        && !stringAt(current - 1, {"RGY", "OGY"})) {
        add("K", "J");
        return current + 2;
    }
    // Italian, as in "biaggi".
    if (stringAt(current + 1, {"E", "I", "Y"}) || stringAt(current - 1, {"AGGI", "OGGI"})) {
        if (germanic() || stringAt(current + 1, {"ET"}))
            add("K");
        else if (stringAt(current + 1, {"IER "})) // French ending, only before a real space
            add("J");
        else
            add("J", "K");
        return current + 2;
    }
    add("K");
    return at(current + 1) == 'G' ? current + 2 : current + 1;
}

int Encoder::letterJ(int current)
{
    // Spanish: "jose", "san jacinto".
    if (stringAt(current, {"JOSE"}) || stringAt(0, {"SAN "})) {
        if ((current == 0 && at(current + 4) == ' ') || stringAt(0, {"SAN "}))
            add("H");
        else
            add("J", "H");
        return current + 1;
    }
    const int skipDouble = at(current + 1) == 'J' ? current + 2 : current + 1;
    if (current == 0) {
        add("J", "A"); // Yankelovich / Jankelowicz
        return skipDouble;
    }
    if (isVowel(current - 1) && !slavoGermanic_ && (at(current + 1) == 'A' || at(current + 1) == 'O')) {
        add("J", "H"); // Spanish "bajador"
        return current + 1;
    }
    if (current == last_) {
        add("J", "");
        return current + 1;
    }
    if (!stringAt(current + 1, {"L", "T", "K", "S", "N", "M", "B", "Z"})
        && !stringAt(current - 1, {"S", "K", "L"})) {
        // Coded in both keys; a J right after it is its own letter again ("hajji").
        add("J");
        return current + 1;
    }
    return skipDouble;
}

int Encoder::letterL(int current)
{
    if (at(current + 1) == 'L') {
        // Spanish: "cabrillo", "gallegos".
        if ((current == length_ - 3 && stringAt(current - 1, {"ILLO", "ILLA", "ALLE"}))
            || ((stringAt(last_ - 1, {"AS", "OS"}) || stringAt(last_, {"A", "O"}))
                && stringAt(current - 1, {"ALLE"}))) {
            add("L", "");
            return current + 2;
        }
        add("L");
        return current + 2;
    }
    add("L");
    return current + 1;
}

int Encoder::letterS(int current)
{
    if (stringAt(current - 1, {"ISL", "YSL"})) // "island", "isle", "carlisle"
        return current + 1;
    if (current == 0 && stringAt(current, {"SUGAR"})) {
        add("X", "S");
        return current + 1;
    }
    if (stringAt(current, {"SH"})) {
        add(stringAt(current + 1, {"HEIM", "HOEK", "HOLM", "HOLZ"}) ? "S" : "X");
        return current + 2;
    }
    if (stringAt(current, {"SIO", "SIA"}) || stringAt(current, {"SIAN"})) { // Italian, Armenian
        if (!slavoGermanic_)
            add("S", "X");
        else
            add("S");
        return current + 3;
    }
    // German and anglicised: "smith" against "schmidt", "snider" against "schneider"; -sz-.
    if ((current == 0 && stringAt(current + 1, {"M", "N", "L", "W"})) || stringAt(current + 1, {"Z"})) {
        add("S", "X");
        return stringAt(current + 1, {"Z"}) ? current + 2 : current + 1;
    }
    if (stringAt(current, {"SC"})) {
        if (at(current + 2) == 'H') { // Schlesinger's rule
            if (stringAt(current + 3, {"OO", "ER", "EN", "UY", "ED", "EM"})) { // Dutch "school"
                if (stringAt(current + 3, {"ER", "EN"}))
                    add("X", "SK"); // "schermerhorn", "schenker"
                else
                    add("SK");
                return current + 3;
            }
            if (current == 0 && !isVowel(3) && at(3) != 'W')
                add("X", "S");
            else
                add("X");
            return current + 3;
        }
        add(stringAt(current + 2, {"I", "E", "Y"}) ? "S" : "SK");
        return current + 3;
    }
    if (current == last_ && stringAt(current - 2, {"AI", "OI"})) // French "resnais", "artois"
        add("", "S");
    else
        add("S");
    return stringAt(current + 1, {"S", "Z"}) ? current + 2 : current + 1;
}

int Encoder::letterT(int current)
{
    if (stringAt(current, {"TION"})) {
        add("X");
        return current + 3;
    }
    if (stringAt(current, {"TIA", "TCH"})) {
        add("X");
        return current + 3;
    }
    if (stringAt(current, {"TH"}) || stringAt(current, {"TTH"})) {
        // "thomas", "thames", or Germanic.
        if (stringAt(current + 2, {"OM", "AM"}) || germanic())
            add("T");
        else
            add("0", "T");
        return current + 2;
    }
    add("T");
    return stringAt(current + 1, {"T", "D"}) ? current + 2 : current + 1;
}

int Encoder::letterW(int current)
{
    if (stringAt(current, {"WR"})) {
        add("R");
        return current + 2;
    }
    if (current == 0 && isVowel(current + 1)) {
        add("A", "F"); // "Wasserman" against "Vasserman"
        return current + 1;
    }
    if (current == 0 && stringAt(current, {"WH"}))
        add("A");
    return current + 1;
}

DoubleMetaphoneKeys Encoder::encode()
{
    if (length_ == 0)
        return {};
    int current = 0;
    if (length_ >= 2 && stringAt(0, {"GN", "KN", "PN", "AE", "WR"}))
        current = 1;
    if (at(0) == 'X') { // "Xavier"
        add("S");
        current += 1;
    }
    while (current < length_) {
        if (primaryLength_ >= kMaxKey && alternateLength_ >= kMaxKey)
            break;
        const char32_t c = at(current);
        switch (c) {
        case 'A': case 'E': case 'I': case 'O': case 'U': case 'Y':
            if (current == 0)
                add("A");
            current += 1;
            break;
        case 'B':
            add("P");
            current += at(current + 1) == 'B' ? 2 : 1;
            break;
        case kCedilla:
            add("S");
            current += 1;
            break;
        case 'C':
            current = letterC(current);
            break;
        case 'D':
            current = letterD(current);
            break;
        case 'F':
            add("F");
            current += at(current + 1) == 'F' ? 2 : 1;
            break;
        case 'G':
            current = letterG(current);
            break;
        case 'H':
            // Kept only first or between vowels.
            if ((current == 0 || isVowel(current - 1)) && isVowel(current + 1)) {
                add("H");
                current += 2;
            } else {
                current += 1;
            }
            break;
        case 'J':
            current = letterJ(current);
            break;
        case 'K':
            add("K");
            current += at(current + 1) == 'K' ? 2 : 1;
            break;
        case 'L':
            current = letterL(current);
            break;
        case 'M':
            // "dumb", "thumb", "dumber".
            if ((stringAt(current - 1, {"UMB"}) && (current + 1 == last_ || stringAt(current + 2, {"ER"})))
                || at(current + 1) == 'M')
                current += 2;
            else
                current += 1;
            add("M");
            break;
        case 'N':
            add("N");
            current += at(current + 1) == 'N' ? 2 : 1;
            break;
        case kEnye:
            add("N");
            current += 1;
            break;
        case 'P':
            if (at(current + 1) == 'H') {
                add("F");
                current += 2;
                break;
            }
            add("P"); // "campbell", "raspberry"
            current += stringAt(current + 1, {"P", "B"}) ? 2 : 1;
            break;
        case 'Q':
            add("K");
            current += at(current + 1) == 'Q' ? 2 : 1;
            break;
        case 'R':
            // French "rogier", but not "hochmeier".
            if (current == last_ && !slavoGermanic_ && stringAt(current - 2, {"IE"})
                && !stringAt(current - 4, {"ME", "MA"}))
                add("", "R");
            else
                add("R");
            current += at(current + 1) == 'R' ? 2 : 1;
            break;
        case 'S':
            current = letterS(current);
            break;
        case 'T':
            current = letterT(current);
            break;
        case 'V':
            add("F");
            current += at(current + 1) == 'V' ? 2 : 1;
            break;
        case 'W':
            current = letterW(current);
            break;
        case 'X':
            // French "breaux".
            if (!(current == last_
                  && (stringAt(current - 3, {"IAU", "EAU"}) || stringAt(current - 2, {"AU", "OU"}))))
                add("KS");
            current += stringAt(current + 1, {"C", "X"}) ? 2 : 1;
            break;
        case 'Z':
            if (at(current + 1) == 'H') { // Chinese pinyin "zhao"
                add("J");
                current += 2;
                break;
            }
            if (stringAt(current + 1, {"ZO", "ZI", "ZA"})
                || (slavoGermanic_ && current > 0 && at(current - 1) != 'T'))
                add("S", "TS");
            else
                add("S");
            current += at(current + 1) == 'Z' ? 2 : 1;
            break;
        default:
            current += 1;
            break;
        }
    }
    DoubleMetaphoneKeys keys;
    keys.primary = QString::fromLatin1(primary_, primaryLength_);
    const QString alternate = QString::fromLatin1(alternate_, alternateLength_);
    if (alternate != keys.primary)
        keys.alternate = alternate;
    return keys;
}

} // namespace

DoubleMetaphoneKeys doubleMetaphone(const QString &word)
{
    if (word.isEmpty())
        return {};
    return Encoder(word).encode();
}
