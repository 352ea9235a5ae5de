#pragma once

#include <QStringView>

// `text` without spaces and tabs at both ends: the line formats of the meeting files and of
// the language model's notes know no other blanks (line breaks and other spaces stay).
inline QStringView trimBlanks(QStringView text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && (text[start] == u' ' || text[start] == u'\t'))
        ++start;
    while (end > start && (text[end - 1] == u' ' || text[end - 1] == u'\t'))
        --end;
    return text.sliced(start, end - start);
}
