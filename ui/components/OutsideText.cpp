#include "OutsideText.h"

QString OutsideText::line(const QString &text)
{
    const QStringView shown = TextBlocks::head(text, lineLimits);
    if (shown.size() == text.size())
        return text;
    return shown.toString() + u'\u2026';
}

QString OutsideText::head(const QString &text)
{
    const QStringView shown = TextBlocks::head(text, inPlaceLimits);
    return shown.size() == text.size() ? text : shown.toString();
}
