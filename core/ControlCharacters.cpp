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
        if (!isDropped(text[i].unicode()))
            kept += text[i];
    }
    return kept;
}
