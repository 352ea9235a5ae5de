/*
 * Shortens text by UTF-16 units, never splitting a surrogate pair.
 */
#include "OutsideTextLimits.h"

#include <algorithm>

namespace OutsideTextLimits {

QString cut(const QString &text, qsizetype chars)
{
    if (text.size() <= chars)
        return text;
    // A negative limit counts as zero, leaving only the ellipsis.
    qsizetype keep = std::max<qsizetype>(chars, 0);
    if (keep > 0 && text.at(keep - 1).isHighSurrogate())
        --keep;
    return text.first(keep) + QChar(0x2026);
}

} // namespace OutsideTextLimits
