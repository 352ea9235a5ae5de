#include "ControlCharacters.h"

namespace {

bool isDropped(char16_t c)
{
    return (c < 0x20 && c != u'\n' && c != u'\t') || (c >= 0x7F && c <= 0x9F);
}

} // namespace

QString withoutControlCharacters(const QString &text)
{
    qsizetype first = 0;
    while (first < text.size() && !isDropped(text[first].unicode()))
        ++first;
    if (first == text.size())
        return text;
    QString kept = text.left(first);
    kept.reserve(text.size());
    for (qsizetype i = first; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        // A carriage return not before a line feed, a next line (NEL), a line tabulation (VT) and
        // a form feed break the line: the lines they separate stay apart.
        if ((c == u'\r' && (i + 1 == text.size() || text[i + 1] != u'\n')) || c == 0x85 || c == 0x0B || c == 0x0C)
            kept += u'\n';
        else if (!isDropped(c))
            kept += text[i];
    }
    return kept;
}
