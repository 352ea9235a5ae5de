/*
 * Runs words through doubleMetaphone and compares both resulting keys with fixed expectations, in
 * three tables: settled results for disputed spellings, the ordinary letter rules, and letter case
 * with Unicode forms. The tables share one row type and one checking function, so a new case is
 * just a new row.
 */
#include "DoubleMetaphone.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// An empty alternate means that the word has a single key, not that the second key is left
// unchecked.
struct Case {
    const char *why;
    QString word;
    QString primary;
    QString alternate;
};

void expectKeys(const Case &c)
{
    const DoubleMetaphoneKeys keys = doubleMetaphone(c.word);
    EXPECT_EQ(keys.primary, c.primary) << c.why << " (" << c.word.toStdString() << ")";
    EXPECT_EQ(keys.alternate, c.alternate) << c.why << " (" << c.word.toStdString() << ")";
}

// Position matters in several rows: "SMITH" has the alternate XMT because its S comes first, while
// a leading space moves the S to position 1 and the alternate becomes SMT. Keys end after four
// characters, so "STEPHANIE" gives STFN.
TEST(DoubleMetaphone, SettledExamples)
{
    const Case cases[] = {
        {"th as 0, anglicised s", u"SMITH"_s, u"SM0"_s, u"XMT"_s},
        {"th before om", u"THOMAS"_s, u"TMS"_s, {}},
        {"initial AE is silent", u"AERO"_s, u"R"_s, {}},
        {"initial P before S is kept", u"PSALM"_s, u"PSLM"_s, {}},
        {"no alternate F for a final W", u"ARNOW"_s, u"ARN"_s, {}},
        {"WICZ coded letter by letter", u"FILIPOWICZ"_s, u"FLPK"_s, {}},
        {"JOSE alone: no padding space", u"JOSE"_s, u"JS"_s, u"HS"_s},
        {"JOSE before a real space", u"JOSE CARLOS"_s, u"HSKR"_s, {}},
        {"CH at the end", u"LOCH"_s, u"LX"_s, u"LK"_s},
        {"IER at the end", u"ROGIER"_s, u"RJ"_s, u"RKR"_s},
        {"second J coded again", u"HAJJI"_s, u"HJJ"_s, {}},
        {"cut to four", u"STEPHANIE"_s, u"STFN"_s, {}},
        {"leading space shifts off position 0", u" SMITH"_s, u"SM0"_s, u"SMT"_s},
    };
    for (const Case &c : cases)
        expectKeys(c);
}

// Neighbouring rows show how the next letter decides: DG sounds as J before the E of "Edge" (AJ),
// but as T and K before the A of "Edgar" (ATKR).
TEST(DoubleMetaphone, BaselineRules)
{
    const Case cases[] = {
        {"Schlesinger's rule", u"Schmidt"_s, u"XMT"_s, u"SMT"_s},
        {"CHAE", u"Michael"_s, u"MKL"_s, u"MXL"_s},
        {"initial X, French IER", u"Xavier"_s, u"SF"_s, u"SFR"_s},
        {"CAESAR", u"Caesar"_s, u"SSR"_s, {}},
        {"CZ", u"Czerny"_s, u"SRN"_s, u"XRN"_s},
        {"CIA after C", u"Focaccia"_s, u"FKX"_s, {}},
        {"ACC at position 1", u"Accident"_s, u"AKST"_s, {}},
        {"DG before E", u"Edge"_s, u"AJ"_s, {}},
        {"DG before A", u"Edgar"_s, u"ATKR"_s, {}},
        {"Parker's rule", u"Hugh"_s, u"H"_s, {}},
        {"laugh rule", u"Laugh"_s, u"LF"_s, {}},
        {"UMB at the end", u"Dumb"_s, u"TM"_s, {}},
        {"PB", u"Campbell"_s, u"KMPL"_s, {}},
        {"Spanish LL", u"Gallegos"_s, u"KLKS"_s, u"KKS"_s},
        {"initial W before a vowel", u"Wasserman"_s, u"ASRM"_s, u"FSRM"_s},
        {"WR anywhere", u"Awry"_s, u"AR"_s, {}},
        {"GN in a Germanic word", u"Kagney"_s, u"KKN"_s, {}},
        {"digits and punctuation give nothing", u"R2-D2"_s, u"RT"_s, {}},
    };
    for (const Case &c : cases)
        expectKeys(c);
}

TEST(DoubleMetaphone, CaseAndUnicode)
{
    // A letter with its mark built in and the same letter followed by a combining mark must give
    // equal keys, so the word has to be brought to one form before the rules look at single
    // characters. The sharp s becomes two letters, yet "STRASSE" yields one S for them: STRS.
    const Case cases[] = {
        {"empty", {}, {}, {}},
        {"lower case equals upper case", u"smith"_s, u"SM0"_s, u"XMT"_s},
        {"mixed case", u"sTePhAnIe"_s, u"STFN"_s, {}},
        {"sharp s upper-cases to SS", u"straße"_s, u"STRS"_s, {}},
        {"precomposed cedilla", u"Fa\u00e7ade"_s, u"FST"_s, {}},
        {"decomposed cedilla is the same letter", u"Fac\u0327ade"_s, u"FST"_s, {}},
        {"decomposed capital cedilla", u"C\u0327A"_s, u"S"_s, {}},
        {"enye", u"pe\u00f1a"_s, u"PN"_s, {}},
        // W with an acute accent is no W, so the word is not Slavo-Germanic in either form.
        {"precomposed W-acute", u"AGN\u1E82"_s, u"AKN"_s, u"AN"_s},
        {"decomposed W-acute", u"AGNW\u0301"_s, u"AKN"_s, u"AN"_s},
        {"accented vowel has no rule", u"\u00e9t\u00e9"_s, u"T"_s, {}},
        {"a non-Latin word gives nothing", u"\u043c\u0438\u0440"_s, {}, {}},
    };
    for (const Case &c : cases)
        expectKeys(c);
}

} // namespace
