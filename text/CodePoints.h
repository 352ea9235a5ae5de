#pragma once

#include <QString>
#include <QStringView>

// Code points read out of UTF-16 text, for the rules that walk it character by character.
// Pure and safe from any thread.
namespace CodePoints {

// The code point that starts at `i` (a lone surrogate as it is); `length` gets its UTF-16 units.
// Inline: the capital walk reads one at every character.
inline char32_t at(QStringView text, qsizetype i, qsizetype *length = nullptr)
{
    const QChar c = text[i];
    if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
        if (length)
            *length = 2;
        return QChar::surrogateToUcs4(c, text[i + 1]);
    }
    if (length)
        *length = 1;
    return c.unicode();
}

// The code point that ends right before `end` (a lone surrogate as it is); `length` gets its
// UTF-16 units.
char32_t before(QStringView text, qsizetype end, qsizetype *length);

// `codePoint` upper-cased, as a string ("ß" is "SS").
QString upperCased(char32_t codePoint);

} // namespace CodePoints
