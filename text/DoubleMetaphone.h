#pragma once

#include <QString>

// Phonetic keys for comparing a heard word with a known term by sound.
//
// The keys follow Lawrence Philips' Double Metaphone (2000) with these settled differences:
// the word is not padded (a test for a space after a letter matches only a real space inside
// the input), the silent first pairs are GN, KN, PN, AE and WR, W has only its R and initial
// rules, and a doubled J is skipped only where the J got no code of its own.
struct DoubleMetaphoneKeys {
    QString primary;   // at most 4 codes
    QString alternate; // at most 4 codes; empty when it would equal `primary`

    bool operator==(const DoubleMetaphoneKeys &) const = default;
};

// Keys of `word` (any case; may hold spaces, digits and non-Latin letters, which give no
// code). The word is upper-cased with the Unicode default mapping (ß becomes SS) and read as
// user-perceived characters, so a decomposed Ç is the same letter as a precomposed one.
// Pure and re-entrant; an empty word gives two empty keys.
DoubleMetaphoneKeys doubleMetaphone(const QString &word);
