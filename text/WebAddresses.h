#pragma once

#include <QStringView>

// What reads as a web or e-mail address in dictated text and in an answer: the rules the
// sentence capitals and the answer card's links share. Pure and safe from any thread.
namespace WebAddresses {

// Top-level domains that make a bare "name.tld" an address, "|" between them. A list rather than
// "any two letters" because answers are full of file names (notes.md, setup.py, main.rs) that
// would otherwise be taken for addresses.
extern const char *const topLevelDomains;

// Whether an address begins at `i` of `text`: a scheme ("http://…", "https://…", "ftp://…",
// "mailto:…"), "www.…", an e-mail address ("kim@example.com") or a bare domain with a known
// top-level domain ("example.com", "cdn.app/a!b", "docs.example.com"). It keeps its letter case
// at a sentence's start. Reads only the address's first characters, and copies nothing.
bool startsAt(QStringView text, qsizetype i);

} // namespace WebAddresses
